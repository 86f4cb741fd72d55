#include "xml/TextEncoding.h"

#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

const unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

bool StartsWithByteOrderMark(const unsigned char* p, size_t length)
{
    return length >= 3 && std::memcmp(p, kByteOrderMark, 3) == 0;
}

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at p (RFC 3629: no overlong
// forms, no surrogates, nothing past U+10FFFF) with its character, or 0 when
// the byte at p does not start one.
int DecodeSequence(const unsigned char* p, const unsigned char* end, uint32_t& codePoint)
{
    const unsigned char lead = p[0];
    const size_t left = static_cast<size_t>(end - p);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (left < 2 || !IsContinuation(p[1]))
            return 0;
        codePoint = (uint32_t(lead & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !IsContinuation(p[1]) || !IsContinuation(p[2]))
            return 0;
        if ((lead == 0xE0 && p[1] < 0xA0) || (lead == 0xED && p[1] > 0x9F))
            return 0;  // overlong, or a surrogate
        codePoint = (uint32_t(lead & 0x0F) << 12) | (uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !IsContinuation(p[1]) || !IsContinuation(p[2]) || !IsContinuation(p[3]))
            return 0;
        if ((lead == 0xF0 && p[1] < 0x90) || (lead == 0xF4 && p[1] > 0x8F))
            return 0;  // overlong, or past U+10FFFF
        codePoint = (uint32_t(lead & 0x07) << 18) | (uint32_t(p[1] & 0x3F) << 12) | (uint32_t(p[2] & 0x3F) << 6) |
                    (p[3] & 0x3F);
        return 4;
    }
    return 0;
}

bool IsBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool EqualsNoCase(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// The encoding an XML declaration at the start of the text names; false when
// there is no declaration or it names none.
bool DeclaredEncoding(const unsigned char* p, const unsigned char* end, std::string& encoding)
{
    while (p < end && IsBlank(*p))
        ++p;
    if (end - p < 6 || std::memcmp(p, "<?xml", 5) != 0 || !IsBlank(p[5]))
        return false;
    p += 5;
    // Pseudo-attributes, name = "value", up to the closing "?>".
    for (;;) {
        while (p < end && IsBlank(*p))
            ++p;
        const unsigned char* name = p;
        while (p < end && ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')))
            ++p;
        if (p == name)
            return false;
        const std::string attribute(name, p);
        while (p < end && IsBlank(*p))
            ++p;
        if (p == end || *p != '=')
            return false;
        ++p;
        while (p < end && IsBlank(*p))
            ++p;
        if (p == end || (*p != '"' && *p != '\''))
            return false;
        const unsigned char quote = *p++;
        const unsigned char* value = p;
        while (p < end && *p != quote && *p != '>')
            ++p;
        if (p == end || *p != quote)
            return false;
        if (attribute == "encoding") {
            encoding.assign(value, p);
            return true;
        }
        ++p;
    }
}

// Valid UTF-8 throughout, with at least one multi-byte sequence: Latin-1 text
// with Swedish letters in it practically never is.
bool IsMultiByteUtf8(const unsigned char* p, const unsigned char* end)
{
    bool multiByte = false;
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        uint32_t codePoint;
        const int n = DecodeSequence(p, end, codePoint);
        if (n == 0)
            return false;
        multiByte = true;
        p += n;
    }
    return multiByte;
}

}  // namespace

bool IsUtf8Document(const char* text, size_t length)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + length;
    if (StartsWithByteOrderMark(p, length))
        return true;
    std::string encoding;
    if (DeclaredEncoding(p, end, encoding))
        return EqualsNoCase(encoding, "UTF-8") || EqualsNoCase(encoding, "UTF8");
    return IsMultiByteUtf8(p, end);
}

CString DocumentToWindows1252(const CString& text)
{
    const std::string& bytes = text.str();
    if (!IsUtf8Document(bytes.data(), bytes.size()))
        return text;
    return CString(Utf8ToWindows1252(bytes.data(), bytes.size()));
}

std::string Utf8ToWindows1252(const char* text, size_t length)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + length;
    if (StartsWithByteOrderMark(p, length))
        p += 3;

    // One byte per character at most: written in place, cut to size after.
    std::string out(static_cast<size_t>(end - p), '\0');
    char* const first = &out[0];
    char* w = first;
#ifdef _WIN32
    // Characters above U+00FF go to the system's best fit in one call; their
    // places in the output are kept meanwhile.
    std::vector<wchar_t> wide;
    std::vector<size_t> places;
#endif
    while (p < end) {
        if (*p < 0x80) {
            *w++ = static_cast<char>(*p++);
            continue;
        }
        uint32_t codePoint;
        const int n = DecodeSequence(p, end, codePoint);
        if (n == 0) {
            // Not UTF-8: most likely a Windows-1252 letter in a mislabelled
            // text, so it stays as it is.
            *w++ = static_cast<char>(*p++);
            continue;
        }
        p += n;
#ifdef _WIN32
        if (codePoint > 0xFF && codePoint <= 0xFFFF) {
            wide.push_back(static_cast<wchar_t>(codePoint));
            places.push_back(static_cast<size_t>(w - first));
            *w++ = '?';
            continue;
        }
#endif
        *w++ = UnicodeToWindows1252(codePoint);
    }
    out.resize(static_cast<size_t>(w - first));
#ifdef _WIN32
    if (!wide.empty()) {
        std::vector<char> fitted(wide.size(), '?');
        BOOL usedDefault = FALSE;
        const int made = WideCharToMultiByte(1252, 0, wide.data(), static_cast<int>(wide.size()), fitted.data(),
                                             static_cast<int>(fitted.size()), "?", &usedDefault);
        // Windows-1252 gives one byte per character; anything else leaves "?".
        if (made == static_cast<int>(wide.size())) {
            for (size_t i = 0; i < places.size(); ++i)
                out[places[i]] = fitted[i];
        }
    }
#endif
    return out;
}

char UnicodeToWindows1252(uint32_t codePoint)
{
    if (codePoint <= 0xFF)
        return static_cast<char>(codePoint);
    if (codePoint > 0xFFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return '?';
#ifdef _WIN32
    const wchar_t unit = static_cast<wchar_t>(codePoint);
    char byte = '?';
    BOOL usedDefault = FALSE;
    if (WideCharToMultiByte(1252, 0, &unit, 1, &byte, 1, "?", &usedDefault) != 1)
        return '?';
    return byte;
#else
    return BestFit1252(static_cast<uint16_t>(codePoint));
#endif
}
