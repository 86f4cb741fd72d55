#include "listings/DownloadSession.h"

#include "framework/WinApp.h"
#include "listings/CacheName.h"
#include "listings/HttpTransfer.h"

namespace {

const char* const kBlockedEndings[] = {"exe", "com", "dll", "bat", "sys", "inf"};

bool HasBlockedEnding(const CString& name)
{
    CString ending = name.Right(3);
    for (const char* blocked : kBlockedEndings) {
        if (ending == blocked)
            return true;
    }
    return false;
}

// One file's progress on the bar: its range once the body begins, a step
// per piece of it, and the full bar when the file is stored.
class CTransferProgress {
public:
    explicit CTransferProgress(CWnd* bar) : bar_(bar) {}
    void Follow(const CHttpTransfer& transfer)
    {
        if (!bar_)
            return;
        if (range_ == 0) {
            const long long length = transfer.Announced();
            if (length == -2)
                return;
            // Without a usable length the bar gets the smallest range.
            range_ = length > 0 ? static_cast<int>(length / 2000) - 1 : 0;
            if (range_ < 1)
                range_ = 1;
            bar_->SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, range_));
        }
        // A handler of a step may download too: the count is taken afresh.
        while (steps_ < transfer.Pieces()) {
            ++steps_;
            bar_->SendMessage(PBM_STEPIT);
        }
    }
    void Complete()
    {
        if (bar_ && range_ > 0)
            bar_->SendMessage(PBM_SETPOS, static_cast<WPARAM>(range_));
    }

private:
    CWnd* bar_;
    int range_ = 0;
    int steps_ = 0;
};

}

DWORD CDownloadSession::waitLimit = CDownloadSession::defaultWaitLimit;
DWORD CDownloadSession::transferLimit = CDownloadSession::defaultTransferLimit;

CDownloadSession::CDownloadSession()
    : CInternetSession("VistrelVisare/0.2", 1, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0), progressCtrl(nullptr)
{
}

CDownloadSession::~CDownloadSession() = default;

void CDownloadSession::SetProgressCtrl(CWnd* progress)
{
    progressCtrl = progress;
}

void CDownloadSession::OnStatusCallback(DWORD_PTR context, DWORD status, LPVOID info, DWORD infoLength)
{
    // Nothing shows the progress of the connection itself.
}

bool IsFetchableName(const CString& fileName)
{
    // The name comes from the channel list; it must not reach outside the cache.
    return !HasBlockedEnding(fileName) && IsSafeCacheName(fileName);
}

int CDownloadSession::Download(CWnd* progress, CString pathPrefix, CString fileName, CString server,
                               BOOL onlyIfNewer, FetchFailure* failure)
{
    if (failure)
        *failure = FetchFailure::noAnswer;
    if (!IsFetchableName(fileName))
        return 0;
    const std::shared_ptr<void> wake = CHttpTransfer::NewWakeEvent();
    CHttpTransfer transfer(server, pathPrefix + EncodeRequestName(fileName), fileName, onlyIfNewer, wake);
    CTransferProgress bar(progress);
    bool quitting = false;
    for (;;) {
        const bool done = transfer.Check();
        bar.Follow(transfer);
        if (done)
            break;
        WaitForTransfers(static_cast<HANDLE>(wake.get()), transfer.TimeToBound(), quitting);
    }
    if (transfer.Result() == 200)
        bar.Complete();
    if (failure)
        *failure = transfer.Failure();
    return transfer.Result();
}

BOOL PumpMessages()
{
    // Every pending message, paint included: the progress bar must redraw and
    // the clock keep ticking while the body arrives. (A filter from 0x10 to 0
    // admits nothing at all under Wine.)
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        CWinApp* app = AfxGetApp();
        if (app) {
            if (!app->PumpMessage()) {
                PostQuitMessage(0);
                return FALSE;
            }
            continue;
        }
        // Without an application object (tests, tools) the loop is ours.
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            break;
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return FALSE;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return TRUE;
}
