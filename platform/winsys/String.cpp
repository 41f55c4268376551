// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/String.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "platform/winsys/StringTable.h"

namespace {

// Bytes in the UTF-8 character whose first byte is b; a stray byte counts as one.
size_t CharLength(unsigned char b) {
    // Continuation bytes, 0x80 to 0xBF, fall in here with ASCII, so a walk over damaged text still
    // advances.
    if (b < 0xC0) return 1;
    if (b < 0xE0) return 2;
    if (b < 0xF0) return 3;
    return 4;
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

size_t Clip(int n, size_t limit) {
    // The sign is tested before the cast, since a negative int would turn into a huge size_t and
    // be clipped to the end instead of to 0.
    return n < 0 ? 0 : std::min(static_cast<size_t>(n), limit);
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

}  // namespace

int CString::ReverseFind(char ch) const {
    int found = -1;
    // Walks from the front, because the lead byte tells where the next character starts; the last
    // match wins, so '/' in "a/b/c" gives 3.
    for (size_t i = 0; i < s_.size(); i += CharLength(static_cast<unsigned char>(s_[i]))) {
        if (s_[i] == ch && CharLength(static_cast<unsigned char>(ch)) == 1) {
            found = static_cast<int>(i);
        }
    }
    return found;
}

CString CString::Mid(int nFirst) const {
    return Mid(nFirst, GetLength());
}

CString CString::Mid(int nFirst, int nCount) const {
    size_t first = Clip(nFirst, s_.size());
    // The count is clipped to what is left after first: Mid(3, 10) of a five-byte string returns
    // two bytes.
    return CString(s_.substr(first, Clip(nCount, s_.size() - first)));
}

int CString::CompareNoCase(LPCTSTR psz) const {
    std::string a = s_, b = psz ? psz : "";
    std::transform(a.begin(), a.end(), a.begin(), Lower);
    std::transform(b.begin(), b.end(), b.begin(), Lower);
    // Only A to Z were folded, so the bytes of multibyte characters compare as they are.
    return Sign(a.compare(b));
}

int CString::Insert(int nIndex, LPCTSTR psz) {
    if (psz) s_.insert(Clip(nIndex, s_.size()), psz);
    return GetLength();
}

int CString::Insert(int nIndex, char ch) {
    s_.insert(Clip(nIndex, s_.size()), 1, ch);
    return GetLength();
}

int CString::Delete(int nIndex, int nCount) {
    size_t at = Clip(nIndex, s_.size());
    s_.erase(at, Clip(nCount, s_.size() - at));
    return GetLength();
}

void CString::Format(LPCTSTR pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, pszFormat, args);
    va_end(args);
    if (n < 0) {
        s_.clear();
    } else {
        // One byte more than the text, for the terminator vsnprintf writes; the resize below drops
        // it again.
        std::string out(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(out.data(), out.size(), pszFormat, again);
        out.resize(static_cast<size_t>(n));
        // Replaced only after formatting, so an argument may point into this string's old
        // contents.
        s_ = std::move(out);
    }
    va_end(again);
}

BOOL CString::LoadString(UINT nID) {
    LPCTSTR text = StringTable::Instance().Find(nID);
    s_ = text ? text : "";
    return text ? TRUE : FALSE;
}

CString AfxFormatStrings(LPCTSTR lpszFormat, std::initializer_list<LPCTSTR> args) {
    const std::string format = lpszFormat ? lpszFormat : "";
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        // "%3" gives index 2. A character below '1' wraps to a huge value and a final '%' gets 9,
        // so both fail the test below and are copied as written.
        const size_t n = i + 1 < format.size() ? static_cast<size_t>(format[i + 1] - '1') : 9;
        if (format[i] == '%' && n < args.size() && n < 9) {
            const char* arg = args.begin()[n];
            out += arg ? arg : "";
            // Skips the digit; inserted text is not scanned again for placeholders.
            ++i;
        } else {
            out += format[i];
        }
    }
    return CString(std::move(out));
}
