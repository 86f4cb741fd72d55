// The schedule files of the guide: reading one from the cache (fetching it
// when it is missing) and the hourly check for changed files.
#include <algorithm>

#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "guide/Guide.h"
#include "listings/CacheName.h"
#include "listings/CachedFile.h"
#include "listings/DownloadSession.h"
#include "listings/ListingsXml.h"
#include "listings/XmltvTime.h"
#include "xml/XmlDoc.h"

#include <ctime>
#include <unordered_map>
#include <iterator>
#include <utility>

namespace {

// The local clock of an instant as the C runtime gives it, converted once
// for all the files of a rebuild: a programme usually starts when the one
// before it stops, and the channels share their times.
class CLocalClock {
public:
    explicit CLocalClock(std::unordered_map<long long, int>& readings) : readings_(readings) {}

    // False for a time the C runtime cannot convert.
    bool Get(time_t when, int& hour, int& minute)
    {
        if (!known_ || when != when_) {
            known_ = true;
            when_ = when;
            auto found = readings_.find(when);
            if (found == readings_.end()) {
                time_t copy = when;
                const struct tm* local = localtime(&copy);
                found = readings_.emplace(when, local ? local->tm_hour * 60 + local->tm_min : -1).first;
            }
            minutes_ = found->second;
        }
        if (minutes_ < 0)
            return false;
        hour = minutes_ / 60;
        minute = minutes_ % 60;
        return true;
    }

private:
    std::unordered_map<long long, int>& readings_;
    bool known_ = false;
    time_t when_ = 0;
    int minutes_ = -1;
};

// Writes what CTime::Format("%H:%M") would give, and then `suffix` unless it
// is 0; nothing at all for a time the C runtime cannot convert. The bytes
// written. Digit by digit, since strftime for each of thousands of
// programmes is a good part of a rebuild under Wine.
int WriteClock(char* out, CLocalClock& clock, CTime when, char suffix)
{
    int hour, minute;
    if (!clock.Get(when.GetTime(), hour, minute))
        return 0;
    out[0] = static_cast<char>('0' + hour / 10);
    out[1] = static_cast<char>('0' + hour % 10);
    out[2] = ':';
    out[3] = static_cast<char>('0' + minute / 10);
    out[4] = static_cast<char>('0' + minute % 10);
    if (suffix == 0)
        return 5;
    out[5] = suffix;
    return 6;
}

// "20:00-21:30", set at once.
void SetTimeText(CString& out, CLocalClock& clock, CTime start, CTime stop)
{
    char text[12];
    int n = WriteClock(text, clock, start, '-');
    n += WriteClock(text + n, clock, stop, 0);
    out.SetString(text, n);
}

// The settings file keeps a reminder's times as local clock digits, which in
// the hour the clocks go back name two instants an hour apart; reading them
// gives the C runtime's choice, not necessarily the programme's. Such a
// reminder still belongs to its programme.
bool AnHourApart(CTime a, CTime b)
{
    const time_t apart = a.GetTime() - b.GetTime();
    return apart == 3600 || apart == -3600;
}

// Whether the reminder could be of a programme starting then: at that very
// instant, or at its twin an hour away.
bool CouldBeOf(const CReminder& r, CTime start)
{
    return r.start == start || AnHourApart(r.start, start);
}

bool AnyReminderNear(const CArray<CReminder>& reminders, CTime start)
{
    for (const CReminder& r : reminders)
        if (CouldBeOf(r, start))
            return true;
    return false;
}

bool SameLocalClock(CTime a, CTime b)
{
    time_t copy = a.GetTime();
    const struct tm* local = localtime(&copy);
    if (!local)
        return false;
    const struct tm first = *local;
    copy = b.GetTime();
    local = localtime(&copy);
    return local && local->tm_year == first.tm_year && local->tm_mon == first.tm_mon &&
           local->tm_mday == first.tm_mday && local->tm_hour == first.tm_hour && local->tm_min == first.tm_min &&
           local->tm_sec == first.tm_sec;
}

}  // namespace

CString CGuide::ScheduleFileName(const CString& channelId, CTime day)
{
    CString name;
    name.Format("%s_%s", channelId.c_str(), day.Format("%Y-%m-%d.xml.gz").c_str());
    return name;
}

CStringArray CGuide::NeededScheduleFiles() const
{
    // Named all at once: the timer may move g_now on, and the channel list
    // may change, while a download dispatches messages. The days are counted
    // on the local calendar, at noon: adding 24-hour spans would skip a date
    // or name one twice where daylight saving time begins or ends.
    // days comes from the settings file as written there; a number the
    // settings dialog would not give must not flood the server or hang.
    const int shownDays = std::clamp(days, 1, 5);
    CStringArray names;
    const int year = g_now.GetYear(), month = g_now.GetMonth(), today = g_now.GetDay();
    for (int d = -1; d <= shownDays - 1; ++d) {
        CTime day(year, month, today + d, 12, 0, 0);
        for (const CChannel& channel : channels)
            if (channel.on)
                names.Add(ScheduleFileName(channel.id, day));
    }
    return names;
}

BOOL CGuide::LoadScheduleFile(CString name, BOOL retried)
{
    const CString path = CachePath(g_programFolder, name);

    // The name comes from the channel list: one that would reach outside the
    // cache folder is neither fetched nor opened.
    if (!IsSafeCacheName(name)) {
        BeforeMessages();
        ShowUnreadable(path);
        return FALSE;
    }

    CString text;
    CFileException openError;
    switch (ReadCachedFile(path, text, &openError, [this] { BeforeMessages(); })) {
    case CachedFileRead::notOpened:
        return LoadMissingScheduleFile(name, path, retried, openError.m_cause);
    case CachedFileRead::rejected:
        return FALSE;
    case CachedFileRead::ok:
        break;
    }

    CXmlDoc doc;
    if (!LoadListingsXml(doc, std::move(text))) {
        BeforeMessages();
        AppMessageBox(nullptr, "Error parsing XML", "error", MB_OK);
        return FALSE;
    }

    // Outside a rebuild each file converts its times afresh.
    if (!itemCountHeld)
        boundaryClock.clear();
    CLocalClock clock(boundaryClock);
    // Filled for each programme and copied at its size: a growing array
    // costs an allocation at each step, which under Wine is a good part of
    // reading a file.
    CStringArray categories;
    // Likewise the attribute values, which take the room of the last ones.
    static const char* const kTimesAndChannel[] = {"start", "stop", "channel"};
    CString values[3];
    while (doc.FindNextChild("programme")) {
        doc.EnterChild();
        CProgramme p;
        doc.GetAttributes(kTimesAndChannel, 3, values);
        p.start = ParseXmltvTime(values[0]);
        p.stop = ParseXmltvTime(values[1]);
        p.channelId = values[2];
        if (p.stop < g_now)
            p.state = PS_ENDED;
        else
            p.state = p.start < g_now ? PS_RUNNING : PS_COMING;
        // An ended programme is listed only for a reminder of it: where no
        // reminder could be one, it is not read past its times.
        if (p.state == PS_ENDED && !AnyReminderNear(reminders, p.start)) {
            doc.LeaveToParent();
            continue;
        }

        if (doc.FindNextChild("title"))
            p.title = doc.GetChildText();
        for (CReminder& r : reminders) {
            if (!CouldBeOf(r, p.start))
                continue;
            const bool sameInstant = r.start == p.start;
            if (p.title.Find(r.title) != 0)
                continue;
            if (!sameInstant) {
                if (!SameLocalClock(r.start, p.start))
                    continue;
                // The programme tells which of the two it was: the reminder
                // is due then, and is written back with the same digits.
                r.start = p.start;
                r.end = p.stop;
            }
            p.state = r.automatic ? PS_FAVOURITE : PS_REMINDER;
            break;
        }
        if (p.state == PS_ENDED) {
            doc.LeaveToParent();
            continue;
        }

        SetTimeText(p.timeText, clock, p.start, p.stop);
        // Searches go on after the title, so a desc before it is not taken.
        if (doc.FindNextChild("desc"))
            p.desc = doc.GetChildText();
        while (doc.FindNextChild("episode-num")) {
            doc.EnterChild();
            if (doc.GetAttribute("system") == "onscreen")
                p.episode = doc.GetElementText();
            doc.LeaveToParent();
        }
        doc.RewindChildren();
        categories.clear();
        while (doc.FindNextChild("category")) {
            doc.EnterChild();
            categories.push_back(doc.GetElementText());
            doc.LeaveToParent();
        }
        p.categories.assign(std::make_move_iterator(categories.begin()), std::make_move_iterator(categories.end()));
        doc.LeaveToParent();
        programmes.push_back(std::move(p));
    }

    if (itemCountHeld)
        itemCountStale = true;
    else
        SetListItemCount();
    return TRUE;
}

BOOL CGuide::LoadMissingScheduleFile(const CString& name, const CString& path, BOOL retried, int cause)
{
    // A download and the messages below dispatch window messages.
    BeforeMessages();
    if (retried) {
        ShowUnreadable(path);
        return FALSE;
    }
    if (cause == CFileException::fileNotFound) {
        BeginDownloadDisplay("Laddar ner tablå...");
        int r;
        {
            CListingsBusy busy(*this);
            r = CDownloadSession::Download(progressCtrl, urlPath + "/", name, server, FALSE);
        }
        if (closing) {
            EndDownloadDisplay();
            return FALSE;
        }
        if (r != 200)
            AppMessageBox(nullptr, "Kunde inte ladda ner tablå.", "Error", MB_ICONEXCLAMATION);
        EndDownloadDisplay();
        return LoadScheduleFile(name, TRUE);
    }
    // Typically the cache folder is missing: make it, and fetch next time.
    CreateDirectoryA(CacheFolder(g_programFolder), nullptr);
    return LoadScheduleFile(name, TRUE);
}

BOOL CGuide::UpdateSchedules()
{
    // A timer tick that arrives while a download dispatches messages must not
    // start a second round over the same records: the check waits its turn.
    if (closing)
        return FALSE;
    if (listingsBusy > 0) {
        hourlyCheckPending = true;
        return FALSE;
    }
    BOOL rebuilt = CheckSchedules();
    RunDeferredOperations();
    return rebuilt;
}

BOOL CGuide::CheckSchedules()
{
    bool changed = false;
    {
        CListingsBusy busy(*this);
        for (const CString& name : NeededScheduleFiles()) {
            if (closing)
                return FALSE;
            BeginDownloadDisplay("Uppdaterar tablå...");
            int r = CDownloadSession::Download(progressCtrl, urlPath + "/", name, server, TRUE);
            // An error status counts as a change too; only "nothing new" (0) does not.
            if (r != 0)
                changed = true;
            EndDownloadDisplay();
        }
    }
    if (!changed || closing)
        return FALSE;
    ReloadRows();
    return TRUE;
}

void CGuide::SetListItemCount()
{
    itemCountStale = false;
    if (listCtrl && listCtrl->m_hWnd)
        listCtrl->SetItemCountEx(programmes.GetSize());
}

void CGuide::FlushItemCount()
{
    if (itemCountStale)
        SetListItemCount();
}

void CGuide::HoldListRedraw()
{
    if (listRedrawHeld || !listCtrl || !listCtrl->m_hWnd)
        return;
    if (!(GetWindowLongA(listCtrl->m_hWnd, GWL_STYLE) & WS_VISIBLE))
        return;
    // The list view's own handling lets it skip its work on each row count;
    // the default one takes the window's WS_VISIBLE away, which Wine's list
    // view leaves (it keeps a flag of its own), so that nothing it does
    // meanwhile draws at once: drawing again would redraw its scroll bar
    // there and then, about 5 ms each time.
    listCtrl->SendMessage(WM_SETREDRAW, FALSE);
    ::DefWindowProcA(listCtrl->m_hWnd, WM_SETREDRAW, FALSE, 0);
    listRedrawHeld = true;
}

void CGuide::ReleaseListRedraw()
{
    if (!listRedrawHeld)
        return;
    listRedrawHeld = false;
    if (listCtrl && listCtrl->m_hWnd) {
        // The list view catches up while it is still hidden.
        listCtrl->SendMessage(WM_SETREDRAW, TRUE);
        ::DefWindowProcA(listCtrl->m_hWnd, WM_SETREDRAW, TRUE, 0);
        // Rows, header and scroll bar are drawn with the next paint.
        ::RedrawWindow(listCtrl->m_hWnd, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
}

void CGuide::BeforeMessages()
{
    FlushItemCount();
    ReleaseListRedraw();
}
