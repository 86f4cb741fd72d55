#include "reminders/OsdWnd.h"

#include <algorithm>

#include "controls/Dpi.h"
#include "framework/Globals.h"
#include "reminders/WorkArea.h"
#include "res/resource.h"

namespace {
const int kTick = 10;        // ms the fade counts per timer tick
const int kMaxSeconds = 3600;  // the longest display a setting may ask for
const int kFadeTime = 500;   // ms of each of fade-in, fade-out and the invisible tail
const int kAlphaStep = 8;
// The window is this much wider and taller than its text, at 96 DPI.
const int kMargin = 20;

void AddExStyle(HWND hwnd, LONG style)
{
    SetWindowLongA(hwnd, GWL_EXSTYLE, GetWindowLongA(hwnd, GWL_EXSTYLE) | style);
}
}

COsdWnd::COsdWnd(CReminderOwner* owner, CWnd* parent)
    : CDialog(IDD_OSD, parent),
      owner(owner),
      keyColor(0),
      timerId(0),
      elapsed(0),
      alpha(0),
      duration(1000),
      xPercent(50),
      yPercent(50),
      id(-1),
      textWidth(-1),
      textHeight(-1),
      justify(0)
{
}

COsdWnd::~COsdWnd()
{
    // Whoever deletes the window is not told that it ended.
    owner = nullptr;
    DestroyWindow();
}

void COsdWnd::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDC_REMINDER_TEXT, label);
}

BOOL COsdWnd::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Without layered windows nothing layered is attempted: such a window
    // would stay invisible for good.
    if (g_pSetLayeredWindowAttributes)
        AddExStyle(m_hWnd, WS_EX_LAYERED);
    AddExStyle(m_hWnd, WS_EX_TOPMOST);
    AddExStyle(m_hWnd, WS_EX_TRANSPARENT);
    // Only the letters show: no taskbar button, no Alt+Tab entry, and never
    // the active window (set while it is hidden, before the shell sees it).
    AddExStyle(m_hWnd, WS_EX_TOOLWINDOW);
    AddExStyle(m_hWnd, WS_EX_NOACTIVATE);
    SetLayered(GetSysColor(COLOR_BTNFACE), 0);
    label.SetBkColor(GetSysColor(COLOR_BTNFACE));
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(SW_HIDE);
    // FALSE: the dialog manager must not give the label the focus, which
    // would take it, and the keyboard, from the window the user works in.
    return FALSE;
}

COLORREF COsdWnd::KeyColorFor(COLORREF textColor)
{
    auto away = [](int c) { return c > 5 ? c - 5 : c + 5; };
    return RGB(away(GetRValue(textColor)), away(GetGValue(textColor)), away(GetBValue(textColor)));
}

int COsdWnd::PercentOf(int percent, int length)
{
    // The single-precision factor widened exactly, so the product is the same
    // on every floating-point unit.
    static const float kPercent = 0.01f;
    return static_cast<int>(static_cast<double>(kPercent) * percent * length);
}

void COsdWnd::Show(CString text, CColourFont* font, int seconds, BOOL noFade)
{
    keyColor = KeyColorFor(font->GetColor());
    // The time comes from the settings file: an hour at most, so that the
    // milliseconds stay far from overflowing.
    duration = std::clamp(seconds, 0, kMaxSeconds) * 1000;

    LOGFONTA logFont;
    if (!font->font.m_hObject || !font->font.GetLogFont(&logFont))
        logFont = font->logFont;
    label.SetLogFont(logFont);
    label.SetTextColor(font->GetColor());
    // The label reads markup: the text goes to it escaped, and is measured
    // as the letters it draws.
    label.SetHtmlText(CHtmlLabel::EscapeText(text), TRUE);

    CSize size = label.MeasureText(text);
    textWidth = size.cx;
    textHeight = size.cy;

    Place(0, 0);
    const int margin = ScaleForDpi(kMargin);
    ::SetWindowPos(label.m_hWnd, nullptr, 0, 0, textWidth + margin, textHeight + margin,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    label.SetBkColor(keyColor);

    // Shown without taking the focus from whatever the user is typing in.
    ShowWindow(SW_SHOWNOACTIVATE);

    if (noFade) {
        alpha = 255;
        SetLayered(keyColor, alpha);
    } else {
        timerId = ::SetTimer(m_hWnd, static_cast<UINT_PTR>(id + 100), kTick, nullptr);
    }
}

void COsdWnd::SetPosition(int xPercent, int yPercent, int justify, int dx, int dy)
{
    this->xPercent = xPercent;
    this->yPercent = yPercent;
    if (justify != -1)
        this->justify = justify;
    Place(dx, dy);
}

POINT COsdWnd::Origin(const RECT& area, int xPercent, int yPercent, int justify, int textWidth, int textHeight)
{
    int offset = 0;
    if (justify == 1)
        offset = textWidth / 2;
    else if (justify == 2)
        offset = textWidth;
    return POINT{area.left + PercentOf(xPercent, area.right - area.left) - offset,
                 area.top + PercentOf(yPercent, area.bottom - area.top) - textHeight / 2};
}

void COsdWnd::Place(int dx, int dy)
{
    if (textWidth == -1)
        return;
    // The percentages are of the work area of the screen the program is on.
    const HWND onScreenOf = monitorWindow ? monitorWindow : ::GetWindow(m_hWnd, GW_OWNER);
    const POINT at = Origin(MonitorWorkArea(onScreenOf), xPercent, yPercent, justify, textWidth, textHeight);
    const int margin = ScaleForDpi(kMargin);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, at.x + dx, at.y + dy, textWidth + margin, textHeight + margin,
                   SWP_NOACTIVATE);
}

void COsdWnd::SetLayered(COLORREF key, int opacity)
{
    if (g_pSetLayeredWindowAttributes)
        g_pSetLayeredWindowAttributes(m_hWnd, key, static_cast<BYTE>(opacity), LWA_COLORKEY | LWA_ALPHA);
}

void COsdWnd::OnTimer(UINT_PTR)
{
    // Each tick counts as 10 ms whatever the real interval, so the phases
    // last a fixed number of ticks.
    elapsed += kTick;
    bool holding = false;
    if (elapsed < kFadeTime) {
        alpha += kAlphaStep;
    } else if (elapsed < duration + kFadeTime) {
        holding = true;
    } else if (elapsed < duration + 2 * kFadeTime) {
        alpha -= kAlphaStep;
    } else if (elapsed < duration + 3 * kFadeTime) {
        // invisible tail: alpha is 0 by now
    } else {
        ::KillTimer(m_hWnd, timerId);
        elapsed = 0;
        alpha = 0;
        ShowWindow(SW_HIDE);
        if (owner)
            owner->OnOsdFinished(id);
        return;
    }
    if (alpha < 0)
        alpha = 0;
    if (alpha > 255)
        alpha = 255;
    if (!holding)
        SetLayered(keyColor, alpha);
}

LRESULT COsdWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        if (wParam == static_cast<WPARAM>(id + 100)) {
            OnTimer(wParam);
            return 0;
        }
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
