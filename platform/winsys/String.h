// SPDX-License-Identifier: GPL-3.0-or-later
// A byte string holding UTF-8 text. Lengths and indexes count bytes, as the multibyte
// strings of the framework always did; searches step over whole characters.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/winsys/WinTypes.h"

class CString {
public:
    CString() = default;
    CString(LPCTSTR psz) : s_(psz ? psz : "") {}
    explicit CString(std::string s) : s_(std::move(s)) {}

    int GetLength() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    char GetAt(int nIndex) const { return s_.at(static_cast<size_t>(nIndex)); }
    char operator[](int nIndex) const { return GetAt(nIndex); }

    // Index of the last character equal to ch, or -1. Only a whole character matches,
    // never a byte inside a multibyte character.
    int ReverseFind(char ch) const;

    // Out-of-range positions and counts are clipped to the string, never an error.
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;

    // Zero when equal ignoring ASCII case, negative or positive like strcmp otherwise.
    int CompareNoCase(LPCTSTR psz) const;

    // Both return the new length. An index past the end appends; a negative one prepends.
    int Insert(int nIndex, LPCTSTR psz);
    int Insert(int nIndex, char ch);
    int Delete(int nIndex, int nCount = 1);

    // printf-style; the result replaces the contents.
    void Format(LPCTSTR pszFormat, ...) __attribute__((format(printf, 2, 3)));
    // Replaces the contents with string resource nID; false (and empty) when there is none.
    BOOL LoadString(UINT nID);

    operator LPCTSTR() const { return s_.c_str(); }
    const std::string& str() const { return s_; }

    CString& operator=(LPCTSTR psz) {
        s_ = psz ? psz : "";
        return *this;
    }

    friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
    friend bool operator==(const CString& a, LPCTSTR b) { return a.s_ == (b ? b : ""); }

private:
    std::string s_;
};

// lpszFormat with "%1" to "%9" replaced by the arguments in that order; a number without
// an argument stays as written. For filling in a translated text.
CString AfxFormatStrings(LPCTSTR lpszFormat, std::initializer_list<LPCTSTR> args);
