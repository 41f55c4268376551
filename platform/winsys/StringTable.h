// The string resources of the program, by id. Resource modules register their strings at
// start-up; looking one up never fails, it just finds nothing.
#pragma once

#include <map>

#include "platform/winsys/WinTypes.h"

class StringTable {
public:
    static StringTable& Instance();

    void Add(UINT nID, LPCTSTR text);  // text must outlive the program (a literal)
    LPCTSTR Find(UINT nID) const;      // nullptr when there is no such string

private:
    std::map<UINT, LPCTSTR> strings_;
};
