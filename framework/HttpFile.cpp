/*
 * Drives one WinInet request handle, which the connection stores after construction: add headers,
 * send, query the response, then read the body until 0 comes back. Sending and reading throw on
 * failure with the request's context, while the header and option calls return FALSE. Closing
 * nulls the handle, so the destructor may follow an explicit Close.
 */
#include "framework/HttpFile.h"

#include <cstring>

#include "framework/InternetException.h"

CHttpFile::CHttpFile(CInternetSession* session, DWORD_PTR context) : target_{session, context}
{
}

CHttpFile::~CHttpFile()
{
    CHttpFile::Close();
}

void CHttpFile::Close()
{
    AfxCloseInternetHandle(request_);
}

BOOL CHttpFile::AddRequestHeaders(LPCSTR headers, DWORD modifiers, int length)
{
    if (!headers)
        return FALSE;
    // A negative length means NUL-terminated text, which is measured here.
    DWORD n = length < 0 ? static_cast<DWORD>(std::strlen(headers)) : static_cast<DWORD>(length);
    return HttpAddRequestHeadersA(request_, headers, n, modifiers);
}

BOOL CHttpFile::SendRequest(LPCSTR headers, DWORD headersLength, LPVOID optional, DWORD optionalLength)
{
    if (headers && headersLength == 0)
        headersLength = static_cast<DWORD>(std::strlen(headers));
    if (!HttpSendRequestA(request_, headers, headersLength, optional, optionalLength))
        AfxThrowInternetException(target_.context);
    return TRUE;
}

BOOL CHttpFile::QueryInfoStatusCode(DWORD& status) const
{
    DWORD size = sizeof status;
    status = 0;
    return HttpQueryInfoA(request_, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr);
}

BOOL CHttpFile::QueryInfo(DWORD infoLevel, CString& text, LPDWORD index) const
{
    text.Empty();
    DWORD size = 256;
    for (;;) {
        // Kept so that a retry with a larger buffer asks for the same occurrence of a repeated
        // header.
        DWORD start = index ? *index : 0;
        // One byte more than WinInet is told of, leaving room for the terminator.
        char* buffer = text.GetBuffer(static_cast<int>(size) + 1);
        DWORD got = size;
        if (HttpQueryInfoA(request_, infoLevel, buffer, &got, index)) {
            text.ReleaseBuffer(static_cast<int>(got));
            return TRUE;
        }
        text.ReleaseBuffer(0);
        // On a short buffer WinInet says how many bytes it needs.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || got <= size)
            return FALSE;
        // Reached only when got exceeds size, so the buffer grows on each turn. If 256 is too
        // short and got comes back as 700, the next call offers 700 in a buffer of 701.
        size = got;
        if (index)
            *index = start;
    }
}

BOOL CHttpFile::QueryInfo(DWORD infoLevel, SYSTEMTIME* time, LPDWORD index) const
{
    if (!time)
        return FALSE;
    DWORD size = sizeof *time;
    return HttpQueryInfoA(request_, infoLevel | HTTP_QUERY_FLAG_SYSTEMTIME, time, &size, index);
}

UINT CHttpFile::Read(void* buffer, UINT count)
{
    DWORD got = 0;
    if (!InternetReadFile(request_, buffer, count, &got))
        AfxThrowInternetException(target_.context);
    return got;
}

BOOL CHttpFile::SetOption(DWORD option, DWORD value)
{
    return InternetSetOptionA(request_, option, &value, sizeof value);
}
