// CFetchQueue: fetches files of one server into the cache through the
// program's one WinInet session, whose connections are kept alive, up to
// `parallel` at once on worker threads. Each result is what
// CDownloadSession::Download gives (200 stored whole and good, 0 nothing
// stored / not newer / given up, else the HTTP status). Used on the window's
// thread only; it must outlive its own Wait calls.
#pragma once

#include <list>
#include <memory>

#include "framework/String.h"
#include "framework/Wnd.h"
#include "listings/FetchFailure.h"

class CHttpTransfer;


class CFetchQueue {
public:
    CFetchQueue(const CString& server, const CString& pathPrefix, int parallel = 4);
    // Gives up what is left; the workers close it themselves.
    ~CFetchQueue();
    CFetchQueue(const CFetchQueue&) = delete;
    CFetchQueue& operator=(const CFetchQueue&) = delete;

    // Queues pathPrefix + fileName; a name already queued and not yet taken
    // is not queued again.
    void Add(const CString& fileName, BOOL onlyIfNewer);
    // Waits for that queued file (others go on meanwhile), dispatching window
    // messages through PumpMessages, and takes it from the queue; files may
    // be waited for in any order. 0 for a name not queued, and at once after
    // AbortAllDownloads. failure, when given, tells why the file could not
    // be had (none for 200, and for the 0 of a copy not newer than the
    // cached one).
    int Wait(const CString& fileName, FetchFailure* failure = nullptr);
    // Non-blocking: takes a file finished since the last call, the earliest
    // added first; false when none is.
    bool TakeFinished(CString& fileName, int& result);
    // Nothing queued or running (finished files not yet taken do not count).
    bool Idle() const;
    // One bar for the whole queue: files done of files added.
    void SetProgressCtrl(CWnd* progress);

private:
    struct Item {
        CString name;
        BOOL onlyIfNewer = FALSE;
        std::unique_ptr<CHttpTransfer> transfer;
        bool started = false;
        bool finished = false;
        FetchFailure failure = FetchFailure::none;
        int result = 0;
    };

    // Takes in what the workers finished, gives up what passed its bounds
    // and starts queued files while fewer than `parallel` run.
    void Advance();
    // Takes the item's result once its transfer has ended; false while it runs.
    bool TakeIfDone(Item& item);
    DWORD TimeToBound() const;
    void ShowProgress();

    CString server_;
    CString pathPrefix_;
    int parallel_;
    std::shared_ptr<void> wake_;
    std::list<Item> items_;
    CWnd* progress_ = nullptr;
    int added_ = 0;
    int done_ = 0;
};

// Stops every transfer of the process at once (quit, end of session): no
// wait for the server, no part file left; later Download and Wait calls
// return 0 at once.
void AbortAllDownloads();

// Lets downloads run again after AbortAllDownloads, for a process that goes
// on after its main window quit (tests that open one window after another).
// What the abort stopped stays stopped.
void ResumeDownloads();
