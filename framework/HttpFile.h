// CHttpFile: one HTTP request and its response, made by
// CHttpConnection::OpenRequest.
#pragma once

#include "framework/InternetSession.h"

class CHttpFile {
public:
    virtual ~CHttpFile();
    CHttpFile(const CHttpFile&) = delete;
    CHttpFile& operator=(const CHttpFile&) = delete;

    // Header lines ending in CR LF; FALSE when WinInet refused them (with
    // HTTP_ADDREQ_FLAG_ADD_IF_NEW also when the header is already there).
    BOOL AddRequestHeaders(LPCSTR headers, DWORD modifiers = HTTP_ADDREQ_FLAG_ADD, int length = -1);
    // Throws CInternetException when the request cannot be sent.
    BOOL SendRequest(LPCSTR headers = nullptr, DWORD headersLength = 0, LPVOID optional = nullptr,
                     DWORD optionalLength = 0);

    BOOL QueryInfoStatusCode(DWORD& status) const;
    // A header as text (HTTP_QUERY_RAW_HEADERS_CRLF gives all of them);
    // FALSE when the response has no such header.
    BOOL QueryInfo(DWORD infoLevel, CString& text, LPDWORD index = nullptr) const;
    // A date header as a SYSTEMTIME in UTC.
    BOOL QueryInfo(DWORD infoLevel, SYSTEMTIME* time, LPDWORD index = nullptr) const;

    // Bytes read, 0 at the end of the body; throws CInternetException.
    UINT Read(void* buffer, UINT count);

    // A 32-bit option of this request alone (time-outs, for one).
    BOOL SetOption(DWORD option, DWORD value);

    virtual void Close();

    operator HINTERNET() const { return request_; }

private:
    friend class CHttpConnection;
    CHttpFile(CInternetSession* session, DWORD_PTR context);

    CInternetCallbackTarget target_;
    HINTERNET request_ = nullptr;
};
