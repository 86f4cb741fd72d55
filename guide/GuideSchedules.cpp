// The schedule files of the guide: reading one from the cache (fetching it
// when it is missing) and the hourly check for changed files.
#include <algorithm>

#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "guide/Guide.h"
#include "listings/CacheName.h"
#include "listings/CachedFile.h"
#include "listings/DownloadSession.h"
#include "listings/FetchQueue.h"
#include "listings/ListingsXml.h"
#include "listings/XmltvTime.h"
#include "xml/XmlDoc.h"

#include <ctime>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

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

CGuide::FileStamp CGuide::StampOf(const CString& path)
{
    FileStamp stamp;
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &attributes)) {
        stamp.error = GetLastError();
        return stamp;
    }
    stamp.known = !(attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    stamp.size = (static_cast<unsigned long long>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
    stamp.written = (static_cast<unsigned long long>(attributes.ftLastWriteTime.dwHighDateTime) << 32) |
                    attributes.ftLastWriteTime.dwLowDateTime;
    return stamp;
}

BOOL CGuide::LoadScheduleFile(CString name, BOOL retried)
{
    return LoadSchedule(name, retried, StampOf(CachePath(g_programFolder, name)));
}

BOOL CGuide::LoadSchedule(const CString& name, BOOL retried, const FileStamp& stamp)
{
    const CString path = CachePath(g_programFolder, name);

    // The name comes from the channel list: one that would reach outside the
    // cache folder is neither fetched nor opened.
    if (!IsSafeCacheName(name)) {
        TellUnreadable(name, path);
        return FALSE;
    }

    // A file of the same size and write time as when it was read last has
    // the same text: it is not opened again.
    const std::string key(path.c_str(), path.GetLength());
    auto kept = stamp.known ? keptTexts.find(key) : keptTexts.end();
    CString text;
    if (kept != keptTexts.end() && kept->second.size == stamp.size && kept->second.written == stamp.written) {
        text = kept->second.text;
    } else {
        keptTexts.erase(key);
        CFileException openError;
        switch (ReadCachedFile(path, text, &openError, [this] { BeforeMessages(); })) {
        case CachedFileRead::notOpened:
            return LoadMissingScheduleFile(name, path, retried, openError.m_cause);
        case CachedFileRead::rejected:
            return FALSE;
        case CachedFileRead::ok:
            break;
        }
        if (stamp.known)
            keptTexts[key] = KeptText{stamp.size, stamp.written, text};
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
        p.state = ClockState(p);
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
    if (retried) {
        TellUnreadable(name, path);
        return FALSE;
    }
    if (cause == CFileException::fileNotFound) {
        // A download dispatches window messages.
        BeforeMessages();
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
            TellDownloadFailed(name);
        EndDownloadDisplay();
        return LoadScheduleFile(name, TRUE);
    }
    // Typically the cache folder is missing: make it, and fetch next time.
    CreateDirectoryA(CacheFolder(g_programFolder), nullptr);
    return LoadScheduleFile(name, TRUE);
}

void CGuide::LoadNeededFiles(const CStringArray& names)
{
    // One attribute call a file tells which are missing; those are fetched a
    // few at once while the ones before them are read, each in the order of
    // the names, so the rows and the messages are those of one at a time.
    std::vector<FileStamp> stamps;
    std::vector<bool> fetched;
    stamps.reserve(names.size());
    std::unique_ptr<CFetchQueue> queue;
    for (const CString& name : names) {
        stamps.push_back(StampOf(CachePath(g_programFolder, name)));
        const bool missing = !stamps.back().known && stamps.back().error == ERROR_FILE_NOT_FOUND && IsSafeCacheName(name);
        fetched.push_back(missing);
        if (!missing)
            continue;
        if (!queue) {
            queue.reset(new CFetchQueue(server, urlPath + "/"));
            queue->SetProgressCtrl(progressCtrl);
        }
        queue->Add(name, FALSE);
    }
    bool displayed = false;
    for (size_t i = 0; i < names.size() && !closing; ++i) {
        if (fetched[i]) {
            if (!displayed) {
                // From here on messages are dispatched: the list shows what
                // it has, and then takes new rows as they come.
                displayed = true;
                BeforeMessages();
                BeginDownloadDisplay("Laddar ner tablå...");
            }
            const int r = queue->Wait(names[i]);
            if (closing)
                break;
            if (r != 200)
                TellDownloadFailed(names[i]);
            stamps[i] = StampOf(CachePath(g_programFolder, names[i]));
        }
        // A file fetched for this rebuild is not fetched again when it
        // cannot be read.
        LoadSchedule(names[i], fetched[i], stamps[i]);
        if (displayed)
            PublishRows(false);
    }
    queue.reset();
    if (displayed)
        EndDownloadDisplay();
}

void CGuide::PublishRows(bool now)
{
    const DWORD tick = GetTickCount();
    if (!itemCountStale || (!now && tick - lastPublished < 200))
        return;
    lastPublished = tick;
    ReleaseListRedraw();
    itemCountStale = false;
    // The list draws only the rows that come onto its page, and its scroll bar.
    if (listCtrl && listCtrl->m_hWnd)
        listCtrl->SetItemCountEx(programmes.GetSize(), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}

void CGuide::TellDownloadFailed(const CString& name)
{
    if (!rebuildFailures) {
        BeforeMessages();
        AppMessageBox(nullptr, "Kunde inte ladda ner tablå.", "Error", MB_ICONEXCLAMATION);
        return;
    }
    rebuildFailures->downloadFailed = true;
    rebuildFailures->keys.insert("download " + std::string(name.c_str(), name.GetLength()));
}

void CGuide::TellUnreadable(const CString& name, const CString& path)
{
    if (!rebuildFailures) {
        BeforeMessages();
        ShowUnreadable(path);
        return;
    }
    rebuildFailures->paths.push_back(path);
    rebuildFailures->keys.insert("read " + std::string(name.c_str(), name.GetLength()));
}

void CGuide::TellRebuildFailures()
{
    TellFailures(*rebuildFailures);
}

void CGuide::TellFailures(const Failures& failures)
{
    // One message for the whole rebuild or check, and none when it would say
    // only what the last one said: a file missing on the server is not told
    // at each rebuild and each hourly check again, until something changes.
    const bool told = std::includes(failuresTold.begin(), failuresTold.end(), failures.keys.begin(), failures.keys.end());
    failuresTold = failures.keys;
    if (failures.keys.empty() || told)
        return;
    CString text;
    if (failures.downloadFailed)
        text = "Kunde inte ladda ner tablå.";
    // The files that could not be fetched (their cached copies stay), then
    // those that could not be read: the first few, and how many more.
    std::vector<CString> lines = failures.names;
    for (const CString& path : failures.paths)
        lines.push_back("Kunde inte läsa " + path);
    const size_t shown = lines.size() <= 6 ? lines.size() : 5;
    for (size_t i = 0; i < shown; ++i) {
        if (!text.IsEmpty())
            text += "\r\n";
        text += lines[i];
    }
    if (shown < lines.size()) {
        CString more;
        more.Format("\r\noch %d filer till.", static_cast<int>(lines.size() - shown));
        text += more;
    }
    BeforeMessages();
    if (failures.downloadFailed)
        AppMessageBox(nullptr, text, "Error", MB_ICONEXCLAMATION);
    else
        AppMessageBox(nullptr, text, "error", MB_OK);
}

BOOL CGuide::UpdateSchedules()
{
    return RunOrDefer(hourlyCheckPending, &CGuide::CheckSchedules);
}

BOOL CGuide::CheckSchedules()
{
    bool changed = false;
    Failures failures;
    {
        CListingsBusy busy(*this);
        const CStringArray names = NeededScheduleFiles();
        CFetchQueue queue(server, urlPath + "/");
        queue.SetProgressCtrl(progressCtrl);
        for (const CString& name : names)
            queue.Add(name, TRUE);
        BeginDownloadDisplay("Uppdaterar tablå...");
        for (const CString& name : names) {
            if (closing)
                break;
            FetchFailure failure = FetchFailure::none;
            const int r = queue.Wait(name, &failure);
            // An error status counts as a change too; only "nothing new" (0) does not.
            if (r != 0)
                changed = true;
            // The server away, an error status, an answer that is no listings
            // file: the cached copy stays, and the user learns it once. A file
            // not in the cache is told by the rebuild, which cannot read it.
            // Each failure is told once: the server away, then a login page,
            // then a 404 for the same files are three things to know.
            if (failure != FetchFailure::none && StampOf(CachePath(g_programFolder, name)).known) {
                failures.downloadFailed = true;
                failures.names.push_back(name);
                CString key;
                key.Format("fetch %s %d %d", name.c_str(), static_cast<int>(failure), r);
                failures.keys.insert(std::string(key.c_str(), key.GetLength()));
            }
        }
        EndDownloadDisplay();
    }
    if (closing)
        return FALSE;
    if (!changed) {
        TellFailures(failures);
        return FALSE;
    }
    return ReloadRows(failures);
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
