// CReminderPopup: the small window that announces a due reminder in its own
// dialog, centred on the screen, until the user dismisses it with a key, a
// click outside a link or the close box.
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
    int id;        // slot number given by the owner

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void CenterOnDesktop();
    void OnDestroy();
};
