/*
 * Turns the words and check boxes of a modeless dialog into a list of hits and runs programme
 * commands on them. Typing, box clicks, Enter, the minute timer and Open lead to RunSearch, which
 * copies the controls into members, refills results and sets the list's item count. The list
 * fetches its cells by message, so results and that count must change together. Row numbers hold
 * only until the next search; a hit is found again by start, channel and title. A message hook at
 * the end supplies the keyboard handling.
 */
#include "app/SearchDlg.h"

#include <algorithm>

#include "app/GuideDlg.h"
#include "app/ProgrammeCommands.h"
#include "controls/Dpi.h"
#include "controls/ListCell.h"
#include "framework/CmdUI.h"
#include "framework/Globals.h"
#include "framework/Menu.h"
#include "guide/Guide.h"
#include "listings/CacheName.h"
#include "res/resource.h"

namespace {

// Works as a one-shot: each change of the text sets it anew, which restarts the pause, and
// RunSearch kills it.
const UINT_PTR kTypingTimer = 1;
// Ended programmes leave the results, and changed files are read again, once a minute.
const UINT_PTR kRefreshTimer = 2;
const UINT kRefreshEvery = 60 * 1000;

const char* const kHeaders[4] = {"Datum", "Tid", "Kanal", "Program"};

// Start, channel and title identify a programme. The stop time is left out, so a programme whose
// end has moved still matches, while one whose start has moved does not.
bool SameProgramme(const CSearchHit& hit, const CProgramme& p)
{
    return hit.start == p.start && hit.channelId == p.channelId && hit.title == p.title;
}

bool SameHit(const CSearchHit& a, const CSearchHit& b)
{
    return a.start == b.start && a.channelId == b.channelId && a.title == b.title;
}

}  // namespace

// Creates no window yet; m_hWnd stays null until the first Open.
CSearchDlg::CSearchDlg(CGuideDlg& owner) : CResizableDialog(IDD_SEARCH, &owner), owner_(owner) {}

CSearchDlg::~CSearchDlg()
{
    // The window goes while the control members and results still exist, since members are
    // destroyed only after this body.
    if (m_hWnd)
        DestroyWindow();
}

// Read from the owner at each call rather than stored, and it can be null, so callers test it
// first.
CGuide* CSearchDlg::Guide() const
{
    return owner_.guide;
}

void CSearchDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDC_SEARCH_TEXT, textEdit);
    DDX_Control(pDX, IDC_SEARCH_TITLE, titleCheck);
    DDX_Control(pDX, IDC_SEARCH_DESC, descCheck);
    DDX_Control(pDX, IDC_SEARCH_CATEGORY, categoryCheck);
    DDX_Control(pDX, IDC_SEARCH_CHOSEN, chosenCheck);
    DDX_Control(pDX, IDC_SEARCH_RESULTS, resultList);
    DDX_Control(pDX, IDC_SEARCH_COUNT, countText);
}

BOOL CSearchDlg::OnInitDialog()
{
    CResizableDialog::OnInitDialog();
    AddAnchor(IDC_SEARCH_TEXT, ANCHOR_TOP_LEFT, ANCHOR_TOP_RIGHT);
    AddAnchor(IDC_SEARCH_RESULTS, ANCHOR_TOP_LEFT, ANCHOR_BOTTOM_RIGHT);
    AddAnchor(IDC_SEARCH_COUNT, ANCHOR_BOTTOM_LEFT, ANCHOR_BOTTOM_RIGHT);

    const DWORD styles = LVS_EX_FULLROWSELECT;
    resultList.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, styles, styles);
    for (int i = 0; i < 4; ++i) {
        // The columns go in with width 0; SizeColumns sets the widths once all four exist.
        LVCOLUMNA column = {};
        column.mask = LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM | LVCF_FMT;
        column.pszText = const_cast<char*>(kHeaders[i]);
        column.iSubItem = i;
        column.fmt = i == 3 ? LVCFMT_LEFT : LVCFMT_CENTER;
        resultList.SendMessage(LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
    // The first column takes its format only once it is in.
    LVCOLUMNA first = {};
    first.mask = LVCF_FMT;
    first.fmt = LVCFMT_CENTER;
    resultList.SendMessage(LVM_SETCOLUMNA, 0, reinterpret_cast<LPARAM>(&first));
    // Type-ahead finds a title.
    resultList.searchColumn = 3;
    // Enter and a double click on a result toggle its reminder.
    resultList.activateOnReturn = true;
    SizeColumns();

    // The members fill the controls here, and RunSearch later reads the controls back into the
    // members. At first only the title box is ticked.
    textEdit.SetWindowText(text_);
    titleCheck.SetCheck(fields_[0] ? BST_CHECKED : BST_UNCHECKED);
    descCheck.SetCheck(fields_[1] ? BST_CHECKED : BST_UNCHECKED);
    categoryCheck.SetCheck(fields_[2] ? BST_CHECKED : BST_UNCHECKED);
    chosenCheck.SetCheck(onlyChosen_ ? BST_CHECKED : BST_UNCHECKED);
    ShowCount();
    return TRUE;
}

void CSearchDlg::Open(const CString* text)
{
    if (!m_hWnd) {
        if (!Create(IDD_SEARCH, &owner_))
            return;
        // Beside the main window's top left rather than over its list.
        RECT main;
        ::GetWindowRect(owner_.m_hWnd, &main);
        ::SetWindowPos(m_hWnd, nullptr, main.left + 40, main.top + 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (text) {
        // A search for this text in titles, whatever was asked before.
        titleCheck.SetCheck(BST_CHECKED);
        // The box for chosen channels keeps its state, so it still narrows this search.
        descCheck.SetCheck(BST_UNCHECKED);
        categoryCheck.SetCheck(BST_UNCHECKED);
        textEdit.SetWindowText(*text);  // EN_CHANGE starts the pause; the search runs now
        RunSearch();
    } else if (!::IsWindowVisible(m_hWnd)) {
        // Files may have changed while the window was away.
        RunSearch();
    }
    // SW_SHOW alone would leave a minimised window minimised.
    if (::IsIconic(m_hWnd))
        ShowWindow(SW_RESTORE);
    ShowWindow(SW_SHOW);
    ::SetForegroundWindow(m_hWnd);
    ::SetActiveWindow(m_hWnd);
    ::SetFocus(textEdit.m_hWnd);
    // With the whole text selected, typing replaces the old search.
    textEdit.SendMessage(EM_SETSEL, 0, -1);
    ::SetTimer(m_hWnd, kRefreshTimer, kRefreshEvery, nullptr);
}

// Packs the three boxes into one mask: title and category ticked give SF_TITLE | SF_CATEGORY, and
// no box ticked gives 0.
int CSearchDlg::Fields() const
{
    int fields = 0;
    if (fields_[0])
        fields |= SF_TITLE;
    if (fields_[1])
        fields |= SF_DESC;
    if (fields_[2])
        fields |= SF_CATEGORY;
    return fields;
}

void CSearchDlg::RunSearch()
{
    ::KillTimer(m_hWnd, kTypingTimer);
    CGuide* guide = Guide();
    if (!m_hWnd || !guide)
        return;
    text_ = textEdit.GetWindowText();
    fields_[0] = titleCheck.GetCheck() == BST_CHECKED;
    fields_[1] = descCheck.GetCheck() == BST_CHECKED;
    fields_[2] = categoryCheck.GetCheck() == BST_CHECKED;
    onlyChosen_ = chosenCheck.GetCheck() == BST_CHECKED;

    // With the box unticked every channel of the guide is searched, otherwise only those that are
    // on.
    std::vector<CString> channels;
    for (const CChannel& channel : guide->channels)
        if (channel.on || !onlyChosen_)
            channels.push_back(channel.id);
    const CString cache = CacheFolder(g_programFolder);

    // The selected programme stays selected where it is found again.
    const int selected = SelectedRow();
    // A copy, because the assignment to results below replaces the element that the row number
    // refers to.
    CSearchHit kept;
    if (selected >= 0)
        kept = results[static_cast<size_t>(selected)];
    results = search_.Search(cache, channels, text_, Fields(), g_now);

    // If the selected hit was row 5 and two hits above it have gone, this finds it at row 3. If it
    // is gone itself, select stays -1 and nothing is selected.
    int select = -1;
    if (selected >= 0)
        for (size_t i = 0; i < results.size() && select < 0; ++i)
            if (SameHit(results[i], kept))
                select = static_cast<int>(i);
    resultList.SetItemCountEx(static_cast<int>(results.size()));
    // An owner-data list remembers its selection by row number, which after a search may mean
    // another programme. State 0 on item -1 clears every row before the found one is selected.
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    resultList.SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    if (select >= 0) {
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        resultList.SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(select), reinterpret_cast<LPARAM>(&item));
        resultList.SendMessage(LVM_SETSELECTIONMARK, 0, select);
        resultList.SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(select), FALSE);
    }
    resultList.Invalidate(TRUE);
    ShowCount();
}

// The query itself decides whether the text counts as empty, so the prompt to type appears
// whenever there is nothing to search for. With no results the count is blank and the list's own
// text explains why.
void CSearchDlg::ShowCount()
{
    const bool empty = CSearchQuery(text_).IsEmpty();
    resultList.SetEmptyText(empty ? "Skriv ett eller flera ord." : "Inga program hittades.");
    CString count;
    if (results.size() == 1)
        count = "1 program";
    else if (!results.empty())
        count.Format("%d program", static_cast<int>(results.size()));
    countText.SetWindowText(count);
}

// Shares are 64ths of the client width, and the title column takes the rest, rounding included. A
// width of 640 gives 120, 140, 140 and 240. In a very narrow window the last column keeps at least
// 20 scaled pixels.
void CSearchDlg::SizeColumns()
{
    RECT client;
    resultList.GetClientRect(&client);
    const int width = client.right - client.left;
    static const int shares[3] = {12, 14, 14};
    int used = 0;
    for (int i = 0; i < 3; ++i) {
        const int w = width * shares[i] / 64;
        resultList.SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i), MAKELPARAM(w, 0));
        used += w;
    }
    resultList.SendMessage(LVM_SETCOLUMNWIDTH, 3, MAKELPARAM(std::max(width - used, ScaleForDpi(20)), 0));
}

void CSearchDlg::OnSize(UINT type, int cx, int cy)
{
    CResizableDialog::OnSize(type, cx, cy);
    // WM_SIZE can arrive before DoDataExchange has attached the list.
    if (resultList.m_hWnd)
        SizeColumns();
}

int CSearchDlg::SelectedRow() const
{
    if (!resultList.m_hWnd)
        return -1;
    const int row = static_cast<int>(
        resultList.SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    // Callers index results with this number, so a row beyond its end counts as no selection.
    return row >= 0 && row < static_cast<int>(results.size()) ? row : -1;
}

// The index in guide->programmes is used as the main list's row number, so that list must show the
// programmes in the same order.
int CSearchDlg::MainListRow(const CSearchHit& hit) const
{
    CGuide* guide = Guide();
    if (!guide)
        return -1;
    for (int i = 0; i < guide->programmes.GetSize(); ++i)
        if (SameProgramme(hit, guide->programmes[i]))
            return i;
    return -1;
}

LRESULT CSearchDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        // While the listings are busy nothing is killed, so the typing timer fires again every 250
        // ms until a search can run.
        if (wParam == kTypingTimer || wParam == kRefreshTimer) {
            // A search reads files; not while a download fills the guide's.
            if (Guide() && !Guide()->IsListingsBusy())
                RunSearch();
            return 0;
        }
        break;
    case UWM_LIST_GETCELLINFO: {
        auto* cell = reinterpret_cast<CListCell*>(lParam);
        // A row outside results leaves the cell as it came.
        if (cell && Guide() && cell->row >= 0 && cell->row < static_cast<int>(results.size()))
            GetSearchCellInfo(*Guide(), results[static_cast<size_t>(cell->row)], *cell, cell->row, cell->column);
        return 0;
    }
    case UWM_LIST_ROWACTIVATE: {
        const auto* hit = reinterpret_cast<const CListCellHit*>(lParam);
        if (hit && reinterpret_cast<HWND>(wParam) == resultList.m_hWnd && hit->row >= 0 &&
            hit->row < static_cast<int>(results.size()))
            ToggleReminder(hit->row);
        return 0;
    }
    case WM_CONTEXTMENU:
        // A right click, Shift+F10 or the menu key: the list gives the point
        // of the row (the selected one from the keyboard).
        if (reinterpret_cast<HWND>(wParam) == resultList.m_hWnd) {
            // Screen coordinates are negative on a monitor left of or above the primary one. The
            // cast to short keeps the sign: a low word of 65526 becomes -10.
            POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            OnContextMenu(at);
            return 0;
        }
        break;
    }
    return CResizableDialog::WindowProc(message, wParam, lParam);
}

BOOL CSearchDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // Only notifications from controls carry a window handle in lParam; menu commands have 0 there
    // and go to the base class.
    if (lParam != 0) {
        if (id == IDC_SEARCH_TEXT && code == EN_CHANGE) {
            ::SetTimer(m_hWnd, kTypingTimer, kTypingPause, nullptr);
            return TRUE;
        }
        // Only a user's click sends BN_CLICKED. SetCheck does not, so Open can change several
        // boxes and still search once.
        if ((id == IDC_SEARCH_TITLE || id == IDC_SEARCH_DESC || id == IDC_SEARCH_CATEGORY ||
             id == IDC_SEARCH_CHOSEN) &&
            code == BN_CLICKED) {
            RunSearch();
            return TRUE;
        }
    }
    return CResizableDialog::OnCommand(wParam, lParam);
}

void CSearchDlg::OnOK()
{
    // Enter in the text field searches at once (the result list takes its
    // own Enter). The window stays.
    RunSearch();
}

void CSearchDlg::OnCancel()
{
    ::KillTimer(m_hWnd, kRefreshTimer);
    // The window is hidden, not destroyed, so the next Open finds m_hWnd set and skips creation.
    ShowWindow(SW_HIDE);
    // A main window that is itself hidden is left alone.
    if (owner_.m_hWnd && ::IsWindowVisible(owner_.m_hWnd))
        ::SetActiveWindow(owner_.m_hWnd);
}

void CSearchDlg::OnContextMenu(POINT at)
{
    LVHITTESTINFO hit = {};
    hit.pt = at;
    ::ScreenToClient(resultList.m_hWnd, &hit.pt);
    int row = resultList.SubItemHitTest(&hit);
    // The hit test can name a row for a point beside its item; such a point opens no menu.
    if (row >= 0 && !(hit.flags & LVHT_ONITEM))
        row = -1;
    if (row < 0 || row >= static_cast<int>(results.size()))
        return;
    CMenu menu;
    if (!menu.LoadMenu(IDR_SEARCHMENU))
        return;
    HMENU popup = menu.GetSubMenu(0);
    if (!popup)
        return;
    // Must be set before UpdateMenu, which asks OnUpdateCommandUI about each item; that method
    // finds its programme through menuRow_ and returns FALSE while it is -1.
    menuRow_ = row;
    CCmdUI::UpdateMenu(popup, this);
    // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND, and 0 when
    // the menu is dismissed.
    const UINT command = static_cast<UINT>(
        ::TrackPopupMenu(popup, TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, 0, m_hWnd, nullptr));
    // The results may have changed while the menu was up: the command acts
    // on the programme it was opened for, wherever it is now.
    const CSearchHit target = results[static_cast<size_t>(row)];
    menuRow_ = -1;
    if (!command)
        return;
    int now = -1;
    for (size_t i = 0; i < results.size() && now < 0; ++i)
        if (SameHit(results[i], target))
            now = static_cast<int>(i);
    if (now >= 0)
        RunCommand(command, now);
}

// A result as the guide's rule for a programme's menu takes it.
static CProgramme ProgrammeOf(const CSearchHit& hit)
{
    // Only these four fields are filled in, so whatever the guide decides about a result has to
    // rest on them.
    CProgramme p;
    p.start = hit.start;
    p.stop = hit.stop;
    p.channelId = hit.channelId;
    p.title = hit.title;
    return p;
}

BOOL CSearchDlg::OnUpdateCommandUI(CCmdUI* cmdUI)
{
    CGuide* guide = Guide();
    const int row = menuRow_;
    if (!guide || row < 0 || row >= static_cast<int>(results.size()))
        return FALSE;
    const CSearchHit& hit = results[static_cast<size_t>(row)];
    // Results come from the cached files and may be missing from the main list; the item is then
    // greyed.
    if (cmdUI->m_nID == ID_SHOW_IN_LIST) {
        cmdUI->Enable(MainListRow(hit) >= 0);
        return TRUE;
    }
    return UpdateProgrammeCommand(cmdUI, guide->GetProgrammeActions(ProgrammeOf(hit)));
}

BOOL CSearchDlg::RunCommand(UINT id, int row)
{
    CGuide* guide = Guide();
    if (!guide || row < 0 || row >= static_cast<int>(results.size()))
        return FALSE;
    // The guide keeps to what the menu offers, and marks the main list's rows.
    if (id == ID_SHOW_IN_LIST) {
        ShowInList(row);
        return TRUE;
    }
    if (!RunProgrammeCommand(*guide, id, ProgrammeOf(results[static_cast<size_t>(row)])))
        return FALSE;
    // Every row and result with the title may have changed its colour.
    owner_.listCtrl.Invalidate(FALSE);
    resultList.Invalidate(FALSE);
    return TRUE;
}

void CSearchDlg::ToggleReminder(int row)
{
    CGuide* guide = Guide();
    if (!guide || row < 0 || row >= static_cast<int>(results.size()))
        return;
    // The flag is true only when the guide offers removal. In every other case the add command is
    // sent, also where adding is not offered, and the guide then has to ignore it.
    const bool reminded = guide->GetProgrammeActions(ProgrammeOf(results[static_cast<size_t>(row)])).removeReminder;
    RunCommand(reminded ? ID_REMOVE_REMINDER : ID_ADD_REMINDER, row);
}

// The row must be valid; RunCommand has checked it. The beep covers a programme that is not in the
// main list when the command runs.
void CSearchDlg::ShowInList(int row)
{
    const int at = MainListRow(results[static_cast<size_t>(row)]);
    if (at < 0) {
        MessageBeep(MB_OK);
        return;
    }
    CGuideListCtrl& list = owner_.listCtrl;
    // As in RunSearch, every row is cleared first, so that the programme found ends up as the only
    // one selected.
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    list.SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    list.SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item));
    list.SendMessage(LVM_SETSELECTIONMARK, 0, at);
    list.SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(at), FALSE);
    // The main window comes forward, also out of the tray, with the row in focus.
    if (!::IsWindowVisible(owner_.m_hWnd) || ::IsIconic(owner_.m_hWnd)) {
        // SW_RESTORE would also shrink a maximised window to its normal size, so a window that is
        // already visible and not minimised skips both calls.
        owner_.ShowWindow(SW_SHOW);
        owner_.ShowWindow(SW_RESTORE);
    }
    ::SetForegroundWindow(owner_.m_hWnd);
    ::SetActiveWindow(owner_.m_hWnd);
    ::SetFocus(list.m_hWnd);
}

namespace {

// One hook and one owner serve the whole program; the hook procedure gets no context of its own
// and finds both windows through these.
HHOOK g_keysHook = nullptr;
CGuideDlg* g_keysOwner = nullptr;

LRESULT CALLBACK SearchKeysHook(int code, WPARAM wParam, LPARAM lParam)
{
    // The hook also sees messages that are merely peeked at and stay in the queue. Acting only on
    // PM_REMOVE keeps one key press from being handled twice.
    if (code == HC_ACTION && wParam == PM_REMOVE && g_keysOwner) {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        if (msg->hwnd && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
            // GA_ROOT climbs parents but not owners: a key in the search text field yields the
            // search window, while another dialog is its own root and keeps its Ctrl+F.
            const HWND root = ::GetAncestor(msg->hwnd, GA_ROOT);
            const HWND main = g_keysOwner->m_hWnd;
            const HWND search = g_keysOwner->searchDlg ? g_keysOwner->searchDlg->m_hWnd : nullptr;
            // Alt must be up because AltGr reports itself as Ctrl plus Alt, and AltGr+F is not
            // this shortcut.
            if (msg->message == WM_KEYDOWN && msg->wParam == 'F' && ::GetKeyState(VK_CONTROL) < 0 &&
                ::GetKeyState(VK_MENU) >= 0 && root && (root == main || root == search)) {
                ::PostMessageA(main, WM_COMMAND, MAKEWPARAM(ID_SEARCH, 0), 0);
                // The loop that fetched the message still dispatches it after the hook; as WM_NULL
                // it does nothing there.
                msg->message = WM_NULL;
            } else if (search && root == search && ::IsDialogMessageA(search, msg)) {
                // IsDialogMessage has already translated and dispatched the key, so leaving it
                // intact would deliver it a second time.
                msg->message = WM_NULL;
            }
        }
    }
    return ::CallNextHookEx(g_keysHook, code, wParam, lParam);
}

}  // namespace

// Must run on the thread whose message loop serves the windows, as the hook covers the calling
// thread only. A further call changes the owner but adds no second hook.
void InstallSearchKeys(CGuideDlg* owner)
{
    g_keysOwner = owner;
    if (!g_keysHook)
        g_keysHook = ::SetWindowsHookExA(WH_GETMESSAGE, &SearchKeysHook, nullptr, ::GetCurrentThreadId());
}

void RemoveSearchKeys(CGuideDlg* owner)
{
    // After another window has taken over, the earlier owner's call leaves the hook in place for
    // it.
    if (owner != g_keysOwner)
        return;
    if (g_keysHook)
        ::UnhookWindowsHookEx(g_keysHook);
    g_keysHook = nullptr;
    g_keysOwner = nullptr;
}
