// A byte string holding UTF-8 text. Lengths and indexes count bytes, as the multibyte
// strings of the framework always did; searches step over whole characters.
#pragma once

#include <compare>
#include <string>

#include "platform/winsys/WinTypes.h"

class CString {
public:
    CString() = default;
    CString(LPCTSTR psz) : s_(psz ? psz : "") {}
    CString(LPCTSTR pch, int nLength) : s_(pch, pch ? static_cast<size_t>(nLength) : 0) {}
    explicit CString(char ch, int nRepeat = 1)
        : s_(static_cast<size_t>(nRepeat > 0 ? nRepeat : 0), ch) {}
    explicit CString(std::string s) : s_(std::move(s)) {}

    int GetLength() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    char GetAt(int nIndex) const { return s_.at(static_cast<size_t>(nIndex)); }
    char operator[](int nIndex) const { return GetAt(nIndex); }

    // Index of the last character equal to ch, or -1. Only a whole character matches,
    // never a byte inside a multibyte character.
    int ReverseFind(char ch) const;
    // Index of the first occurrence at or after nStart, or -1.
    int Find(char ch, int nStart = 0) const;
    int Find(LPCTSTR pszSub, int nStart = 0) const;

    // Out-of-range positions and counts are clipped to the string, never an error.
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    CString Left(int nCount) const;
    CString Right(int nCount) const;

    // Zero when equal ignoring ASCII case, negative or positive like strcmp otherwise.
    int Compare(LPCTSTR psz) const;
    int CompareNoCase(LPCTSTR psz) const;

    // Both return the new length. An index past the end appends; a negative one prepends.
    int Insert(int nIndex, LPCTSTR psz);
    int Insert(int nIndex, char ch);
    int Delete(int nIndex, int nCount = 1);

    void MakeUpper();
    void MakeLower();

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
    CString& operator+=(const CString& o) {
        s_ += o.s_;
        return *this;
    }
    CString& operator+=(LPCTSTR psz) {
        if (psz) s_ += psz;
        return *this;
    }
    CString& operator+=(char ch) {
        s_ += ch;
        return *this;
    }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
    friend CString operator+(const CString& a, LPCTSTR b) { return CString(a.s_ + (b ? b : "")); }
    friend CString operator+(LPCTSTR a, const CString& b) { return CString((a ? a : "") + b.s_); }
    friend CString operator+(const CString& a, char b) { return CString(a.s_ + b); }
    friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
    friend bool operator==(const CString& a, LPCTSTR b) { return a.s_ == (b ? b : ""); }
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) {
        return a.s_ <=> b.s_;
    }

private:
    std::string s_;
};
