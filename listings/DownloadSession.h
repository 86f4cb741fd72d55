// CDownloadSession: fetches one file from the listings server into the cache
// folder. Each Download opens a session of its own and closes it again.
#pragma once

#include "framework/InternetSession.h"
#include "framework/Wnd.h"

class CDownloadSession : public CInternetSession {
public:
    CDownloadSession();
    ~CDownloadSession() override;

    void SetProgressCtrl(CWnd* progress);

    // Fetches pathPrefix + fileName from server (port 80) and stores it as
    // data\<fileName> in the program folder. 200: fetched and stored. 0:
    // nothing stored and nothing to report (refused name, not newer than the
    // cached copy, a redirect that cannot be followed, a network failure, a
    // transfer that broke off or could not be stored). Otherwise the status of
    // the response. Pending window messages are dispatched while the body
    // arrives, so a handler may call Download again meanwhile.
    static int Download(CWnd* progress, CString pathPrefix, CString fileName, CString server, BOOL onlyIfNewer);

    void OnStatusCallback(DWORD_PTR context, DWORD status, LPVOID info, DWORD infoLength) override;

    CWnd* progressCtrl;  // not owned; null: no progress display

private:
    int Transfer(const CString& object, const CString& server, const CString& fileName, BOOL onlyIfNewer);
};

// Dispatches the pending window messages through the application's message
// pump; FALSE when the application is quitting (the quit message is posted
// again for the main loop).
BOOL PumpMessages();
