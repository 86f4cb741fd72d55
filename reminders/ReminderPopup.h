// CReminderPopup: the small window that announces a due reminder in its own
// dialog, in the middle of the main window's screen or, for a further slot, cascaded below
// the one before. It appears without taking the keyboard and stays until the
// user dismisses it with Enter, Escape, a click outside a link or the close box.
#pragma once

#include "controls/HtmlLabel.h"
#include "framework/Dialog.h"
#include "reminders/ReminderOwner.h"

class CReminderPopup : public CDialog {
public:
    CReminderPopup(CString text, CReminderOwner* owner);
    ~CReminderPopup() override;

    BOOL OnInitDialog() override;

    CHtmlLabel label;
    CReminderOwner* owner;
    CString text;  // in the label's HTML subset
    int id;        // slot number given by the owner; set before Create, it places the popup
    // The window whose monitor the popup shows on (set before Create); null: the primary.
    HWND monitorWindow = nullptr;

    // Where a popup of this size goes in area (a monitor's work area) for
    // slot: centred, each further slot one window lower and step to the right.
    static POINT CascadeOrigin(const RECT& area, int width, int height, int slot, int step);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void PlaceInCascade();
    void OnDestroy();
};
