#include "framework/FontDialog.h"

#include <cstring>

CFontDialog::CFontDialog(const LOGFONTA* initial, DWORD flags, CDC* printerDC, CWnd* parent) : CDialog(0, parent)
{
    std::memset(&m_cf, 0, sizeof m_cf);
    std::memset(&m_lf, 0, sizeof m_lf);
    m_cf.lStructSize = sizeof m_cf;
    m_cf.hDC = printerDC ? printerDC->GetSafeHdc() : nullptr;
    m_cf.lpLogFont = &m_lf;
    m_cf.Flags = flags | CF_ENABLEHOOK;
    if (initial) {
        m_lf = *initial;
        m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
    }
}

INT_PTR CFontDialog::DoModal()
{
    m_cf.hwndOwner = m_pParentWnd ? m_pParentWnd->m_hWnd : ::GetActiveWindow();
    m_cf.lpfnHook = &CFontDialog::HookProc;
    m_cf.lCustData = reinterpret_cast<LPARAM>(this);
    m_cf.lpLogFont = &m_lf;
    return ::ChooseFontA(&m_cf) ? IDOK : IDCANCEL;
}

void CFontDialog::GetCurrentFont(LOGFONTA* logFont) const
{
    if (m_hWnd)
        ::SendMessageA(m_hWnd, WM_CHOOSEFONT_GETLOGFONT, 0, reinterpret_cast<LPARAM>(logFont));
    else
        *logFont = m_lf;
}

BOOL CFontDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDOK:
        // Our own controls first; then the common dialog reads its own and ends.
        UpdateData(TRUE);
        return FALSE;
    case IDCANCEL:
        return FALSE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

UINT_PTR CALLBACK CFontDialog::HookProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam)
{
    // The common dialog calls the hook after its own handling of
    // WM_INITDIALOG. From then on the window is attached and every message
    // reaches WindowProc first, so the hook leaves the rest to the dialog.
    if (message != WM_INITDIALOG)
        return FALSE;
    const CHOOSEFONTA* cf = reinterpret_cast<const CHOOSEFONTA*>(lParam);
    CFontDialog* dialog = cf ? reinterpret_cast<CFontDialog*>(cf->lCustData) : nullptr;
    if (!dialog || !dialog->Attach(hwnd))
        return TRUE;
    return dialog->OnInitDialog();
}
