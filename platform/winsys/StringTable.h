// SPDX-License-Identifier: GPL-3.0-or-later
// The string resources of the program, by id. Resource modules register their strings at
// start-up; looking one up never fails, it just finds nothing.
#pragma once

#include <map>

#include "platform/winsys/WinTypes.h"

class StringTable {
public:
    static StringTable& Instance();

    void Add(UINT nID, LPCTSTR text);  // text must outlive the program (a literal)
    LPCTSTR Find(UINT nID) const;      // nullptr when there is no such string, else translated

    // The user's language, set by the application object; nullptr shows the strings as
    // written.
    using Translator = LPCTSTR (*)(LPCTSTR);
    void SetTranslator(Translator translate) { translate_ = translate; }

private:
    std::map<UINT, LPCTSTR> strings_;
    Translator translate_ = nullptr;
};
