#include "listings/InternetWorker.h"

#include <atomic>

#include "framework/InternetSession.h"
#include "listings/DownloadSession.h"

// What the two threads share. The asking thread writes the call while the
// worker waits for go; the worker writes the result before it sets done.
struct CInternetWorker::Shared {
    enum Kind { send, query };

    HANDLE go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<bool> stop{false};

    Kind kind = send;
    HINTERNET request = nullptr;

    BOOL ok = FALSE;
    DWORD available = 0;
    DWORD error = 0;

    ~Shared()
    {
        if (go)
            CloseHandle(go);
        if (done)
            CloseHandle(done);
    }
};

CInternetWorker::~CInternetWorker()
{
    if (!thread_)
        return;
    shared_->stop = true;
    SetEvent(shared_->go);
    // An idle worker ends at once; one that is finishing a call given up
    // ends when that call returns, and must not be waited for.
    if (!callOut_)
        WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
}

DWORD WINAPI CInternetWorker::ThreadMain(LPVOID param)
{
    std::unique_ptr<std::shared_ptr<Shared>> handed(static_cast<std::shared_ptr<Shared>*>(param));
    std::shared_ptr<Shared> shared = std::move(*handed);
    CInternetSession::IgnoreStatusCallbacksOnThisThread();
    for (;;) {
        WaitForSingleObject(shared->go, INFINITE);
        if (shared->stop)
            return 0;
        Shared& s = *shared;
        if (s.kind == Shared::send) {
            s.ok = HttpSendRequestA(s.request, nullptr, 0, nullptr, 0);
        } else {
            s.available = 0;
            s.ok = InternetQueryDataAvailable(s.request, &s.available, 0, 0);
        }
        s.error = s.ok ? 0 : GetLastError();
        SetEvent(s.done);
    }
}

BOOL CInternetWorker::Start(DWORD& error)
{
    shared_ = std::make_shared<Shared>();
    if (!shared_->go || !shared_->done) {
        error = GetLastError();
        return FALSE;
    }
    auto* handed = new std::shared_ptr<Shared>(shared_);
    thread_ = CreateThread(nullptr, 0, &CInternetWorker::ThreadMain, handed, 0, nullptr);
    if (!thread_) {
        error = GetLastError();
        delete handed;
        return FALSE;
    }
    return TRUE;
}

BOOL CInternetWorker::SendRequest(HINTERNET request, DWORD limit, DWORD& error)
{
    if (!thread_ && !Start(error))
        return FALSE;
    shared_->kind = Shared::send;
    shared_->request = request;
    return Call(limit, error);
}

BOOL CInternetWorker::QueryDataAvailable(HINTERNET request, DWORD& available, DWORD limit, DWORD& error)
{
    available = 0;
    if (!thread_ && !Start(error))
        return FALSE;
    shared_->kind = Shared::query;
    shared_->request = request;
    if (!Call(limit, error))
        return FALSE;
    available = shared_->available;
    return TRUE;
}

BOOL CInternetWorker::Call(DWORD limit, DWORD& error)
{
    if (callOut_) {
        error = ERROR_INTERNET_OPERATION_CANCELLED;
        return FALSE;
    }
    SetEvent(shared_->go);
    callOut_ = true;
    if (!Wait(limit)) {
        error = ERROR_INTERNET_TIMEOUT;
        return FALSE;
    }
    callOut_ = false;
    error = shared_->error;
    return shared_->ok;
}

// Waits for the worker's call while dispatching window messages; false when
// limit milliseconds passed first. A handler dispatched here may run for long
// (another download, a message box): a call that has returned meanwhile
// counts as in time.
bool CInternetWorker::Wait(DWORD limit)
{
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD waited = GetTickCount() - start;
        const DWORD left = waited < limit ? limit - waited : 0;
        // Once the application is quitting, its quit message stays queued
        // and would end every wait at once.
        const DWORD woke = quitting_ ? WaitForSingleObject(shared_->done, left)
                                     : MsgWaitForMultipleObjects(1, &shared_->done, FALSE, left, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0)
            return true;
        if (quitting_ || woke != WAIT_OBJECT_0 + 1)
            return false;
        if (!PumpMessages())
            quitting_ = true;
    }
}
