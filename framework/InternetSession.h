// CInternetSession: one WinInet session. Its connections and requests report
// their progress to OnStatusCallback once EnableStatusCallback is on.
#pragma once

#include "framework/String.h"
#include "framework/Win.h"

#include <wininet.h>

class CHttpConnection;
class CInternetSession;

// What a handle of ours gives WinInet as its context: the status callback
// finds the session through it and passes on the caller's own context.
struct CInternetCallbackTarget {
    CInternetSession* session;
    DWORD_PTR context;
};

class CInternetSession {
public:
    // Throws CInternetException when WinInet cannot open a session.
    CInternetSession(LPCSTR agent = nullptr, DWORD_PTR context = 1,
                     DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG, LPCSTR proxyName = nullptr,
                     LPCSTR proxyBypass = nullptr, DWORD flags = 0);
    virtual ~CInternetSession();
    CInternetSession(const CInternetSession&) = delete;
    CInternetSession& operator=(const CInternetSession&) = delete;

    // A 32-bit option of the session; flags ISO_GLOBAL (for every session
    // opened afterwards) and ISO_REGISTRY as for InternetSetOptionEx.
    BOOL SetOption(DWORD option, DWORD value, DWORD flags = 0);
    // Applies to connections and requests opened afterwards.
    BOOL EnableStatusCallback(BOOL enable = TRUE);
    virtual void OnStatusCallback(DWORD_PTR context, DWORD status, LPVOID info, DWORD infoLength);

    // WinInet makes its status callbacks on the thread that made the call. A
    // thread that makes calls on another's behalf, and may outlive the
    // objects involved, keeps them from reaching any session with this.
    static void IgnoreStatusCallbacksOnThisThread();

    // A new connection object (the caller deletes it); throws CInternetException.
    CHttpConnection* GetHttpConnection(LPCSTR server, INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT,
                                       LPCSTR user = nullptr, LPCSTR password = nullptr);

    virtual void Close();

    DWORD_PTR GetContext() const { return context_; }
    operator HINTERNET() const { return session_; }

private:
    static void CALLBACK StatusCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                                        DWORD infoLength);
    friend class CHttpConnection;
    friend class CHttpFile;

    HINTERNET session_ = nullptr;
    DWORD_PTR context_;
};

// Closes a WinInet handle after taking it off the status callback, so that no
// callback can reach an object that is going away.
void AfxCloseInternetHandle(HINTERNET& handle);
