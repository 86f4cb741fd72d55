/*
 * Checks a URL from left to right: its characters, the scheme, the authority with its port, then
 * the path. Results stay in locals until every check has passed and are written together at the
 * end, which is how a failed parse leaves the caller's variables alone.
 */
#include "framework/ParseUrl.h"

#include <cstring>

namespace {

struct Scheme {
    const char* name;
    DWORD service;
    INTERNET_PORT port;
};

const Scheme kSchemes[] = {
    {"http", AFX_INET_SERVICE_HTTP, INTERNET_DEFAULT_HTTP_PORT},
    {"https", AFX_INET_SERVICE_HTTPS, INTERNET_DEFAULT_HTTPS_PORT},
    {"ftp", AFX_INET_SERVICE_FTP, INTERNET_DEFAULT_FTP_PORT},
};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}

BOOL AfxParseURL(LPCSTR url, DWORD& serviceType, CString& server, CString& object, INTERNET_PORT& port)
{
    if (!url)
        return FALSE;
    CString text = url;
    // A URL never holds a raw blank or control character; one that does would
    // end up in a request line.
    for (int i = 0; i < text.GetLength(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c <= 0x20 || c == 0x7F)
            return FALSE;
    }

    int colon = text.Find("://");
    // -1 means there is no separator, 0 that the scheme name before it is empty.
    if (colon <= 0)
        return FALSE;
    CString schemeName = text.Left(colon);
    const Scheme* scheme = nullptr;
    for (const Scheme& s : kSchemes) {
        if (_stricmp(schemeName, s.name) == 0)
            scheme = &s;
    }
    if (!scheme)
        return FALSE;

    int authorityStart = colon + 3;
    int authorityEnd = authorityStart;
    while (authorityEnd < text.GetLength() && std::strchr("/?#", text[authorityEnd]) == nullptr)
        ++authorityEnd;
    CString authority = text.Mid(authorityStart, authorityEnd - authorityStart);
    if (authority.Find('@') >= 0)
        return FALSE;

    // The port follows the last colon, unless that colon is inside a bracketed
    // IPv6 address.
    CString host = authority;
    INTERNET_PORT number = scheme->port;
    int portColon = authority.ReverseFind(':');
    // "[::1]:8080" has its last colon after the bracket and yields port 8080; in "[::1]" the last
    // colon lies inside, so the scheme's port stands. The host keeps its brackets.
    if (portColon >= 0 && portColon > authority.ReverseFind(']')) {
        CString digits = authority.Mid(portColon + 1);
        // Five digits give at most 99999, so the sum below cannot overflow before its range is
        // checked.
        if (digits.IsEmpty() || digits.GetLength() > 5)
            return FALSE;
        long value = 0;
        for (int i = 0; i < digits.GetLength(); ++i) {
            if (!IsDigit(digits[i]))
                return FALSE;
            value = value * 10 + (digits[i] - '0');
        }
        if (value < 1 || value > 65535)
            return FALSE;
        number = static_cast<INTERNET_PORT>(value);
        host = authority.Left(portColon);
    }
    if (host.IsEmpty())
        return FALSE;

    CString path = text.Mid(authorityEnd);
    int hash = path.Find('#');
    if (hash >= 0)
        path = path.Left(hash);
    if (path.IsEmpty() || path[0] != '/')
        path = "/" + path;

    serviceType = scheme->service;
    server = host;
    object = path;
    port = number;
    return TRUE;
}
