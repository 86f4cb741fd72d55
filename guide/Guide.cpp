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
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, sizeof path);
    char drive[_MAX_DRIVE] = "", folder[_MAX_DIR] = "";
    _splitpath(path, drive, folder, nullptr, nullptr);
    char joined[MAX_PATH] = "";
    _makepath(joined, drive, folder, "", "");
    g_programFolder = joined;

    dateFormat = "%a %#d/%#m";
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
    for (int& justify : columnJustify)
        justify = 2;
    if (!listCtrl || !listCtrl->m_hWnd)
        return;
    const DWORD styles = LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP;
    listCtrl->SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, styles, styles);
    for (int i = 0; i < 5; ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.cx = 0;
        column.pszText = const_cast<char*>(kColumnHeaders[i]);
        column.iSubItem = i;
        listCtrl->SendMessage(LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
    listCtrl->SetEmptyText("Ingen data.");
    for (int i = 0; i < 5; ++i) {
        LVCOLUMNA column = {};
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

void CGuide::AddFavourite(CString title, BOOL save)
{
    favourites.Add(title);
    if (save)
        SaveSettings();
}

void CGuide::RemoveFavourite(int index)
{
    if (index < 0 || index >= favourites.GetSize())
        return;
    favourites.RemoveAt(index);
    MarkFavourites();
    SaveSettings();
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

CString CGuide::GetBaseUrl() const
{
    return "http://" + server + "/" + urlPath;
}

void CGuide::BeginDownloadDisplay(LPCSTR statusText)
{
    if (progressCtrl)
        progressCtrl->SetWindowText("");
    statusShowsClock = false;
    if (statusCtrl)
        statusCtrl->SetWindowText(statusText);
}

void CGuide::EndDownloadDisplay()
{
    if (progressCtrl)
        progressCtrl->SetWindowText(" ");
    statusShowsClock = true;
    if (progressCtrl)
        progressCtrl->SendMessage(PBM_SETPOS, 0);
}
