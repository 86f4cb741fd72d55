/*
 * Fetches listings files into the cache, a limited number at a time, and hands out each result
 * once. Add queues a name and starts it if a slot is free; the rest start only when a later Add,
 * Wait or TakeFinished runs Advance, in the order they were added. Wait and TakeFinished remove
 * the item they report. The transfers share one wake event, and the progress bar sets files
 * finished against files added.
 */
#include "listings/FetchQueue.h"

#include "listings/CacheName.h"
#include "listings/DownloadSession.h"
#include "listings/HttpTransfer.h"

CFetchQueue::CFetchQueue(const CString& server, const CString& pathPrefix, int parallel)
    : server_(server), pathPrefix_(pathPrefix), parallel_(parallel > 0 ? parallel : 1),
      wake_(CHttpTransfer::NewWakeEvent())
{
}

// The items' transfers give themselves up as they go.
CFetchQueue::~CFetchQueue() = default;

void CFetchQueue::Add(const CString& fileName, BOOL onlyIfNewer)
{
    // A name still queued, finished or not, is not added twice; once its result is taken it can be
    // fetched again.
    for (const Item& item : items_) {
        if (item.name == fileName)
            return;
    }
    items_.emplace_back();
    Item& item = items_.back();
    item.name = fileName;
    item.onlyIfNewer = onlyIfNewer;
    ++added_;
    // A refused name is finished at once without a transfer, so Wait and TakeFinished still report
    // it.
    if (!IsFetchableName(fileName)) {
        item.started = item.finished = true;
        ++done_;
    }
    ShowProgress();
    Advance();
}

bool CFetchQueue::TakeIfDone(Item& item)
{
    if (!item.transfer->Check())
        return false;
    item.result = item.transfer->Result();
    item.failure = item.transfer->Failure();
    item.transfer.reset();
    item.finished = true;
    ++done_;
    ShowProgress();
    return true;
}

void CFetchQueue::Advance()
{
    // Finished transfers are collected first, so their slots are filled in the same call: with
    // parallel_ 2 and one of two files done, running is 1 and one more file starts.
    int running = 0;
    for (Item& item : items_) {
        if (!item.started || item.finished)
            continue;
        if (!TakeIfDone(item))
            ++running;
    }
    for (Item& item : items_) {
        if (running >= parallel_)
            break;
        if (item.started)
            continue;
        item.started = true;
        item.transfer.reset(
            new CHttpTransfer(server_, pathPrefix_ + EncodeRequestName(item.name), item.name, item.onlyIfNewer, wake_));
        // One that cannot start (aborted, the same file in flight) ends at once.
        if (!TakeIfDone(item))
            ++running;
    }
}

DWORD CFetchQueue::TimeToBound() const
{
    // A second at most, less when a transfer's bound comes sooner: bounds of 5000 and 300 give
    // 300.
    DWORD left = 1000;
    for (const Item& item : items_) {
        if (item.transfer) {
            const DWORD t = item.transfer->TimeToBound();
            left = t < left ? t : left;
        }
    }
    return left;
}

int CFetchQueue::Wait(const CString& fileName, FetchFailure* failure)
{
    if (failure)
        *failure = FetchFailure::none;
    bool quitting = false;
    for (;;) {
        Advance();
        // Looked up afresh each time: a handler run while waiting may have
        // taken files from the queue.
        auto found = items_.begin();
        while (found != items_.end() && found->name != fileName)
            ++found;
        // A name never added or already taken gives 0, with failure left at none.
        if (found == items_.end())
            return 0;
        if (found->finished) {
            const int result = found->result;
            if (failure)
                *failure = found->failure;
            items_.erase(found);
            return result;
        }
        if (!wake_)
            return 0;
        WaitForTransfers(static_cast<HANDLE>(wake_.get()), TimeToBound(), quitting);
    }
}

bool CFetchQueue::TakeFinished(CString& fileName, int& result)
{
    Advance();
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (it->finished) {
            fileName = it->name;
            result = it->result;
            items_.erase(it);
            return true;
        }
    }
    return false;
}

// A file not yet started counts as work; a transfer that has ended but is not yet collected does
// not.
bool CFetchQueue::Idle() const
{
    for (const Item& item : items_) {
        if (!item.finished && !(item.transfer && item.transfer->Ended()))
            return false;
    }
    return true;
}

void CFetchQueue::SetProgressCtrl(CWnd* progress)
{
    progress_ = progress;
    ShowProgress();
}

void CFetchQueue::ShowProgress()
{
    if (!progress_ || !progress_->m_hWnd)
        return;
    progress_->SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, added_ > 0 ? added_ : 1));
    progress_->SendMessage(PBM_SETPOS, static_cast<WPARAM>(done_));
}

void AbortAllDownloads()
{
    CHttpTransfer::AbortAll();
}

void ResumeDownloads()
{
    CHttpTransfer::Resume();
}
