#include "app/GuideDlg.h"

#include "framework/WinApp.h"
#include "guide/Globals.h"
#include "guide/Guide.h"
#include "res/resource.h"

CGuideDlg::CGuideDlg() : CDialog(IDD_VISTREL_DIALOG, nullptr), guide(nullptr)
{
    hIcon = LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME));
}

CGuideDlg::~CGuideDlg()
{
    delete guide;
}

void CGuideDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDC_STATUS, statusText);
    DDX_Control(pDX, IDC_PROGRESS, progressBar);
    DDX_Control(pDX, IDC_GUIDE_LIST, listCtrl);
}

BOOL CGuideDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(hIcon));
    guide = new CGuide(&listCtrl, &progressBar, &statusText);
    return TRUE;
}

LRESULT CGuideDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The registered probe id is known only at run time, so it cannot be a case label.
    if (message == UWM_ARE_YOU_ME)
        return UWM_ARE_YOU_ME;
    return CDialog::WindowProc(message, wParam, lParam);
}
