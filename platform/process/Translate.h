// SPDX-License-Identifier: GPL-3.0-or-later
// The user's language for the program's texts. The texts written in the resources and the
// code are the source language (Japanese and English, as written); they show under a
// Japanese locale and under C/POSIX. Every other locale gets the program's English
// translation, a Qt translation file the resources name. GUI thread only.
#pragma once

#include <string>

// The text to show for a source text: its translation when one is loaded and has it, else
// the source itself. The pointer stays valid until the language changes. A text with a
// number or a second line is translated by its fixed part first, then filled in.
const char* AfxTranslate(const char* lpszSource);

// The locale that names the language of messages: LC_ALL, else LC_MESSAGES, else LANG.
std::string AfxMessagesLocale();
// Whether a locale shows the source texts: Japanese, C, POSIX, or none at all.
bool AfxIsSourceLocale(const std::string& locale);

// The compiled translation (a Qt resource path such as ":/i18n/app_en.qm"); the resources
// name it at start-up, before main. The path must outlive the program (a literal).
void AfxSetTranslationFile(const char* lpszPath);
// Puts the language of a locale into effect: loads the translation, or drops a loaded one
// for a source locale; under a Japanese locale Qt's own texts are Japanese too, where Qt's
// translations are installed. Needs the QApplication. false when the program's translation
// was wanted but could not be loaded; the source texts show then.
bool AfxSetLanguage(const std::string& locale);
