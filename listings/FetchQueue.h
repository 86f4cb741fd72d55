// CFetchQueue: fetches the files of one server for one rebuild or hourly
// check, and says how each fetch ended; the caller reads each file once it
// has come.
//
// This version runs the downloads one at a time on the calling thread, in
// the order they were added, through CDownloadSession::Download (which
// dispatches window messages while it waits). The interface is the one of
// the queue that fetches several files at once over kept connections.
#pragma once

#include <deque>
#include <map>

#include "framework/String.h"
#include "framework/Wnd.h"

class CFetchQueue {
public:
    CFetchQueue(const CString& server, const CString& pathPrefix, int parallel = 4);
    ~CFetchQueue();
    CFetchQueue(const CFetchQueue&) = delete;
    CFetchQueue& operator=(const CFetchQueue&) = delete;

    void Add(const CString& fileName, BOOL onlyIfNewer);
    // The result of that queued file as CDownloadSession::Download gives it
    // (200 stored whole, 0 nothing stored, else the HTTP status), waiting
    // for it while window messages are dispatched. 0 for a file never added
    // or after AbortAllDownloads.
    int Wait(const CString& fileName);
    // A file finished since the last call; false when none is.
    bool TakeFinished(CString& fileName, int& result);
    bool Idle() const;
    // One bar for the whole queue: files done of files added.
    void SetProgressCtrl(CWnd* progress);

private:
    struct Item {
        CString name;
        BOOL onlyIfNewer;
    };
    // Fetches the next queued file; false when none is left.
    bool RunNext();
    void ShowProgress();

    CString server_, pathPrefix_;
    CWnd* progress_ = nullptr;
    std::deque<Item> queued_;
    std::map<CString, int> results_;    // finished, not yet waited for
    std::deque<CString> finishedOrder_; // for TakeFinished
    int added_ = 0, done_ = 0;
};

// Stops every transfer of the process: later Download and Wait calls give 0.
void AbortAllDownloads();
