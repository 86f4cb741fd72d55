/*
 * Sets the guide's defaults and list columns and carries out the user's changes to reminders and
 * favourites, along with small lookups and the download display. The menu commands first ask
 * GetProgrammeActions whether they apply, then change the reminder or favourite arrays through the
 * index-based methods, which also save the settings. Start time and title together identify a
 * programme, so the rows' states are updated by matching that pair. A save may show a box that
 * dispatches messages, so data taken from a row is used up or copied before it.
 */
#include "guide/Guide.h"

#include <cstdlib>

#include "framework/Globals.h"
#include "framework/MessageBox.h"

// The listings server that the project ships runs on the same machine.
const char* const CGuide::kDefaultServer = "localhost";

static const char* const kColumnHeaders[5] = {"Datum", "Tid", "Kanal", "Program", ""};

CGuide::CGuide(CGuideListCtrl* list, CTextProgressCtrl* progress, CStatic* status)
    : channelIndex(17)
{
    // Splitting the module path and joining only drive and folder leaves the folder with its
    // trailing backslash: C:\Guide\guide.exe gives C:\Guide\. File names can be appended to
    // g_programFolder directly.
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, sizeof path);
    char drive[_MAX_DRIVE] = "", folder[_MAX_DIR] = "";
    _splitpath(path, drive, folder, nullptr, nullptr);
    char joined[MAX_PATH] = "";
    _makepath(joined, drive, folder, "", "");
    g_programFolder = joined;

    dateFormat = "%a %#d/%#m";
    // Must be set before SetUpColumns runs at the end, which reads listCtrl.
    listCtrl = list;
    progressCtrl = progress;
    statusCtrl = status;
    checkUpdates = 0;
    statusShowsClock = true;
    osdTime = 1;
    osdX = 98;
    osdY = 93;
    osdJustify = 2;
    osdFont.FromString("-37,0,0,0,700,0,0,0,0,3,2,1,34,Verdana,8388608");
    wavFile = "";
    remindMethod = 1;
    server = kDefaultServer;
    urlPath = "xmltv";
    sortKey = 0;
    sortAscending = true;
    days = 1;
    remindMinutes = 5;
    SetUpColumns();
}

CGuide::~CGuide() = default;

void CGuide::SetUpColumns()
{
    // Set before the early return, so columnJustify holds valid values even without a list window;
    // 2 matches the LVCFMT_CENTER applied below.
    for (int& justify : columnJustify)
        justify = 2;
    if (!listCtrl || !listCtrl->m_hWnd)
        return;
    const DWORD styles = LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP;
    listCtrl->SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, styles, styles);
    for (int i = 0; i < 5; ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        // The columns start with no width; SizeColumns hands out the real widths.
        column.cx = 0;
        column.pszText = const_cast<char*>(kColumnHeaders[i]);
        column.iSubItem = i;
        listCtrl->SendMessage(LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
    listCtrl->SetEmptyText("Ingen data.");
    for (int i = 0; i < 5; ++i) {
        LVCOLUMNA column = {};
        // With LVCF_FMT alone in the mask, captions and widths from the first pass stay untouched.
        column.mask = LVCF_FMT;
        column.fmt = LVCFMT_CENTER;
        listCtrl->SendMessage(LVM_SETCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
}

void CGuide::AddReminder(CReminder reminder, BOOL save)
{
    reminders.Add(reminder);
    if (save)
        SaveSettings();
}

void CGuide::RemoveReminder(int index)
{
    if (index < 0 || index >= reminders.GetSize())
        return;
    reminders.RemoveAt(index);
    SaveSettings();
}

// Titles are compared whole. Only the array and the settings file change here; the caller marks
// the rows with MarkFavourites.
BOOL CGuide::AddFavourite(CString title, BOOL save)
{
    if (IsFavourite(title))
        return FALSE;
    favourites.Add(title);
    if (save)
        SaveSettings();
    return TRUE;
}

void CGuide::RemoveFavourite(int index)
{
    if (index < 0 || index >= favourites.GetSize())
        return;
    // Copied because RemoveAt drops the element, while the title is still needed to find its
    // reminders.
    const CString title = favourites[index];
    favourites.RemoveAt(index);
    // Its reminders would go on firing for a title the user no longer follows.
    if (!IsFavourite(title)) {
        // Runs backwards because RemoveAt shifts later elements down: with matches at 1 and 2,
        // removing 2 first leaves 1 in place, while a forward loop would step over the second.
        for (int i = reminders.GetSize() - 1; i >= 0; --i) {
            if (reminders[i].automatic && reminders[i].title == title)
                reminders.RemoveAt(i);
        }
    }
    MarkFavourites();
    SaveSettings();
}

void CGuide::RemoveFiredReminder(int index)
{
    if (index < 0 || index >= reminders.GetSize())
        return;
    // A copy, since the element is gone after the removal below, and recorded first so that
    // HasFired knows the programme from then on.
    const CReminder fired = reminders[index];
    if (!HasFired(fired.start, fired.title))
        firedReminders.Add(fired);
    // The settings file never holds an automatic reminder.
    if (fired.automatic)
        reminders.RemoveAt(index);
    else
        RemoveReminder(index);
}

bool CGuide::IsFavourite(const CString& title) const
{
    for (const CString& favourite : favourites)
        if (favourite == title)
            return true;
    return false;
}

// The channel is not compared: the same title starting at the same time on two channels counts as
// one programme. Automatic reminders are passed over, so a favourite alone gives -1.
int CGuide::FindOwnReminder(CTime start, const CString& title) const
{
    for (int i = 0; i < reminders.GetSize(); ++i) {
        const CReminder& r = reminders[i];
        if (!r.automatic && r.start == start && r.title == title)
            return i;
    }
    return -1;
}

bool CGuide::HasFired(CTime start, const CString& title) const
{
    for (const CReminder& r : firedReminders)
        if (r.start == start && r.title == title)
            return true;
    return false;
}

// With neither reminder nor favourite, both add commands are offered. With both, both remove
// commands are offered and no add.
CProgrammeActions CGuide::GetProgrammeActions(const CProgramme& p) const
{
    const bool own = FindOwnReminder(p.start, p.title) >= 0;
    const bool favourite = IsFavourite(p.title);
    CProgrammeActions actions;
    // A favourite's programme has its automatic reminder already, and one
    // with the user's reminder keeps it until that is removed.
    actions.addReminder = !own && !favourite;
    actions.removeReminder = own;
    actions.addFavourite = !own && !favourite;
    actions.removeFavourite = favourite;
    return actions;
}

CReminder CGuide::ReminderOf(const CProgramme& p, bool automatic) const
{
    CReminder reminder;
    reminder.start = p.start;
    reminder.end = p.stop;
    // Stores the display name, not the id, so a later change to the channel list does not alter
    // the reminder.
    reminder.channel = ChannelName(p.channelId);
    reminder.title = p.title;
    reminder.automatic = automatic;
    return reminder;
}

void CGuide::AddProgrammeReminder(const CProgramme& p)
{
    if (!GetProgrammeActions(p).addReminder)
        return;
    // Built before the save, so that nothing needs p once rows may have gone.
    const CReminder reminder = ReminderOf(p, false);
    for (CProgramme& row : programmes)
        if (row.start == reminder.start && row.title == reminder.title)
            row.state = PS_REMINDER;
    // Saving may tell of a failure in a box, during which rows may go.
    AddReminder(reminder, TRUE);
}

void CGuide::RemoveProgrammeReminder(const CProgramme& p)
{
    // A copy: p may be a row, and rows may go while a box tells of a failed save.
    const CProgramme programme = p;
    const int index = FindOwnReminder(programme.start, programme.title);
    if (index < 0)
        return;
    RemoveReminder(index);
    // A second reminder of the user (a file may hold two) still stands; a
    // favourite's programme is reminded by the favourite again.
    int state;
    if (FindOwnReminder(programme.start, programme.title) >= 0) {
        state = PS_REMINDER;
    } else if (IsFavourite(programme.title)) {
        state = PS_FAVOURITE;
        AddAutomaticReminder(programme);
    } else {
        // A start equal to g_now still counts as coming: a 20:00 programme turns running only
        // after 20:00.
        state = programme.start < g_now ? PS_RUNNING : PS_COMING;
    }
    // The rows are searched afresh after the save, and each one matching is set, on whatever
    // channel it stands.
    for (CProgramme& row : programmes)
        if (row.start == programme.start && row.title == programme.title)
            row.state = state;
}

void CGuide::AddProgrammeFavourite(const CProgramme& p)
{
    if (!GetProgrammeActions(p).addFavourite)
        return;
    if (AddFavourite(p.title, TRUE))
        MarkFavourites();
}

void CGuide::RemoveProgrammeFavourite(const CProgramme& p)
{
    if (!GetProgrammeActions(p).removeFavourite)
        return;
    for (int i = 0; i < favourites.GetSize(); ++i) {
        if (favourites[i] == p.title) {
            // Returns at once: the removal shifts the indices, and its save may take away the row
            // p refers to. One call removes one entry, even if the title is held twice.
            RemoveFavourite(i);
            return;
        }
    }
}
int CGuide::LookupChannel(CString id)
{
    // operator[] enters a missing id with 0, so an unknown id reads as the first channel.
    return channelIndex[id];
}

CString CGuide::ChannelName(const CString& id) const
{
    // An unknown id has no name, not the first channel's.
    const CChannel* channel = FindChannel(id);
    return channel ? channel->name : CString();
}

void CGuide::ShowUnreadable(const CString& path)
{
    CString text;
    text.Format("Kunde inte läsa %s", path.c_str());
    AppMessageBox(nullptr, text, "error", MB_OK);
}

// Neither part is escaped, and no slash is added at the end.
CString CGuide::GetBaseUrl() const
{
    return "http://" + server + "/" + urlPath;
}

void CGuide::BeginDownloadDisplay(LPCSTR statusText)
{
    if (progressCtrl)
        progressCtrl->SetWindowText("");
    // Cleared even without a status control, and before the text is set, so the flag already says
    // that the line belongs to the download.
    statusShowsClock = false;
    if (statusCtrl)
        statusCtrl->SetWindowText(statusText);
}

// Counterpart of BeginDownloadDisplay. The status text is left as it stands; setting the flag
// gives the line back to the clock. The bar returns to position 0.
void CGuide::EndDownloadDisplay()
{
    if (progressCtrl)
        progressCtrl->SetWindowText(" ");
    statusShowsClock = true;
    if (progressCtrl)
        progressCtrl->SendMessage(PBM_SETPOS, 0);
}
