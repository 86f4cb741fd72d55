// CGuideDlg: the main window. It owns the guide document, which it creates
// once its controls exist and deletes in its destructor, drives everything
// from a one-second timer, answers the list's cell requests, and hides into
// the notification area when minimised.
#pragma once

#include "controls/GuideListCtrl.h"
#include "controls/HtmlLabel.h"
#include "controls/TextProgressCtrl.h"
#include "framework/CmdUI.h"
#include "framework/Menu.h"
#include "framework/ResizableDialog.h"
#include "framework/Static.h"
#include "framework/Time.h"
#include "reminders/ReminderAnnouncer.h"
#include "reminders/ReminderOwner.h"

class CGuide;
class CSearchDlg;

// The tray icon's callback message.
const UINT WM_TRAYNOTIFY = WM_USER + 1;

class CGuideDlg : public CResizableDialog, public CReminderOwner {
public:
    CGuideDlg();
    ~CGuideDlg() override;

    BOOL OnInitDialog() override;
    BOOL OnUpdateCommandUI(CCmdUI* cmdUI) override;

    // The announcement windows' end reports: each frees its slot.
    void OnOsdFinished(int id) override;
    void OnPopupClosed(int id) override;

    CHtmlLabel detailsLabel;
    CStatic statusText;
    CTextProgressCtrl progressBar;
    CGuideListCtrl listCtrl;
    HICON hIcon;
    CGuide* guide;
    // Opens the search window, or brings it forward; with a text, on it.
    void OpenSearch(const CString* text = nullptr);
    // Made the first time it is opened; it lives as long as this window.
    CSearchDlg* searchDlg = nullptr;
    // The on-screen displays and popups now showing, four slots of each.
    CReminderAnnouncer announcer;
    UINT_PTR timerId = 0;
    bool firstTick = true;
    // The hourly check runs at this minute of each hour (kept in the
    // registry), next at nextHourlyCheck (seconds since 1970).
    int hourlyCheckMinute = 0;
    long long nextHourlyCheck = 0;

    NOTIFYICONDATAA trayIconData;
    CMenu trayMenu;
    bool trayIconShown = false;
    int menuColumn = -1;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    // Enter acts on the selected row, Escape hides the window into the tray.
    void OnOK() override;
    void OnCancel() override;
    // Enter or a double click on a row of the list: its reminder is added,
    // or the user's own removed, as the programme's menu would offer.
    void OnRowActivated(int row);
    // The close box and "Avsluta" end the window here; a listings operation
    // that runs under a handler meanwhile is told to stop.
    void OnClose();

    void OnTimer(UINT_PTR id);
    // The details pane shows the selected row's programme, or nothing.
    void ShowSelectedDetails();
    // The first build of the list, as soon as the window shows.
    void BuildFirstList();
    void OnPaint();
    void OnSettings();
    // The reminder check of every tick; the last step of OnTimer.
    void CheckReminders();

    // Tray icon and menus.
    void SetUpTray();
    void HideToTray();
    void RestoreFromTray();
    // The shell's "TaskbarCreated": the tray icon is added again.
    void OnTaskbarCreated();
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    void OnListRightClick(const NMITEMACTIVATE* click);
    // The list's menu from the keyboard, for the selected row, at the
    // screen point the list gives.
    void OnListContextMenu(POINT at);
    // The menu of the programme on row, at a screen point.
    void OpenListMenu(int row, POINT at);
    // Passes a change of the system colours on to the controls.
    void OnSysColorChange(WPARAM wParam, LPARAM lParam);
    LRESULT OnHeaderRightClick(LPARAM lParam);
    // Shows popup at the screen point and runs the command chosen, while the
    // programme or column the menu was opened for is still known.
    void RunPopupMenu(HMENU popup, UINT flags, POINT at);
    BOOL OnMenuCommand(UINT id);
    // "Sök..." and "Fler sändningar"; FALSE for any other id.
    BOOL OnSearchCommand(UINT id);

    // What the tests replace: the clock, the document, the about box, the
    // settings dialog and the shell's notification area.
    virtual CTime CurrentTime() const { return CTime::GetCurrentTime(); }
    virtual CGuide* CreateGuide();
    virtual void ShowAboutBox();
    virtual void RunSettingsDialog();
    virtual BOOL NotifyIcon(DWORD message);

private:
    // The row of the programme the context menu acts on, -1 when there is none
    // (no selection mark, or the programme left the list meanwhile).
    int CommandRow() const;

    // The programme the open context menu was opened for; the list can
    // change under a menu, because the timer keeps running while it is up.
    struct MenuTarget {
        bool set = false;
        CTime start;
        CString channelId;
        CString title;
    } menuTarget_;
};
