// CDialog: a dialog from a numbered template, modal (DoModal) or modeless
// (Create). The dialog window is attached on WM_INITDIALOG, so from then on
// its messages reach WindowProc like any other window's.
#pragma once

#include "framework/DataExchange.h"
#include "framework/Wnd.h"

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);

    virtual INT_PTR DoModal();
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    void EndDialog(int result);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    virtual BOOL OnInitDialog();

protected:
    virtual void DoDataExchange(CDataExchange* pDX) {}
    // Fills the dialog's list and combo boxes from the template's
    // initialisation data (DialogInit.h); OnInitDialog does it first.
    void ExecuteDlgInit();
    virtual void OnOK();
    virtual void OnCancel();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    UINT m_templateId;
    CWnd* m_pParentWnd;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    bool modal_ = false;
};
