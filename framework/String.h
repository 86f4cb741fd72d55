// CString: 8-bit text in the Windows code page, held in a std::string.
// Comparisons are byte-wise. No <windows.h> here: the XML reader and the gzip
// reader build natively against this header too.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

class CString {
public:
    CString() = default;
    CString(const char* text) : s_(text ? text : "") {}
    CString(const char* text, int length) : s_(text ? text : "", text && length > 0 ? static_cast<size_t>(length) : 0) {}
    CString(char ch, int repeat = 1) : s_(repeat > 0 ? static_cast<size_t>(repeat) : 0, ch) {}
    CString(const std::string& text) : s_(text) {}
    CString(std::string&& text) : s_(std::move(text)) {}

    int GetLength() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }

    operator const char*() const { return s_.c_str(); }
    const char* c_str() const { return s_.c_str(); }
    const std::string& str() const { return s_; }

    char GetAt(int index) const { return s_[static_cast<size_t>(index)]; }
    char operator[](int index) const { return s_[static_cast<size_t>(index)]; }
    void SetAt(int index, char ch) { s_[static_cast<size_t>(index)] = ch; }

    CString& operator=(const char* text) { s_ = text ? text : ""; return *this; }
    // The length bytes at text, in the room the string already has where
    // they fit.
    void SetString(const char* text, int length) { s_.assign(text ? text : "", text && length > 0 ? static_cast<size_t>(length) : 0); }
    CString& operator+=(const CString& other) { s_ += other.s_; return *this; }
    CString& operator+=(const char* text) { if (text) s_ += text; return *this; }
    CString& operator+=(char ch) { s_ += ch; return *this; }

    // Byte-wise, like strcmp: <0, 0, >0.
    int Compare(const char* other) const;

    int Find(char ch, int start = 0) const;
    int Find(const char* sub, int start = 0) const;
    int ReverseFind(char ch) const;

    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;

    // Splicing; the index is clamped to the text. Both return the new length.
    int Insert(int index, const char* text);
    int Delete(int index, int count = 1);

    void TrimLeft();
    void TrimRight();
    void Trim() { TrimRight(); TrimLeft(); }

    void Format(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    // Direct access for APIs that fill a buffer; ReleaseBuffer(-1) takes the
    // length up to the first NUL.
    char* GetBuffer(int minLength);
    void ReleaseBuffer(int newLength = -1);

    friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
    friend CString operator+(const CString& a, const char* b) { return CString(a.s_ + (b ? b : "")); }
    friend CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.s_); }
    friend CString operator+(const CString& a, char b) { return CString(a.s_ + b); }

    friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
    friend bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
    friend bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
    friend bool operator!=(const char* a, const CString& b) { return !(b == a); }
    friend bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }

private:
    std::string s_;
};

template <>
struct std::hash<CString> {
    size_t operator()(const CString& s) const noexcept { return std::hash<std::string>()(s.str()); }
};

// The first of the n bytes at p equal to ch, or null: memchr, without
// memchr's speed depending on the C runtime.
const char* FindByteIn(const char* p, size_t n, char ch);
