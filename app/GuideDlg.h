// CGuideDlg: the main window. It owns the guide document, which it creates
// once its controls exist and deletes in its destructor.
#pragma once

#include "controls/GuideListCtrl.h"
#include "controls/TextProgressCtrl.h"
#include "framework/Dialog.h"
#include "framework/Static.h"

class CGuide;

class CGuideDlg : public CDialog {
public:
    CGuideDlg();
    ~CGuideDlg() override;

    BOOL OnInitDialog() override;

    CStatic statusText;
    CTextProgressCtrl progressBar;
    CGuideListCtrl listCtrl;
    HICON hIcon;
    CGuide* guide;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
