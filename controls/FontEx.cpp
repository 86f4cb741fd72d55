#include "controls/FontEx.h"

#include "framework/WinApp.h"
#include "res/resource.h"

#include <dlgs.h>

CFontEx::CFontEx(LOGFONTA* initial, DWORD flags, CDC* printerDC, CWnd* parent)
    : CFontDialog(initial, flags, printerDC, parent)
{
}

INT_PTR CFontEx::DoModal()
{
    m_cf.Flags |= CF_ENABLETEMPLATE;
    m_cf.hInstance = AfxGetResourceHandle();
    m_cf.lpTemplateName = MAKEINTRESOURCEA(IDD_FONT_DIALOG);
    return CFontDialog::DoModal();
}

void CFontEx::DoDataExchange(CDataExchange* pDX)
{
    CFontDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_FONT_COLOUR_PICKER, picker);
}

BOOL CFontEx::OnInitDialog()
{
    CFontDialog::OnInitDialog();
    picker.SetColour(m_cf.rgbColors);
    SetColourItem(picker.GetColour());
    return TRUE;
}

void CFontEx::SetColourItem(COLORREF colour)
{
    HWND list = GetDlgItem(cmb4);
    ::SendMessageA(list, CB_RESETCONTENT, 0, 0);
    ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("aa"));
    ::SendMessageA(list, CB_SETITEMDATA, 0, static_cast<LPARAM>(colour));
    ::SendMessageA(list, CB_SETCURSEL, 0, 0);
    // Told as if the user had chosen the item: some versions of the dialog
    // take rgbColors from the list only when its selection changes.
    ::SendMessageA(m_hWnd, WM_COMMAND, MAKEWPARAM(cmb4, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

LRESULT CFontEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case UWM_COLOURPICKED:
        SetColourItem(picker.GetColour());
        // The sample shows the new colour.
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
        return 1;
    }
    return CFontDialog::WindowProc(message, wParam, lParam);
}
