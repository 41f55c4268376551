// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/Translate.h"

#include <QCoreApplication>
#include <QLibraryInfo>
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
// Qt's own texts (its file dialog's, the buttons it labels itself), installed in the
// application while the window's language is Japanese.
std::unique_ptr<QTranslator> g_qtTranslator;

std::string LanguageOf(const std::string& locale) {
    return locale.substr(0, locale.find_first_of("_.@"));
}

// Qt writes its texts in English, which suits every window but a Japanese one. Under C and
// POSIX, which ask for no language, Qt's texts stay as Qt writes them. A system without
// Qt's translations keeps them English too.
void SetQtLanguage(const std::string& locale) {
    if (g_qtTranslator) {
        QCoreApplication::removeTranslator(g_qtTranslator.get());
        g_qtTranslator.reset();
    }
    if (LanguageOf(locale) != "ja" || !QCoreApplication::instance()) return;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return;
    }
    QCoreApplication::installTranslator(translator.get());
    g_qtTranslator = std::move(translator);
}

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
    const std::string language = LanguageOf(locale);
    return language.empty() || language == "ja" || language == "C" || language == "POSIX";
}

void AfxSetTranslationFile(const char* lpszPath) {
    g_file = lpszPath;
}

bool AfxSetLanguage(const std::string& locale) {
    g_translator.reset();
    g_shown.clear();
    SetQtLanguage(locale);
    if (AfxIsSourceLocale(locale)) return true;
    if (!g_file || !QCoreApplication::instance()) return false;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QString::fromUtf8(g_file))) return false;
    g_translator = std::move(translator);
    return true;
}
