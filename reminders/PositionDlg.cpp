/*
 * Keeps a live sample window in step with two sliders and three alignment buttons. The constructor
 * creates the sample hidden, OnInitDialog shows it at full opacity, and from then on slider
 * scrolls and button commands end in the sample's SetPosition. Slider values reach xPos and yPos
 * through the data exchange, while the command handler sets justify directly. Later uses of the
 * sample check its window handle first, since its creation may fail.
 */
#include "reminders/PositionDlg.h"

#include "controls/Dpi.h"
#include "framework/Globals.h"
#include "framework/TimeSpan.h"
#include "reminders/OsdWnd.h"
#include "res/resource.h"

CPositionDlg::CPositionDlg(CColourFont* osdFont, CWnd* parent)
    : CDialog(IDD_POSITION, parent), preview(new COsdWnd(nullptr, nullptr)), owner(osdFont)
{
    preview->Create(IDD_OSD, nullptr);
}

CPositionDlg::~CPositionDlg()
{
    // The sample is shown without fading, so no timer ends it; its destructor takes the window
    // down.
    delete preview;
}

CString CPositionDlg::SampleText()
{
    // Only clock times are printed, so a sample made at 23:30 reads 23:30-00:30.
    return g_now.Format("%H:%M-") + (g_now + CTimeSpan(0, 1, 0, 0)).Format("%H:%M ") + "KANAL testar OSD...";
}

void CPositionDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDC_TOOLBAR_FRAME, frame);
    DDX_Control(pDX, IDC_Y_SLIDER, ySlider);
    DDX_Control(pDX, IDC_X_SLIDER, xSlider);
    DDX_Slider(pDX, IDC_X_SLIDER, xPos);
    DDX_Slider(pDX, IDC_Y_SLIDER, yPos);
}

BOOL CPositionDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    xSlider.SetRange(0, 100);
    ySlider.SetRange(0, 100);

    if (toolbar.Create(this, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBRS_TOP, AFX_IDW_TOOLBAR) &&
        toolbar.LoadToolBar(IDR_POSITION_TOOLBAR)) {
        toolbar.SetBarStyle(CBRS_ALIGN_TOP | CBRS_TOOLTIPS | CBRS_FLYBY);
        toolbar.ShowWindow(SW_SHOW);

        // The bar takes the place of the placeholder, sized to its buttons.
        SIZE size = toolbar.CalcFixedLayout(FALSE, TRUE);
        RECT place;
        ::GetWindowRect(frame, &place);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
        place.right = place.left + size.cx + 4;
        place.bottom = place.top + size.cy + ScaleForDpi(4);
        for (HWND hwnd : {frame.m_hWnd, toolbar.m_hWnd})
            ::MoveWindow(hwnd, place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
        frame.ShowWindow(SW_HIDE);
        // In the tab order where the placeholder is: after the sliders, before the buttons.
        ::SetWindowPos(toolbar, frame, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }

    if (preview->m_hWnd) {
        // Previewed on the screen where the displays will show: the one
        // this dialog was opened on.
        preview->monitorWindow = m_pParentWnd && m_pParentWnd->m_hWnd ? m_pParentWnd->m_hWnd : m_hWnd;
        // Show measures the text; a SetPosition before it would only store its values. With noFade
        // TRUE the one second has no effect.
        preview->Show(SampleText(), owner, 1, TRUE);
        preview->SetPosition(xPos, yPos, justify, 0, 0);
    }
    UpdateToolbar();
    return TRUE;
}

void CPositionDlg::UpdateToolbar()
{
    static const UINT kButtons[] = {ID_OSD_JUSTIFY_LEFT, ID_OSD_JUSTIFY_CENTER, ID_OSD_JUSTIFY_RIGHT};
    for (int i = 0; i < 3; ++i)
        toolbar.CheckButton(kButtons[i], i == justify);
    if (preview->m_hWnd)
        preview->SetPosition(xPos, yPos, justify, 0, 0);
}

LRESULT CPositionDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_HSCROLL:
        // Every scroll code, so the sample follows while the slider is dragged.
        UpdateData(TRUE);
        // Scrolling cannot change the alignment, so -1 leaves the sample's own.
        if (preview->m_hWnd)
            preview->SetPosition(xPos, yPos, -1, 0, 0);
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CPositionDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case ID_OSD_JUSTIFY_LEFT:
    case ID_OSD_JUSTIFY_CENTER:
    case ID_OSD_JUSTIFY_RIGHT:
        // Relies on the three ids being consecutive in the order of the justify values: 32828 -
        // 32827 gives 1, centred. UpdateToolbar uses the same numbering for its button table.
        justify = LOWORD(wParam) - ID_OSD_JUSTIFY_LEFT;
        UpdateToolbar();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}
