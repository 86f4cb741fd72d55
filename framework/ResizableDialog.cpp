#include "framework/ResizableDialog.h"

#include <algorithm>

#include "framework/WinApp.h"

// Restoring and saving share this name; placements already stored are found only under it.
const char* const CResizableDialog::kPlacementEntry = "WindowPlacement";

namespace {

int Width(const RECT& r)
{
    return r.right - r.left;
}

int Height(const RECT& r)
{
    return r.bottom - r.top;
}

// A placement's normal rectangle is in workspace coordinates: relative to the
// primary monitor's work area, which differs from the screen where a taskbar
// sits at the top or the left.
POINT WorkspaceOrigin()
{
    // With a 40-pixel taskbar at the top the origin is (0, 40), so a workspace top of 100 is 140
    // on the screen. If the query fails the origin stays (0, 0).
    RECT work = {0, 0, 0, 0};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return POINT{work.left, work.top};
}

}

CResizableDialog::CResizableDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

void CResizableDialog::AddAnchor(int id, CAnchor topLeft, CAnchor bottomRight)
{
    HWND control = GetDlgItem(id);
    if (!control)
        return;
    if (anchors_.empty()) {
        RECT client, window;
        GetClientRect(&client);
        ::GetWindowRect(m_hWnd, &window);
        initialClient_ = {Width(client), Height(client)};
        minTrackSize_ = {Width(window), Height(window)};
        HDC screen = ::GetDC(nullptr);
        const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen)
            ::ReleaseDC(nullptr, screen);
        dpi_ = dpi > 0 ? dpi : 96;
        CreateSizeGrip();
    }
    RECT rect;
    ::GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
    anchors_.push_back({control, rect, topLeft, bottomRight});
}

void CResizableDialog::CreateSizeGrip()
{
    // The corner a user drags to resize; it sits over nothing of the layout's.
    int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
    sizeGrip_ = CreateWindowExA(0, "SCROLLBAR", "",
                                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SBS_SIZEGRIP | SBS_SIZEBOXBOTTOMRIGHTALIGN,
                                initialClient_.cx - cx, initialClient_.cy - cy, cx, cy, m_hWnd, nullptr,
                                AfxGetInstanceHandle(), nullptr);
    if (sizeGrip_) {
        RECT rect = {initialClient_.cx - cx, initialClient_.cy - cy, initialClient_.cx, initialClient_.cy};
        // Both corners share one anchor, so the grip moves without changing its size.
        anchors_.push_back({sizeGrip_, rect, ANCHOR_BOTTOM_RIGHT, ANCHOR_BOTTOM_RIGHT});
    }
}

void CResizableDialog::ArrangeLayout()
{
    if (anchors_.empty())
        return;
    RECT client;
    GetClientRect(&client);
    // The change is measured from the first layout, not from the last size, so rounding errors do
    // not add up over many resizes.
    const int dx = Width(client) - initialClient_.cx;
    const int dy = Height(client) - initialClient_.cy;
    HDWP defer = BeginDeferWindowPos(static_cast<int>(anchors_.size()));
    std::vector<HWND> resized;
    for (const Anchored& a : anchors_) {
        RECT r;
        // A control from 10 to 110 with shares 0 and 50 and a dx of 200 goes from 10 to 210: its
        // left edge stays and its right edge takes half the growth.
        r.left = a.initial.left + MulDiv(dx, a.topLeft.x, 100);
        r.top = a.initial.top + MulDiv(dy, a.topLeft.y, 100);
        r.right = a.initial.right + MulDiv(dx, a.bottomRight.x, 100);
        r.bottom = a.initial.bottom + MulDiv(dy, a.bottomRight.y, 100);
        RECT now;
        ::GetWindowRect(a.control, &now);
        MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&now), 2);
        // A control already in place is left out, which spares it a repaint.
        if (EqualRect(&now, &r))
            continue;
        if (Width(now) != Width(r) || Height(now) != Height(r))
            resized.push_back(a.control);
        // DeferWindowPos may return a different handle, so the result replaces the old one.
        // Without a handle the control is moved directly.
        if (defer)
            defer = DeferWindowPos(defer, a.control, nullptr, r.left, r.top, Width(r), Height(r),
                                   SWP_NOZORDER | SWP_NOACTIVATE);
        else
            SetWindowPos(a.control, nullptr, r.left, r.top, Width(r), Height(r), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (defer)
        EndDeferWindowPos(defer);
    // Controls that lay their text out for their width draw it anew.
    for (HWND control : resized)
        InvalidateRect(control, nullptr, TRUE);
}

void CResizableDialog::OnDpiChanged(int dpi, const RECT& suggested)
{
    if (dpi > 0 && dpi != dpi_) {
        auto scale = [this, dpi](LONG& v) { v = MulDiv(v, dpi, dpi_); };
        for (Anchored& a : anchors_) {
            scale(a.initial.left);
            scale(a.initial.top);
            scale(a.initial.right);
            scale(a.initial.bottom);
        }
        scale(initialClient_.cx);
        scale(initialClient_.cy);
        scale(minTrackSize_.cx);
        scale(minTrackSize_.cy);
        dpi_ = dpi;
    }
    SetWindowPos(m_hWnd, nullptr, suggested.left, suggested.top, Width(suggested), Height(suggested),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ArrangeLayout();
}

void CResizableDialog::OnSize(UINT type, int, int)
{
    // A minimised window has no useful client area to lay out; the controls keep their places
    // until it is restored.
    if (type == SIZE_MINIMIZED)
        return;
    // A maximised window is not resized by its corner, so the grip is hidden for that time.
    if (sizeGrip_)
        ::ShowWindow(sizeGrip_, type == SIZE_MAXIMIZED ? SW_HIDE : SW_SHOW);
    ArrangeLayout();
}

void CResizableDialog::OnDestroy()
{
    SavePlacement();
}

LRESULT CResizableDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_GETMINMAXINFO:
        if (minTrackSize_.cx > 0) {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize.x = minTrackSize_.cx;
            info->ptMinTrackSize.y = minTrackSize_.cy;
            return 0;
        }
        break;
    case WM_DPICHANGED:
        if (lParam) {
            OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        }
        break;
    case WM_DESTROY:
        OnDestroy();
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

void CResizableDialog::EnableSaveRestore(const char* section, BOOL rectOnly)
{
    placementSection_ = section ? section : "";
    rectOnly_ = rectOnly != FALSE;
    RestorePlacement();
}

RECT CResizableDialog::FitIntoWorkArea(const RECT& window, const RECT& workArea)
{
    const int kGrabWidth = 100;
    const int captionRoom = GetSystemMetrics(SM_CYCAPTION);
    // Negative when the two lie apart. For a work area from 0 to 1920 and a window from 1850 to
    // 2250 the overlap is 70, less than 100, so the window is moved to 1520 to 1920.
    const int overlap = std::min(window.right, workArea.right) - std::max(window.left, workArea.left);
    const bool topInside = window.top >= workArea.top && window.top + captionRoom <= workArea.bottom;
    if (topInside && overlap >= std::min(Width(window), kGrabWidth))
        return window;

    const int w = std::min(Width(window), Width(workArea));
    const int h = std::min(Height(window), Height(workArea));
    // The outer max decides last, so the left edge never falls before the area's own; the top
    // works the same way.
    const int left = std::max(workArea.left, std::min(window.left, workArea.right - w));
    const int top = std::max(workArea.top, std::min(window.top, workArea.bottom - h));
    return RECT{left, top, left + w, top + h};
}

void CResizableDialog::RestorePlacement()
{
    CWinApp* app = AfxGetApp();
    if (!app || placementSection_.IsEmpty())
        return;
    std::vector<BYTE> data;
    if (!app->GetProfileBinary(placementSection_, kPlacementEntry, data))
        return;
    WINDOWPLACEMENT wp;
    // A value of any other length, or one whose rectangle is empty, is not a
    // placement this kit wrote; the window keeps its template's place.
    if (data.size() != sizeof wp)
        return;
    std::copy(data.begin(), data.end(), reinterpret_cast<BYTE*>(&wp));
    if (wp.length != sizeof wp || Width(wp.rcNormalPosition) <= 0 || Height(wp.rcNormalPosition) <= 0)
        return;

    // A screen that was removed or made smaller must not leave the window
    // where nobody can see it.
    const POINT origin = WorkspaceOrigin();
    RECT screen = wp.rcNormalPosition;
    // Monitor rectangles are in screen coordinates, so the saved one is converted before the
    // comparison and converted back below.
    OffsetRect(&screen, origin.x, origin.y);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoA(MonitorFromRect(&screen, MONITOR_DEFAULTTONEAREST), &monitor))
        screen = FitIntoWorkArea(screen, monitor.rcWork);
    // This comes after the fitting, so the minimum size wins over a smaller work area and the
    // window may then reach past its right or bottom edge.
    if (minTrackSize_.cx > 0) {
        screen.right = std::max(screen.right, screen.left + minTrackSize_.cx);
        screen.bottom = std::max(screen.bottom, screen.top + minTrackSize_.cy);
    }
    OffsetRect(&screen, -origin.x, -origin.y);
    wp.rcNormalPosition = screen;

    // A program that is started shows its window: a placement saved while
    // minimised (or hidden in the tray) comes back as it was before that.
    const bool wasMaximised = wp.showCmd == SW_SHOWMAXIMIZED || wp.showCmd == SW_MAXIMIZE ||
                              ((wp.flags & WPF_RESTORETOMAXIMIZED) && wp.showCmd != SW_SHOWNORMAL &&
                               wp.showCmd != SW_RESTORE);
    wp.showCmd = (!rectOnly_ && wasMaximised) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    wp.flags = 0;
    SetWindowPlacement(m_hWnd, &wp);
}

void CResizableDialog::SavePlacement()
{
    CWinApp* app = AfxGetApp();
    if (!app || placementSection_.IsEmpty())
        return;
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof wp;
    if (GetWindowPlacement(m_hWnd, &wp))
        app->WriteProfileBinary(placementSection_, kPlacementEntry, &wp, sizeof wp);
}
