// CDownloadSession: fetches one file from the listings server into the cache
// folder, through the program's one WinInet session (listings/HttpTransfer).
#pragma once

#include "framework/InternetSession.h"
#include "framework/Wnd.h"
#include "listings/FetchFailure.h"

class CDownloadSession : public CInternetSession {
public:
    CDownloadSession();
    ~CDownloadSession() override;

    void SetProgressCtrl(CWnd* progress);

    // Fetches pathPrefix + fileName from server (port 80) and stores it as
    // data\<fileName> in the program folder. 200: fetched whole, a good
    // listings file, and stored. 0: nothing stored and nothing to report
    // (refused name, not newer than the cached copy, a redirect that cannot
    // be followed, a network failure or time-out, a transfer that broke off,
    // was too large, is no listings file or could not be stored, the same
    // file already being fetched, or every download stopped); the cached
    // copy then stays as it was. Otherwise the status of the response.
    // Pending window messages are dispatched for as long as the download
    // waits, so a handler may call Download again meanwhile. failure, when
    // given, tells why the file could not be had (FetchFailure::none for 200
    // and for "not newer").
    static int Download(CWnd* progress, CString pathPrefix, CString fileName, CString server, BOOL onlyIfNewer,
                        FetchFailure* failure = nullptr);

    void OnStatusCallback(DWORD_PTR context, DWORD status, LPVOID info, DWORD infoLength) override;

    CWnd* progressCtrl;  // not owned; null: no progress display

    // The longest wait for the server, in milliseconds: for the connection,
    // the request and the response headers together, then for each further
    // piece of the body. Tests shorten it.
    static constexpr DWORD defaultWaitLimit = 30000;
    static DWORD waitLimit;
    // The longest a whole transfer may take is this, in milliseconds, plus
    // one second per 100 KB announced (with none announced, as many as the
    // largest body kept would take: about 11 more minutes). Tests shorten it.
    static constexpr DWORD defaultTransferLimit = 60000;
    static DWORD transferLimit;
    // Schedule files are tens of KB: a larger body is not one, and is
    // neither kept nor read to its end.
    static constexpr long long maxBody = 64LL << 20;
};

// FALSE for a name no download fetches: one that could reach outside the
// cache folder, or that ends in a program's or a system file's ending.
bool IsFetchableName(const CString& fileName);

// Dispatches the pending window messages through the application's message
// pump; FALSE when the application is quitting (the quit message is posted
// again for the main loop).
BOOL PumpMessages();
