// Filling, marking, ordering and sizing the rows of the guide list.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "controls/Dpi.h"
#include "framework/Globals.h"
#include "guide/Guide.h"
#include "guide/ListColours.h"
#include "listings/CacheName.h"

BOOL CGuide::RebuildList()
{
    return RunOrDefer(rebuildPending, &CGuide::ReloadRows);
}

BOOL CGuide::RunOrDefer(bool& pending, BOOL (CGuide::*operation)())
{
    // Asked for while a download dispatches messages (a new day, the settings
    // closed, the hourly check): run it once the current operation is done.
    if (closing)
        return FALSE;
    if (listingsBusy > 0) {
        pending = true;
        return FALSE;
    }
    BOOL result = (this->*operation)();
    RunDeferredOperations();
    return result;
}

CGuide::KeptSelection CGuide::RememberSelection() const
{
    KeptSelection kept;
    if (!listCtrl || !listCtrl->m_hWnd)
        return kept;
    const int row =
        static_cast<int>(listCtrl->SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (row < 0 || row >= programmes.GetSize())
        return kept;
    const CProgramme& p = programmes[row];
    kept.set = true;
    kept.start = p.start;
    kept.channelId = p.channelId;
    kept.title = p.title;
    return kept;
}

int CGuide::RestoreSelection(const KeptSelection& kept)
{
    if (!kept.set || !listCtrl || !listCtrl->m_hWnd)
        return -1;
    int row = -1;
    for (int i = 0; i < programmes.GetSize() && row < 0; ++i) {
        const CProgramme& p = programmes[i];
        if (p.start == kept.start && p.channelId == kept.channelId && p.title == kept.title)
            row = i;
    }
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    if (row >= 0) {
        const int now =
            static_cast<int>(listCtrl->SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        if (now != row) {
            item.state = LVIS_SELECTED | LVIS_FOCUSED;
            listCtrl->SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        }
        listCtrl->SendMessage(LVM_SETSELECTIONMARK, 0, row);
        return row;
    }
    listCtrl->SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    listCtrl->SendMessage(LVM_SETSELECTIONMARK, 0, -1);
    // Rows the list lost took their selection with them without a word
    // (a rebuild empties the list first): the parent hears of it here.
    NMLISTVIEW change = {};
    change.hdr.hwndFrom = listCtrl->m_hWnd;
    change.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(listCtrl->m_hWnd));
    change.hdr.code = LVN_ITEMCHANGED;
    change.iItem = -1;
    change.uChanged = LVIF_STATE;
    change.uOldState = LVIS_SELECTED;
    ::SendMessageA(GetParent(listCtrl->m_hWnd), WM_NOTIFY, change.hdr.idFrom, reinterpret_cast<LPARAM>(&change));
    return -1;
}

BOOL CGuide::ReloadRows()
{
    return ReloadRows(Failures());
}

BOOL CGuide::ReloadRows(const Failures& carried)
{
    // This rebuild answers every request made before it began.
    rebuildPending = false;
    // Emptying the list takes the selection; it is put back at the end,
    // unless the user chose a row while the rows came in (the newer choice).
    const KeptSelection kept = RememberSelection();
    CListingsBusy busy(*this);
    struct Release {
        CGuide& guide;
        ~Release() { guide.ReleaseListRedraw(); }
    } release{*this};
    HoldListRedraw();
    boundaryClock.clear();
    programmes.RemoveAll();
    SetListItemCount();
    lastPublished = GetTickCount();
    Failures failures = carried;
    rebuildFailures = &failures;
    struct Gather {
        CGuide& guide;
        ~Gather() { guide.rebuildFailures = nullptr; }
    } gather{*this};
    // The list can show rows only while messages are dispatched: it is told
    // the count when a message is shown, every 200 ms while files are
    // fetched, and once at the end, rather than after each file (under Wine
    // each count redraws the list and its scroll bar).
    itemCountHeld = true;
    const CStringArray names = NeededScheduleFiles();
    LoadNeededFiles(names);
    itemCountHeld = false;
    if (closing)
        return TRUE;
    // Rows appended while the list drew: it is held again for the marks and
    // the sort, and draws them once.
    HoldListRedraw();
    FlushItemCount();
    MarkFavourites();
    SortProgrammes(-1);
    // The scroll bar follows the new count before the columns are fitted to
    // the room it leaves. Letting the list draw again drew the rows in their
    // order: columns that already fit are not drawn once more.
    const bool held = listRedrawHeld;
    ReleaseListRedraw();
    if (!held || programmes.empty() || !ColumnsFit())
        SizeColumns();
    if (!RememberSelection().set)
        RestoreSelection(kept);
    // Texts of files no longer shown are let go.
    std::set<std::string> shown;
    for (const CString& name : names) {
        const CString path = CachePath(g_programFolder, name);
        shown.insert(std::string(path.c_str(), path.GetLength()));
    }
    for (auto it = keptTexts.begin(); it != keptTexts.end();)
        it = shown.count(it->first) ? std::next(it) : keptTexts.erase(it);
    TellRebuildFailures();
    return TRUE;
}

void CGuide::RunDeferredOperations()
{
    // Each request made while an operation ran is answered once, as soon as
    // none runs. The hourly check goes first: when it rebuilds, that rebuild
    // answers a pending one too.
    while (listingsBusy == 0 && !closing && (hourlyCheckPending || rebuildPending)) {
        if (hourlyCheckPending) {
            hourlyCheckPending = false;
            CheckSchedules();
        } else {
            ReloadRows();
        }
    }
}

bool CGuide::HasReminder(CTime start, const CString& title) const
{
    for (const CReminder& r : reminders)
        if (r.start == start && r.title == title)
            return true;
    return false;
}

BOOL CGuide::AddAutomaticReminder(const CProgramme& p)
{
    // Every rebuild marks the favourites again: a programme that has its
    // reminder, or has been announced, must not be announced again.
    if (HasReminder(p.start, p.title) || HasFired(p.start, p.title))
        return FALSE;
    AddReminder(ReminderOf(p, true), FALSE);
    return TRUE;
}

void CGuide::MarkFavourites()
{
    bool added = false;
    for (CProgramme& p : programmes) {
        if (p.state == PS_FAVOURITE)
            p.state = ClockState(p);
        if (!IsFavourite(p.title))
            continue;
        // A reminder the user set stays one, so that it can be removed.
        if (p.state != PS_REMINDER)
            p.state = PS_FAVOURITE;
        if (AddAutomaticReminder(p))
            added = true;
    }
    // Once for them all: a favourite may match a great many rows. A file that
    // cannot be written is told in a box.
    if (added) {
        BeforeMessages();
        SaveSettings();
    }
}

// How far a started programme has come, 0 to 100; one without length counts
// as done rather than dividing by zero.
static int ProgressPercent(const CProgramme& p, CTime now)
{
    double length = static_cast<double>(p.stop.GetTime() - p.start.GetTime());
    if (length <= 0)
        return 100;
    double left = static_cast<double>(p.stop.GetTime() - now.GetTime());
    return 100 - static_cast<int>(std::trunc(100.0 * left / length));
}

static int Sign(long long v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// strcmp's order (bytes compared unsigned), without a call into the C
// runtime for each of the many comparisons of a sort.
static int CompareText(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

int CGuide::CompareProgrammes(const CProgramme& a, int aChannel, const CProgramme& b, int bChannel) const
{
    // Channels compare by their rank in the order of the names shown.
    auto byChannel = [&]() {
        int c = aChannel - bChannel;
        if (c == 0)
            c = Sign(a.start.GetTime() - b.start.GetTime());
        if (c == 0)
            c = CompareText(a.title, b.title);
        return c;
    };
    auto byStart = [&]() {
        int c = Sign(a.start.GetTime() - b.start.GetTime());
        return c != 0 ? c : byChannel();
    };
    switch (sortKey) {
    case 0:
        return byStart();
    case 1:
        return byChannel();
    case 2: {
        int c = CompareText(a.title, b.title);
        return c != 0 ? c : byChannel();
    }
    case 3:
        if (a.start <= g_now && b.start <= g_now) {
            int c = ProgressPercent(b, g_now) - ProgressPercent(a, g_now);
            if (c != 0)
                return c;
        }
        return byStart();
    }
    return 0;
}

void CGuide::SortProgrammes(int key)
{
    if (key != -1) {
        if (key == sortKey)
            sortAscending = !sortAscending;
        sortKey = key;
    }
    if (sortKey < 0 || sortKey > 3 || programmes.size() < 2)
        return;

    // Each channel's rank among the names the list shows (an unknown id has
    // none and goes first; equal names by id), looked up once per channel
    // rather than at every comparison.
    std::vector<std::pair<CString, CString>> named;  // name, id
    for (const CProgramme& p : programmes)
        if (named.empty() || named.back().second != p.channelId)
            named.push_back({ChannelName(p.channelId), p.channelId});
    std::sort(named.begin(), named.end(), [](const auto& x, const auto& y) {
        const int c = CompareText(x.first, y.first);
        return c != 0 ? c < 0 : CompareText(x.second, y.second) < 0;
    });
    named.erase(std::unique(named.begin(), named.end(),
                            [](const auto& x, const auto& y) { return x.second == y.second; }),
                named.end());
    std::unordered_map<std::string, int> rank;
    for (size_t i = 0; i < named.size(); ++i)
        rank.emplace(named[i].second.c_str(), static_cast<int>(i));

    // The records are not trivially copyable, so the runtime's qsort orders
    // pointers to them; qsort also copes with the progress key, whose
    // fallback to the start time is not a strict ordering. qsort hands its
    // comparison no context of its own: each entry carries the guide.
    struct Entry {
        const CProgramme* programme;
        const CGuide* guide;
        int channel;
    };
    std::vector<Entry> order;
    order.reserve(programmes.size());
    int lastRank = 0;
    const CString* lastId = nullptr;
    for (const CProgramme& p : programmes) {
        if (!lastId || *lastId != p.channelId) {
            lastRank = rank[p.channelId.c_str()];
            lastId = &p.channelId;
        }
        order.push_back({&p, this, lastRank});
    }
    qsort(order.data(), order.size(), sizeof order[0], [](const void* x, const void* y) {
        const Entry& a = *static_cast<const Entry*>(x);
        const Entry& b = *static_cast<const Entry*>(y);
        const int c = a.guide->CompareProgrammes(*a.programme, a.channel, *b.programme, b.channel);
        return a.guide->sortAscending ? c : -c;
    });

// The records are moved into their places cycle by cycle rather than
    // into a second array: that would be a fresh megabyte at every rebuild.
    const size_t count = programmes.size();
    std::vector<size_t> source(count);
    for (size_t i = 0; i < count; ++i)
        source[i] = static_cast<size_t>(order[i].programme - programmes.data());
    for (size_t i = 0; i < count; ++i) {
        if (source[i] == i)
            continue;
        CProgramme held = std::move(programmes[i]);
        size_t at = i;
        for (;;) {
            const size_t next = source[at];
            source[at] = at;
            if (next == i) {
                programmes[at] = std::move(held);
                break;
            }
            programmes[at] = std::move(programmes[next]);
            at = next;
        }
    }
}

// The widths SizeColumns gives the five columns of a list this wide: a
// width the user gave a column stays; the others share what is left in
// their proportions, the last of them taking what rounding leaves.
// The columns share what the user's widths leave, each by its share, but a
// column is not made narrower than its header needs (its caption and a sort
// arrow) while the list has room for all of them.
static void ColumnWidths(int width, const int (&user)[5], const int (&least)[5], int (&widths)[5])
{
    static const int shares[5] = {8, 10, 8, 24, 14};
    int free = width, freeShares = 0, last = -1, needed = 0;
    for (int i = 0; i < 5; ++i) {
        if (user[i] >= 0) {
            widths[i] = user[i];
            free -= user[i];
        } else {
            freeShares += shares[i];
            needed += least[i];
            last = i;
        }
    }
    free = std::max(free, 0);
    int used = 0;
    for (int i = 0; i < 5; ++i) {
        if (user[i] >= 0)
            continue;
        widths[i] = i == last ? free - used : free * shares[i] / freeShares;
        used += widths[i];
    }
    if (needed > free)
        return;
    // What the narrow ones lack comes from the widest shares first.
    int lacking = 0;
    for (int i = 0; i < 5; ++i) {
        if (user[i] < 0 && widths[i] < least[i]) {
            lacking += least[i] - widths[i];
            widths[i] = least[i];
        }
    }
    static const int widestFirst[5] = {3, 4, 1, 0, 2};
    for (int i : widestFirst) {
        if (user[i] >= 0 || lacking == 0)
            continue;
        const int given = std::min(lacking, widths[i] - least[i]);
        widths[i] -= given;
        lacking -= given;
    }
}

int CGuide::ListClientWidth() const
{
    RECT client;
    listCtrl->GetClientRect(&client);
    return client.right - client.left;
}

void CGuide::FitColumnWidths(int (&widths)[5]) const
{
    int user[5], least[5];
    for (int i = 0; i < 5; ++i)
        user[i] = listCtrl->GetUserColumnWidth(i);
    HeaderWidths(least);
    ColumnWidths(ListClientWidth(), user, least, widths);
}

void CGuide::HeaderWidths(int (&least)[5]) const
{
    for (int& w : least)
        w = 0;
    HWND header = listCtrl->GetHeaderCtrl();
    if (!header)
        return;
    HDC dc = GetDC(header);
    if (!dc)
        return;
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(::SendMessageA(header, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    for (int i = 0; i < 5 && i < Header_GetItemCount(header); ++i) {
        char text[64] = "";
        HDITEMA item = {};
        item.mask = HDI_TEXT | HDI_FORMAT;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        if (!::SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)))
            continue;
        SIZE size = {};
        GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &size);
        // The header's margins either side of its caption, and the sort arrow.
        least[i] = size.cx + ScaleForDpi(14);
        if (item.fmt & (HDF_SORTUP | HDF_SORTDOWN))
            least[i] += ScaleForDpi(20);
    }
    SelectObject(dc, old);
    ReleaseDC(header, dc);
}

bool CGuide::ColumnsFit() const
{
    int widths[5];
    FitColumnWidths(widths);
    for (int i = 0; i < 5; ++i)
        if (listCtrl->SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i)) != widths[i])
            return false;
    return true;
}

void CGuide::SizeColumns()
{
    if (!listCtrl || !listCtrl->m_hWnd)
        return;
    listCtrl->SendMessage(WM_SETREDRAW, FALSE);
    int widths[5];
    FitColumnWidths(widths);
    for (int i = 0; i < 5; ++i)
        listCtrl->SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i), MAKELPARAM(widths[i], 0));
    if (programmes.empty())
        listCtrl->Invalidate(TRUE);
    listCtrl->SendMessage(WM_SETREDRAW, TRUE);
}

void CGuide::ShowSortArrow()
{
    // The column of each key; the start sorts "Datum" and "Tid" alike.
    static const int kKeyColumns[4] = {0, 2, 3, 4};
    if (!listCtrl || !listCtrl->m_hWnd)
        return;
    listCtrl->SetSortArrow(sortKey >= 0 && sortKey < 4 ? kKeyColumns[sortKey] : -1, sortAscending);
    // The arrow takes room in its header: its column may need more width.
    if (!ColumnsFit())
        SizeColumns();
}

int CGuide::ClockState(const CProgramme& p)
{
    // A programme is over at its stop: one that ends at midnight is not in
    // the list built for the new day.
    if (p.stop <= g_now)
        return PS_ENDED;
    return p.start < g_now ? PS_RUNNING : PS_COMING;
}

int CGuide::ShownState(const CProgramme& p)
{
    const int state = ClockState(p);
    if (state == PS_COMING && (p.state == PS_REMINDER || p.state == PS_FAVOURITE))
        return p.state;
    return state;
}

void CGuide::GetCellInfo(CListCell& cell, int row, int column)
{
    // During a rebuild the list may still ask for a row that is gone.
    if (row < 0 || row >= programmes.GetSize())
        return;
    const CProgramme& p = programmes[row];
    // The refresh looks only at the rows on the page, once a second: a row
    // is drawn as the clock has it now, not as it was last looked at.
    const int state = ShownState(p);
    switch (state) {
    case PS_ENDED:
        cell.textColor = kEndedText;
        break;
    case PS_RUNNING:
        cell.textColor = kRunningText;
        break;
    case PS_REMINDER:
    case PS_FAVOURITE:
        cell.textColor = kRemindedText;
        break;
    }
    if (row % 2 == 0)
        cell.bkColor = kEvenRowBack;

    switch (column) {
    case 0:
        cell.text = p.start.Format(dateFormat);
        break;
    case 1:
        cell.text = p.timeText;
        break;
    case 2:
        cell.text = ChannelName(p.channelId);
        break;
    case 3:
        cell.text = p.title;
        break;
    case 4:
        cell.text.Empty();
        if (state == PS_RUNNING) {
            cell.progressMax = 100;
            cell.progressPos = ProgressPercent(p, g_now);
            cell.progressColor = kProgressBar;
            cell.progressEdge = EDGE_BUMP;
            cell.plainLook = 1;
        }
        break;
    default:
        cell.text.Empty();
        break;
    }
}

void CGuide::GetChannelCellInfo(CListCell& cell, int row)
{
    if (row < 0 || row >= channels.GetSize())
        return;
    const CChannel& channel = channels[row];
    cell.plainLook = 1;
    if (row % 2 == 0)
        cell.bkColor = kEvenRowBack;
    cell.text = channel.name;
    cell.hasCheckbox = 1;
    cell.checkState = channel.on ? DFCS_BUTTONCHECK | DFCS_CHECKED : DFCS_BUTTONCHECK;
}

void CGuide::RefreshStates()
{
    if (!listCtrl || !listCtrl->m_hWnd)
        return;
    auto visibleEnd = [this](int top) {
        int end = top + static_cast<int>(listCtrl->SendMessage(LVM_GETCOUNTPERPAGE));
        return end < programmes.GetSize() ? end : programmes.GetSize();
    };
    int top = static_cast<int>(listCtrl->SendMessage(LVM_GETTOPINDEX));
    int last = visibleEnd(top);
    // The list keeps its selection by row number: when rows go, it is put
    // back on its programme.
    KeptSelection kept;
    bool removed = false;
    for (int i = top; i >= 0 && i < last;) {
        CProgramme& p = programmes[i];
        if (ClockState(p) == PS_ENDED) {
            if (!removed)
                kept = RememberSelection();
            removed = true;
            programmes.RemoveAt(i);
            SetListItemCount();
            top = static_cast<int>(listCtrl->SendMessage(LVM_GETTOPINDEX));
            last = visibleEnd(top);
            i = top;
            continue;
        }
        const int state = ShownState(p);
        const bool changed = state != p.state;
        p.state = state;
        // A row whose state changed takes its new colour in every cell,
        // also when it has just started; a running one has its bar moved on.
        if (changed)
            listCtrl->RedrawCells(i, i, -1, 0, FALSE);
        else if (state == PS_RUNNING)
            listCtrl->RedrawCells(i, i, 4, 3, FALSE);
        ++i;
    }
    if (removed)
        RestoreSelection(kept);
}

void CGuide::SetColumnJustify(int column, int format)
{
    // The column menu can be opened over the header beyond the last column.
    if (column < 0 || column > 4)
        return;
    ApplyColumnJustify(column, format);
    SaveSettings();
}

void CGuide::ApplyColumnJustify(int column, int format)
{
    columnJustify[column] = format;
    if (!listCtrl || !listCtrl->m_hWnd)
        return;
    LVCOLUMNA lvColumn = {};
    lvColumn.mask = LVCF_FMT;
    lvColumn.fmt = format;
    listCtrl->SendMessage(LVM_SETCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&lvColumn));
    int top = static_cast<int>(listCtrl->SendMessage(LVM_GETTOPINDEX));
    int count = static_cast<int>(listCtrl->SendMessage(LVM_GETCOUNTPERPAGE));
    listCtrl->RedrawCells(top, top + count, column, 0, FALSE);
}
