// CHttpConnection: a connection to one HTTP server, made by
// CInternetSession::GetHttpConnection.
#pragma once

#include "framework/InternetSession.h"

class CHttpFile;

class CHttpConnection {
public:
    virtual ~CHttpConnection();
    CHttpConnection(const CHttpConnection&) = delete;
    CHttpConnection& operator=(const CHttpConnection&) = delete;

    // A new request object (the caller deletes it); throws CInternetException.
    // The object path gets its leading "/" here when it lacks one.
    CHttpFile* OpenRequest(LPCSTR verb, LPCSTR objectName, LPCSTR referer = nullptr, DWORD_PTR context = 1,
                           LPCSTR* acceptTypes = nullptr, LPCSTR version = nullptr,
                           DWORD flags = INTERNET_FLAG_EXISTING_CONNECT);

    virtual void Close();

    const CString& GetServerName() const { return server_; }
    operator HINTERNET() const { return connection_; }

private:
    friend class CInternetSession;
    CHttpConnection(CInternetSession* session, LPCSTR server, INTERNET_PORT port, DWORD_PTR context);

    CInternetSession* session_;
    CString server_;
    INTERNET_PORT port_;
    CInternetCallbackTarget target_;
    HINTERNET connection_ = nullptr;
};
