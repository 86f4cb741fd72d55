/*
 * Moves the guide's settings through three stages: ReadFromGuide copies them into value members,
 * UpdateData moves those members to and from the controls, and WriteToGuide puts them back. The
 * server address is the exception: OnInitDialog puts it straight into its edit box, and serverText
 * picks it up at the next UpdateData(TRUE). The channel list holds no rows of its own but asks for
 * each cell by message, so it shows guide->channels as it stands. Button clicks arrive in
 * OnCommand, and handlers that need current values call UpdateData(TRUE) first.
 */
#include "settings/SettingsDlg.h"

#include <cstdlib>

#include <mmsystem.h>

#include "controls/Dpi.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "framework/ParseUrl.h"
#include "guide/Guide.h"
#include "reminders/OsdWnd.h"
#include "reminders/PositionDlg.h"
#include "res/resource.h"

namespace {

// The controls that only matter for the on-screen display.
const int kOsdControls[] = {IDC_OSD_GROUP,  IDC_OSD_SECONDS_LABEL, IDC_OSD_SECONDS,
                            IDC_TEST_OSD,   IDC_OSD_FONT,          IDC_OSD_POSITION};

// The combo boxes exchange strings, so numbers travel as text here and come back through atoi.
CString FormatInt(int value)
{
    CString text;
    text.Format("%d", value);
    return text;
}

// A LOGFONT has no colour, so the colour is copied separately. UpdateFont comes after logFont is
// set, since it has to work from the new description.
void CopyFont(CColourFont& to, const CColourFont& from)
{
    to.logFont = from.logFont;
    to.UpdateFont();
    to.SetColor(from.GetColor());
}

}

// guide may be null for showing the dialog, and the handlers that use it check for that.
// ReadFromGuide and WriteToGuide do not check and need a guide.
CSettingsDlg::CSettingsDlg(CGuide* guide, CWnd* parent)
    : CDialog(IDD_SETTINGS, parent),
      methodChoice(-1),
      soundOn(0),
      updateCheck(0),
      guide(guide),
      testOsd(nullptr),
      playSound(&PlaySoundA)
{
}

// A test display stays up after the dialog closes, until this object goes or another test replaces
// it.
CSettingsDlg::~CSettingsDlg()
{
    delete testOsd;
}

BOOL CSettingsDlg::SplitServerAddress(const CString& address, CString& server, CString& urlPath)
{
    DWORD service = 0;
    CString host, object;
    INTERNET_PORT port = 0;
    if (!AfxParseURL(address, service, host, object, port) || service != AFX_INET_SERVICE_HTTP)
        return FALSE;
    // Narrows [first, end) past the slashes at both ends: "/xmltv/" starts as 0 and 7, becomes 1
    // and 6, and Mid(1, 5) gives "xmltv". For "/" alone both end at 1 and the path is empty.
    // Slashes inside the path stay.
    int first = 0, end = object.GetLength();
    while (first < end && object[first] == '/')
        ++first;
    while (end > first && object[end - 1] == '/')
        --end;
    // The results are written only after every check has passed, so callers may pass the guide's
    // own fields directly.
    server = host;
    urlPath = object.Mid(first, end - first);
    return TRUE;
}

void CSettingsDlg::ReadFromGuide()
{
    daysText = FormatInt(guide->days);
    remindMinutesText = FormatInt(guide->remindMinutes);
    osdSecondsText = FormatInt(guide->osdTime);
    CopyFont(font, guide->osdFont);
    osdX = guide->osdX;
    osdY = guide->osdY;
    osdJustify = guide->osdJustify;
    methodChoice = guide->remindMethod;
    dateFormatText = guide->dateFormat;
    updateCheck = guide->checkUpdates;
    // The guide has no separate sound flag: an empty wavFile means no sound.
    soundOn = guide->wavFile.IsEmpty() ? 0 : 1;
    wavPath = guide->wavFile;
}

void CSettingsDlg::WriteToGuide()
{
    // A refused address stops only the address; the settings below are still stored. GetBaseUrl in
    // the message therefore still gives the old address.
    if (!SplitServerAddress(serverText, guide->server, guide->urlPath)) {
        CString text;
        text.Format("Serveradressen \"%s\" är ingen fullständig http-adress (som http://server/xmltv), "
                    "så den sparades inte. Tablåerna hämtas som förut från %s.",
                    serverText.c_str(), guide->GetBaseUrl().c_str());
        // The dialog's own window is gone once DoModal has returned, so the parent owns the
        // message box.
        AppMessageBox(m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr, text, "Inställningar", MB_OK | MB_ICONEXCLAMATION);
    }
    // atoi gives 0 for text that is no number, so an empty box becomes 1 day; 9 becomes 5. The
    // minutes and seconds below are stored without limits.
    int days = atoi(daysText);
    guide->days = days < 1 ? 1 : days > 5 ? 5 : days;
    guide->remindMinutes = atoi(remindMinutesText);
    guide->osdTime = atoi(osdSecondsText);
    CopyFont(guide->osdFont, font);
    guide->osdJustify = osdJustify;
    guide->osdX = osdX;
    guide->osdY = osdY;
    guide->remindMethod = methodChoice;
    guide->checkUpdates = updateCheck;
    // Turning the sound off also drops the path, so the next ReadFromGuide finds neither.
    guide->wavFile = soundOn ? wavPath : CString();
    guide->dateFormat = dateFormatText;
}

// One list serves both directions: UpdateData(TRUE) reads the controls into the members,
// UpdateData(FALSE) fills the controls. A new setting needs its line here as well as in
// ReadFromGuide and WriteToGuide.
void CSettingsDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDC_OSD_GROUP, osdGroup);
    DDX_Control(pDX, IDC_OSD_SECONDS_LABEL, osdSecondsLabel);
    DDX_Control(pDX, IDC_OSD_SECONDS, osdSecondsCombo);
    DDX_Control(pDX, IDC_BROWSE_WAV, browseButton);
    DDX_Control(pDX, IDC_WAV_PATH, wavEdit);
    DDX_Control(pDX, IDC_TEST_OSD, testOsdButton);
    DDX_Control(pDX, IDC_OSD_FONT, fontButton);
    DDX_Control(pDX, IDC_OSD_POSITION, positionButton);
    DDX_Control(pDX, IDC_SERVER, serverEdit);
    DDX_Control(pDX, IDC_CHANNEL_PROGRESS, progress);
    DDX_Control(pDX, IDC_CHANNEL_LIST, channelList);
    DDX_Text(pDX, IDC_SERVER, serverText);
    DDX_CBString(pDX, IDC_DAYS, daysText);
    DDX_CBString(pDX, IDC_REMIND_MINUTES, remindMinutesText);
    // Names the first radio button of the group; methodChoice is the index within it, so the order
    // of the buttons in the dialog template matters.
    DDX_Radio(pDX, IDC_METHOD_POPUP, methodChoice);
    DDX_Check(pDX, IDC_SOUND, soundOn);
    DDX_Text(pDX, IDC_WAV_PATH, wavPath);
    DDX_CBString(pDX, IDC_OSD_SECONDS, osdSecondsText);
    DDX_Text(pDX, IDC_DATE_FORMAT, dateFormatText);
    DDX_Check(pDX, IDC_CHECK_UPDATES, updateCheck);
}

BOOL CSettingsDlg::OnInitDialog()
{
    // Must come first: the control members used below have no windows until the base class has run
    // the data exchange.
    CDialog::OnInitDialog();
    progress.SendMessage(PBM_SETSTEP, 1);
    // No percentage while nothing is being fetched.
    progress.SetWindowText(" ");

    // The first value is a mask, so only the full-row style changes and the others stay.
    channelList.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    channelList.SetEmptyText("Ingen kanaler hittades.");
    LVCOLUMNA column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    column.cx = ScaleForDpi(138);
    column.pszText = const_cast<char*>("Kanal");
    channelList.SendMessage(LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    // Only the number of rows is given; the contents are fetched later through
    // UWM_LIST_GETCELLINFO.
    channelList.SetItemCountEx(guide ? guide->channels.GetSize() : 0, 0);

    if (guide)
        serverEdit.SetWindowText(guide->GetBaseUrl());

    // No choice (-1) is treated as popup here, which leaves the display controls disabled.
    if (methodChoice == 1)
        OnOsdChosen();
    else
        OnPopupChosen();
    if (!g_pSetLayeredWindowAttributes) {
        // No layered windows, so no on-screen display at all.
        EnableOsdControls(false);
        ::EnableWindow(GetDlgItem(IDC_METHOD_OSD), FALSE);
    }
    // Sets the sound controls from the check box. Its UpdateData(TRUE) also reads the address set
    // above into serverText, so it has to follow that step.
    OnSoundToggled();
    return TRUE;
}

LRESULT CSettingsDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // wParam is the window of the list that asks and lParam points to the record to fill in.
    case UWM_LIST_GETCELLINFO:
        if (reinterpret_cast<HWND>(wParam) == channelList.m_hWnd && lParam)
            OnChannelCell(*reinterpret_cast<CListCell*>(lParam));
        return 0;
    case UWM_LIST_CELLCLICK:
        if (reinterpret_cast<HWND>(wParam) == channelList.m_hWnd && lParam)
            OnChannelClick(*reinterpret_cast<const CListCellHit*>(lParam));
        return 0;
    case WM_DPICHANGED:
        // Moved to a screen of another DPI: the size the system suggests.
        if (lParam) {
            const RECT& r = *reinterpret_cast<const RECT*>(lParam);
            ::SetWindowPos(m_hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        // Without a suggested rectangle the message goes on to the base class.
        break;
    // Windows sends this to top-level windows only, so the children that need it get it by hand.
    case WM_SYSCOLORCHANGE:
        // The list and the progress bar follow the system colours themselves.
        progress.SetBackColour(GetSysColor(COLOR_BTNFACE));
        for (HWND child : {channelList.m_hWnd, progress.m_hWnd})
            if (child)
                ::SendMessageA(child, message, wParam, lParam);
        Invalidate(TRUE);
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CSettingsDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // BN_CLICKED is 0, which menu commands carry too, so ids not listed here, such as OK and
    // Cancel, must reach the base class.
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_UPDATE_CHANNELS:
            OnUpdateChannelList();
            return TRUE;
        case IDC_OSD_POSITION:
            OnPosition();
            return TRUE;
        case IDC_OSD_FONT:
            OnChooseFont();
            return TRUE;
        case IDC_TEST_OSD:
            OnTestOsd();
            return TRUE;
        case IDC_METHOD_POPUP:
            OnPopupChosen();
            return TRUE;
        case IDC_METHOD_OSD:
            OnOsdChosen();
            return TRUE;
        case IDC_SOUND:
            OnSoundToggled();
            return TRUE;
        case IDC_BROWSE_WAV:
            OnBrowseWav();
            return TRUE;
        case IDC_DATE_FORMAT_HELP:
            OnDateFormatHelp();
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CSettingsDlg::OnChannelCell(CListCell& cell)
{
    if (guide)
        guide->GetChannelCellInfo(cell, cell.row);
}

void CSettingsDlg::OnChannelClick(const CListCellHit& hit)
{
    // A click on the name only selects the row.
    if (!guide || !hit.onCheckbox || hit.row < 0 || hit.row >= guide->channels.GetSize())
        return;
    CChannel& channel = guide->channels[hit.row];
    channel.on = !channel.on;
    // Redraws just the ticked cell, not the whole list.
    channelList.RedrawCells(hit.row, hit.row, hit.column, 1, FALSE);
    // A tick acts on the guide at once, so it is saved at once: "Avbryt"
    // does not take it back.
    guide->SaveSettings();
}

void CSettingsDlg::OnUpdateChannelList()
{
    // A download dispatches messages: a second click, or one while the guide
    // is loading listings of its own, must not start another update.
    if (!guide || guide->IsListingsBusy()) {
        MessageBeep(MB_OK);
        return;
    }
    CString address = serverEdit.GetWindowText();
    // On success this writes the new address straight into the guide, because the fetch below uses
    // it. Cancelling the dialog afterwards does not restore the old one.
    if (!SplitServerAddress(address, guide->server, guide->urlPath)) {
        CString text;
        text.Format("Serveradressen \"%s\" är ingen fullständig http-adress (som http://server/xmltv). "
                    "Kanallistan hämtades inte.",
                    address.c_str());
        AppMessageBox(m_hWnd, text, "Inställningar", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    HWND button = GetDlgItem(IDC_UPDATE_CHANNELS);
    ::EnableWindow(button, FALSE);

    // The address is kept even if the list cannot be had.
    guide->SaveSettings();
    // The guide carries the choices over onto the new list itself, before
    // any rebuild that was asked for meanwhile runs.
    if (guide->FetchChannelList(&progress, m_hWnd))
        guide->SaveSettings();
    // Done whether or not the fetch succeeded, so the row count always matches the guide's
    // channels. The repaint is needed because a new list of the same length can hold other names.
    channelList.SetItemCountEx(guide->channels.GetSize(), 0);
    channelList.Invalidate();

    ::EnableWindow(button, TRUE);
}

void CSettingsDlg::OnPosition()
{
    // The position dialog works on copies, which are taken back only on OK; even then they reach
    // the guide only through WriteToGuide.
    CPositionDlg dialog(&font, this);
    dialog.xPos = osdX;
    dialog.yPos = osdY;
    dialog.justify = osdJustify;
    if (dialog.DoModal() == IDOK) {
        osdJustify = dialog.justify;
        osdX = dialog.xPos;
        osdY = dialog.yPos;
    }
}

void CSettingsDlg::OnChooseFont()
{
    // Works on the dialog's own font, so the guide's osdFont is untouched until WriteToGuide.
    font.ChooseFont(nullptr, nullptr, nullptr);
}

void CSettingsDlg::OnTestOsd()
{
    CString text = CPositionDlg::SampleText();
    // Only one test display exists at a time. The pointer is cleared at once so that the
    // destructor cannot delete the same window twice.
    delete testOsd;
    testOsd = nullptr;
    // Fetches the seconds, the sound choice and the path as they stand in the controls. Font and
    // position have no controls to read and are already current in the members.
    UpdateData(TRUE);
    testOsd = new COsdWnd(nullptr, nullptr);
    testOsd->Create(IDD_OSD, nullptr);
    // On the screen of the main window, as a reminder would be.
    testOsd->monitorWindow = m_pParentWnd && m_pParentWnd->m_hWnd ? m_pParentWnd->m_hWnd : m_hWnd;
    testOsd->Show(text, &font, atoi(osdSecondsText), FALSE);
    testOsd->SetPosition(osdX, osdY, osdJustify, 0, 0);
    // With the sound a reminder would make, from the file chosen now.
    if (soundOn && !wavPath.IsEmpty() && playSound)
        playSound(wavPath, nullptr, SND_ASYNC | SND_FILENAME | SND_NODEFAULT);
}

void CSettingsDlg::EnableOsdControls(bool enable)
{
    // The layered-window check sits here so that choosing the display method cannot enable these
    // controls on a system without it.
    const BOOL on = enable && g_pSetLayeredWindowAttributes ? TRUE : FALSE;
    for (int id : kOsdControls)
        ::EnableWindow(GetDlgItem(id), on);
}

void CSettingsDlg::OnPopupChosen()
{
    EnableOsdControls(false);
}

void CSettingsDlg::OnOsdChosen()
{
    EnableOsdControls(true);
}

void CSettingsDlg::OnSoundToggled()
{
    // soundOn is only a copy of the check box and has to be refreshed before it decides anything.
    UpdateData(TRUE);
    ::EnableWindow(browseButton, soundOn ? TRUE : FALSE);
    ::EnableWindow(wavEdit, soundOn ? TRUE : FALSE);
}

BOOL CSettingsDlg::RunOpenFileDialog(OPENFILENAMEA& request)
{
    return GetOpenFileNameA(&request);
}

void CSettingsDlg::OnBrowseWav()
{
    // Must start empty, since the open dialog takes the buffer's contents as the initial file
    // name.
    char file[260] = "";
    char folder[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof folder, folder);
    OPENFILENAMEA request = {};
    request.lStructSize = sizeof request;
    request.hwndOwner = m_hWnd;
    // Pairs of label and pattern, ended by two nulls; the literal's own terminator supplies the
    // second.
    request.lpstrFilter = "Ljudfil (*.wav)\0*.wav\0";
    request.lpstrFile = file;
    request.nMaxFile = sizeof file;
    request.lpstrInitialDir = folder;
    request.lpstrDefExt = "wav";
    request.Flags = OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    // Only the edit box changes here; wavPath follows at the next UpdateData(TRUE). Cancelling
    // leaves the old path.
    if (RunOpenFileDialog(request))
        wavEdit.SetWindowText(file);
}

void CSettingsDlg::OnDateFormatHelp()
{
    // Calling an empty std::function throws, so without a supplied handler the button does
    // nothing.
    if (showDateFormatHelp)
        showDateFormatHelp();
}
