// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/Translate.h"

#include <QCoreApplication>
#include <QTranslator>
#include <cstdlib>
#include <map>
#include <memory>

#include "platform/winsys/StringTable.h"

namespace {

// Every text of the program lives in one context: the source texts are unique.
constexpr const char* kContext = "Tuvlan";

// Set during static initialisation by the resources, so constant-initialised itself.
LPCTSTR g_file = nullptr;
std::unique_ptr<QTranslator> g_translator;
// Translations handed out, by source text; a node map keeps each one where it is.
std::map<std::string, std::string> g_shown;

}  // namespace

LPCTSTR AfxTranslate(LPCTSTR lpszSource) {
    if (!lpszSource || !*lpszSource || !g_translator) return lpszSource;
    auto it = g_shown.find(lpszSource);
    if (it == g_shown.end()) {
        const QString text = g_translator->translate(kContext, lpszSource);
        it = g_shown.emplace(lpszSource, text.isEmpty() ? std::string(lpszSource)
                                                        : text.toUtf8().toStdString())
                 .first;
    }
    return it->second.c_str();
}

CString AfxFormatStrings(LPCTSTR lpszFormat, std::initializer_list<LPCTSTR> args) {
    const std::string format = lpszFormat ? lpszFormat : "";
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        const size_t n = i + 1 < format.size() ? static_cast<size_t>(format[i + 1] - '1') : 9;
        if (format[i] == '%' && n < args.size() && n < 9) {
            const char* arg = args.begin()[n];
            out += arg ? arg : "";
            ++i;
        } else {
            out += format[i];
        }
    }
    return CString(std::move(out));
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

void AfxSetTranslationFile(LPCTSTR lpszPath) {
    g_file = lpszPath;
}

BOOL AfxSetLanguage(const std::string& locale) {
    g_translator.reset();
    g_shown.clear();
    StringTable::Instance().SetTranslator(nullptr);
    if (AfxIsSourceLocale(locale)) return TRUE;
    if (!g_file || !QCoreApplication::instance()) return FALSE;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QString::fromUtf8(g_file))) return FALSE;
    g_translator = std::move(translator);
    StringTable::Instance().SetTranslator(&AfxTranslate);
    return TRUE;
}
