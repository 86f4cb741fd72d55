/*
 * Owns the WinInet session handle, makes connections from it and routes status reports to
 * OnStatusCallback. The context given to WinInet is the address of a target held in the connection
 * or request object, not the caller's number; StatusCallback reads both the session and that
 * number from it. The session object must therefore outlive the connections and requests that
 * report to it.
 */
#include "framework/InternetSession.h"

#include <memory>

#include "framework/HttpConnection.h"
#include "framework/InternetException.h"

CInternetSession::CInternetSession(LPCSTR agent, DWORD_PTR context, DWORD accessType, LPCSTR proxyName,
                                   LPCSTR proxyBypass, DWORD flags)
    : context_(context)
{
    session_ = InternetOpenA(agent, accessType, proxyName, proxyBypass, flags);
    // The destructor does not run after a throw from here, but there is no handle to close yet.
    if (!session_)
        AfxThrowInternetException(context);
}

CInternetSession::~CInternetSession()
{
    CInternetSession::Close();
}

void CInternetSession::Close()
{
    AfxCloseInternetHandle(session_);
}

BOOL CInternetSession::SetOption(DWORD option, DWORD value, DWORD flags)
{
    // ISO_GLOBAL sets the process-wide value, which lives on the null handle
    // (WinInet under Wine takes the flag but ignores it). Other bits are no
    // option flags: refuse them rather than drop them.
    if (flags & ~static_cast<DWORD>(ISO_VALID_FLAGS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HINTERNET target = (flags & ISO_GLOBAL) ? nullptr : session_;
    return InternetSetOptionExA(target, option, &value, sizeof value, flags);
}

// Handles made from the session later inherit the callback, so this belongs before
// GetHttpConnection.
BOOL CInternetSession::EnableStatusCallback(BOOL enable)
{
    INTERNET_STATUS_CALLBACK previous =
        InternetSetStatusCallbackA(session_, enable ? &CInternetSession::StatusCallback : nullptr);
    return previous != INTERNET_INVALID_STATUS_CALLBACK;
}

void CInternetSession::OnStatusCallback(DWORD_PTR context, DWORD status, LPVOID info, DWORD infoLength)
{
}

namespace {

// One flag per thread, so other threads go on receiving reports. Nothing sets it back to false.
thread_local bool ignoreStatusCallbacks = false;

}

void CInternetSession::IgnoreStatusCallbacksOnThisThread()
{
    ignoreStatusCallbacks = true;
}

void CALLBACK CInternetSession::StatusCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                                               DWORD infoLength)
{
    // Checked before the context is touched: it may belong to a closed handle.
    if (ignoreStatusCallbacks)
        return;
    auto* target = reinterpret_cast<CInternetCallbackTarget*>(context);
    if (target && target->session)
        target->session->OnStatusCallback(target->context, status, info, infoLength);
}

CHttpConnection* CInternetSession::GetHttpConnection(LPCSTR server, INTERNET_PORT port, LPCSTR user,
                                                     LPCSTR password)
{
    // The object comes first because its target's address goes to WinInet and must stay valid as
    // long as the handle. If connecting fails, the unique_ptr deletes it while the exception
    // leaves.
    std::unique_ptr<CHttpConnection> connection(new CHttpConnection(this, server, port, context_));
    HINTERNET handle = InternetConnectA(session_, server, port, user, password, INTERNET_SERVICE_HTTP, 0,
                                        reinterpret_cast<DWORD_PTR>(&connection->target_));
    if (!handle)
        AfxThrowInternetException(context_);
    connection->connection_ = handle;
    return connection.release();
}

void AfxCloseInternetHandle(HINTERNET& handle)
{
    if (!handle)
        return;
    // The callback comes off first, so that closing sends no report to a target whose owner may be
    // in its destructor.
    InternetSetStatusCallbackA(handle, nullptr);
    InternetCloseHandle(handle);
    // The parameter is a reference, so this clears the owner's member and a second close does
    // nothing.
    handle = nullptr;
}
