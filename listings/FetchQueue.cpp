#include "listings/FetchQueue.h"

#include <algorithm>

#include "framework/Win.h"
#include "listings/DownloadSession.h"

#include <commctrl.h>

namespace {

bool g_aborted = false;

}

void AbortAllDownloads()
{
    g_aborted = true;
}

CFetchQueue::CFetchQueue(const CString& server, const CString& pathPrefix, int)
    : server_(server), pathPrefix_(pathPrefix)
{
}

CFetchQueue::~CFetchQueue() = default;

void CFetchQueue::Add(const CString& fileName, BOOL onlyIfNewer)
{
    queued_.push_back({fileName, onlyIfNewer});
    ++added_;
    ShowProgress();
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
    progress_->SendMessage(PBM_SETRANGE32, 0, std::max(added_, 1));
    progress_->SendMessage(PBM_SETPOS, static_cast<WPARAM>(done_));
}

bool CFetchQueue::RunNext()
{
    if (queued_.empty())
        return false;
    Item item = queued_.front();
    queued_.pop_front();
    // The bar shows the queue, not the file.
    const int r = g_aborted ? 0 : CDownloadSession::Download(nullptr, pathPrefix_, item.name, server_, item.onlyIfNewer);
    results_[item.name] = g_aborted ? 0 : r;
    finishedOrder_.push_back(item.name);
    ++done_;
    ShowProgress();
    return true;
}

int CFetchQueue::Wait(const CString& fileName)
{
    for (;;) {
        auto found = results_.find(fileName);
        if (found != results_.end()) {
            const int r = found->second;
            results_.erase(found);
            finishedOrder_.erase(std::remove(finishedOrder_.begin(), finishedOrder_.end(), fileName),
                                 finishedOrder_.end());
            return g_aborted ? 0 : r;
        }
        const bool queued = std::any_of(queued_.begin(), queued_.end(),
                                        [&](const Item& item) { return item.name == fileName; });
        if (!queued || !RunNext())
            return 0;
    }
}

bool CFetchQueue::TakeFinished(CString& fileName, int& result)
{
    if (finishedOrder_.empty())
        return false;
    fileName = finishedOrder_.front();
    finishedOrder_.pop_front();
    result = results_[fileName];
    results_.erase(fileName);
    return true;
}

bool CFetchQueue::Idle() const
{
    return queued_.empty();
}
