// CReminderPopup: the small window that announces a due reminder in its own
// dialog, in the middle of the screen or, for a further slot, cascaded below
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

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void PlaceInCascade();
    void OnDestroy();
};
