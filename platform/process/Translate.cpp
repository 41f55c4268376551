// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/Translate.h"

#include <QCoreApplication>
#include <QTranslator>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

// Every text of the program lives in one context: the source texts are unique.
constexpr const char* kContext = "Tuvlan";

// Set during static initialisation by the resources, so constant-initialised itself.
const char* g_file = nullptr;
std::unique_ptr<QTranslator> g_translator;
// Translations handed out, by source text; a node map keeps each one where it is.
std::map<std::string, std::string> g_shown;

}  // namespace

const char* AfxTranslate(const char* lpszSource) {
    if (!lpszSource || !*lpszSource || !g_translator) return lpszSource;
    auto it = g_shown.find(lpszSource);
    if (it == g_shown.end()) {
        const QString text = g_translator->translate(kContext, lpszSource);
        it = g_shown
                 .emplace(lpszSource,
                          text.isEmpty() ? std::string(lpszSource) : text.toUtf8().toStdString())
                 .first;
    }
    return it->second.c_str();
}

std::string AfxMessagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return {};
}

bool AfxIsSourceLocale(const std::string& locale) {
    // "ja", "ja_JP", "ja_JP.UTF-8", "ja_JP.eucJP@..."; C and POSIX with or without a codeset.
    const std::string language = locale.substr(0, locale.find_first_of("_.@"));
    return language.empty() || language == "ja" || language == "C" || language == "POSIX";
}

void AfxSetTranslationFile(const char* lpszPath) {
    g_file = lpszPath;
}

bool AfxSetLanguage(const std::string& locale) {
    g_translator.reset();
    g_shown.clear();
    if (AfxIsSourceLocale(locale)) return true;
    if (!g_file || !QCoreApplication::instance()) return false;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QString::fromUtf8(g_file))) return false;
    g_translator = std::move(translator);
    return true;
}
