/*
 * Implements searching, cutting, splicing and formatting on top of std::string, with int positions
 * and -1 for "not found". The cutting and splicing methods clamp positions and counts to the text
 * instead of failing, and null text counts as empty or as nothing to do. GetBuffer and
 * ReleaseBuffer belong together: between them the length is the buffer's, not the text's.
 */
#include "framework/String.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

// A word at a time, as the C runtime's memchr under Wine reads a byte at a
// time, and a search of a whole listings file for a NUL is part of reading
// every one.
const char* FindByteIn(const char* p, size_t n, char ch)
{
    const char* const end = p + n;
    // Single bytes up to a multiple of four, so that the words below are read from aligned
    // addresses.
    for (; p < end && (reinterpret_cast<std::uintptr_t>(p) & 3) != 0; ++p)
        if (*p == ch)
            return p;
    // Eight bytes a step, tested as two words at once.
    const std::uint32_t pattern = 0x01010101u * static_cast<unsigned char>(ch);
    for (; end - p >= 8; p += 8) {
        std::uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + 4, 4);
        a ^= pattern;  // a byte equal to ch is now zero
        b ^= pattern;
        // A zero byte becomes 0xFF when 1 is taken away, and its top bit survives the mask; 0x05
        // gives 0x04 & 0xFA, which is 0. A hit only says that one of the eight bytes matches, so
        // the byte loop below finds which is first. That loop also covers a tail shorter than
        // eight.
        if ((((a - 0x01010101u) & ~a) | ((b - 0x01010101u) & ~b)) & 0x80808080u)
            break;
    }
    for (; p < end; ++p)
        if (*p == ch)
            return p;
    return nullptr;
}

int CString::Compare(const char* other) const
{
    return std::strcmp(s_.c_str(), other ? other : "");
}

int CString::Find(char ch, int start) const
{
    if (start < 0 || start >= GetLength())
        return -1;
    const char* found = FindByteIn(s_.data() + start, s_.size() - static_cast<size_t>(start), ch);
    return found ? static_cast<int>(found - s_.data()) : -1;
}

int CString::Find(const char* sub, int start) const
{
    // Unlike the search for a character, a start equal to the length is allowed: an empty sub is
    // found there.
    if (!sub || start < 0 || start > GetLength())
        return -1;
    size_t pos = s_.find(sub, static_cast<size_t>(start));
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(char ch) const
{
    size_t pos = s_.rfind(ch);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

CString CString::Left(int count) const
{
    if (count <= 0)
        return CString();
    return CString(s_.substr(0, static_cast<size_t>(count)));
}

CString CString::Right(int count) const
{
    if (count <= 0)
        return CString();
    // Returning early also keeps the subtraction below from wrapping round when count exceeds the
    // length.
    if (count >= GetLength())
        return *this;
    return CString(s_.substr(s_.size() - static_cast<size_t>(count)));
}

CString CString::Mid(int first) const
{
    if (first < 0)
        first = 0;
    if (first >= GetLength())
        return CString();
    return CString(s_.substr(static_cast<size_t>(first)));
}

CString CString::Mid(int first, int count) const
{
    if (first < 0)
        first = 0;
    if (count <= 0 || first >= GetLength())
        return CString();
    return CString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

int CString::Insert(int index, const char* text)
{
    if (index < 0)
        index = 0;
    if (index > GetLength())
        index = GetLength();
    if (text)
        s_.insert(static_cast<size_t>(index), text);
    return GetLength();
}

int CString::Delete(int index, int count)
{
    if (index < 0)
        index = 0;
    // erase stops at the end of the text: Delete(1, 10) on "abc" leaves "a".
    if (count > 0 && index < GetLength())
        s_.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

static bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void CString::TrimLeft()
{
    size_t i = 0;
    while (i < s_.size() && IsBlank(s_[i]))
        ++i;
    s_.erase(0, i);
}

void CString::TrimRight()
{
    size_t n = s_.size();
    while (n > 0 && IsBlank(s_[n - 1]))
        --n;
    s_.resize(n);
}

void CString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures. It uses up its argument list, so it gets a copy and args stays
    // fresh for the second pass.
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed < 0) {
        s_.clear();
    } else {
        // One byte more for the NUL that vsnprintf writes, cut off again afterwards. The text is
        // built apart from s_, so an argument may point into this very string.
        std::string out(static_cast<size_t>(needed) + 1, '\0');
        std::vsnprintf(&out[0], out.size(), format, args);
        out.resize(static_cast<size_t>(needed));
        s_ = std::move(out);
    }
    va_end(args);
}

char* CString::GetBuffer(int minLength)
{
    // The buffer grows but never shrinks here. Added bytes are zero, so ReleaseBuffer(-1) finds an
    // end even if the caller fills only part of them.
    if (minLength > GetLength())
        s_.resize(static_cast<size_t>(minLength));
    return &s_[0];
}

void CString::ReleaseBuffer(int newLength)
{
    if (newLength < 0)
        newLength = static_cast<int>(std::strlen(s_.c_str()));
    s_.resize(static_cast<size_t>(newLength));
}
