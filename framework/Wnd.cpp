/*
 * Ties windows to C++ objects through one window procedure shared by them. StaticWindowProc finds
 * the object in WindowMap and calls its WindowProc, which offers notifications to the child they
 * came from, then to its own handlers, and passes the rest to the procedure saved in
 * previousProc_. Attach and Detach keep m_hWnd, the map entry and previousProc_ in step. The maps
 * have no lock, so windows must be attached, used and released on the user-interface thread.
 */
#include "framework/Wnd.h"

#include <unordered_map>

namespace {
// All windows live on the one user-interface thread.
std::unordered_map<HWND, CWnd*>& WindowMap()
{
    static std::unordered_map<HWND, CWnd*> map;
    return map;
}

// Windows whose object let go while a later subclass still called through our
// procedure, with the procedure each one passes its messages on to.
std::unordered_map<HWND, WNDPROC>& PassThroughMap()
{
    static std::unordered_map<HWND, WNDPROC> map;
    return map;
}
}

CWnd::~CWnd()
{
    if (m_hWnd) {
        // The object goes first: the window keeps running on its own procedure.
        UnsubclassWindow();
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd)
{
    auto it = WindowMap().find(hwnd);
    return it == WindowMap().end() ? nullptr : it->second;
}

bool CWnd::Attach(HWND hwnd)
{
    // Keeps the pairing one to one: a null handle, an object that has a window and a window that
    // has an object are refused.
    if (!hwnd || m_hWnd || FromHandlePermanent(hwnd))
        return false;
    m_hWnd = hwnd;
    // Entered before the procedure is swapped, so StaticWindowProc finds the object from the first
    // message on.
    WindowMap()[hwnd] = this;
    // Installing our procedure again would put it in the chain twice: the later subclass would
    // call it, it would find the object and call the later subclass again, without end.
    auto left = PassThroughMap().find(hwnd);
    if (left != PassThroughMap().end()) {
        // Our procedure still sits in the window's chain: take it up again.
        previousProc_ = left->second;
        PassThroughMap().erase(left);
    } else {
        previousProc_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::StaticWindowProc)));
    }
    return true;
}

bool CWnd::IsOnTop(HWND hwnd)
{
    return GetWindowLongPtrA(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CWnd::StaticWindowProc);
}

// Only drops the bookkeeping. The window's procedure must be dealt with beforehand, because
// previousProc_ is lost here.
void CWnd::Detach()
{
    WindowMap().erase(m_hWnd);
    m_hWnd = nullptr;
    previousProc_ = nullptr;
}

bool CWnd::SubclassWindow(HWND hwnd)
{
    if (!Attach(hwnd))
        return false;
    // Runs after attaching, so an override can already use m_hWnd and DefWindowProc.
    PreSubclassWindow();
    return true;
}

bool CWnd::SubclassDlgItem(int id, CWnd* parent)
{
    // A missing control gives a null handle, which Attach refuses, so the result is false.
    return parent && SubclassWindow(::GetDlgItem(parent->m_hWnd, id));
}

HWND CWnd::UnsubclassWindow()
{
    // Kept for the return value, since Detach clears the member; an object without a window
    // returns null.
    HWND hwnd = m_hWnd;
    if (hwnd && previousProc_ && IsWindow(hwnd)) {
        // Writing our saved procedure over a later subclass would cut that
        // one off; then ours stays in its chain and only passes messages on.
        if (IsOnTop(hwnd))
            SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc_));
        else
            PassThroughMap()[hwnd] = previousProc_;
    }
    Detach();
    return hwnd;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

void CWnd::SetWindowText(const char* text)
{
    ::SetWindowTextA(m_hWnd, text ? text : "");
}

CString CWnd::GetWindowText() const
{
    int n = ::GetWindowTextLengthA(m_hWnd);
    CString text;
    if (n > 0) {
        // The reported length leaves out the terminating null, so the buffer needs one more
        // character.
        char* buffer = text.GetBuffer(n + 1);
        ::GetWindowTextA(m_hWnd, buffer, n + 1);
        text.ReleaseBuffer();
    }
    return text;
}

BOOL CWnd::DestroyWindow()
{
    return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (previousProc_)
        return CallWindowProcA(previousProc_, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Finds the sending control's object. Commands from menus and accelerators carry no window in
// lParam, so they find no child and stay with the parent.
bool CWnd::ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    HWND from = nullptr;
    switch (message) {
    case WM_COMMAND:
        from = reinterpret_cast<HWND>(lParam);
        break;
    case WM_NOTIFY:
        from = lParam ? reinterpret_cast<NMHDR*>(lParam)->hwndFrom : nullptr;
        break;
    case WM_DRAWITEM:
        from = lParam ? reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->hwndItem : nullptr;
        break;
    default:
        return false;
    }
    // Controls without an attached object are skipped, and the parent handles their notifications
    // itself.
    CWnd* child = from ? FromHandlePermanent(from) : nullptr;
    return child && child->OnChildNotify(message, wParam, lParam, result);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    switch (message) {
    case WM_COMMAND:
        if (ReflectToChild(message, wParam, lParam, &result))
            return result;
        if (OnCommand(wParam, lParam))
            return 0;
        break;
    case WM_NOTIFY:
        if (ReflectToChild(message, wParam, lParam, &result))
            return result;
        // The handler's result is passed back as it stands, since for some notifications the
        // control acts on the value.
        if (OnNotify(wParam, lParam, &result))
            return result;
        break;
    case WM_DRAWITEM:
        // WM_DRAWITEM is answered with TRUE whatever the child put in result, which tells the
        // system that the item was drawn.
        if (ReflectToChild(message, wParam, lParam, &result))
            return TRUE;
        break;
    }
    return DefWindowProc(message, wParam, lParam);
}

BOOL CWnd::OnCommand(WPARAM, LPARAM)
{
    return FALSE;
}

BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*)
{
    return FALSE;
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*)
{
    return FALSE;
}

LRESULT CALLBACK CWnd::StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = FromHandlePermanent(hwnd);
    if (!wnd) {
        auto left = PassThroughMap().find(hwnd);
        if (left == PassThroughMap().end())
            return ::DefWindowProcA(hwnd, message, wParam, lParam);
        // Copied before the entry may be erased, because erasing makes the iterator invalid.
        WNDPROC previous = left->second;
        // This is the last message a window gets. Windows may use the handle again, and an entry
        // left behind would then send a new window's messages to the old procedure.
        if (message == WM_NCDESTROY)
            PassThroughMap().erase(left);
        return CallWindowProcA(previous, hwnd, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        // Read while the object is still attached; Detach clears the member, and a handler run by
        // WindowProc may do so too.
        WNDPROC previous = wnd->previousProc_;
        LRESULT result = wnd->WindowProc(message, wParam, lParam);
        // The window's own procedure has run; give it back and let go.
        if (previous && IsOnTop(hwnd))
            SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        wnd->Detach();
        // An override may delete the object here, so nothing after this call touches wnd.
        wnd->PostNcDestroy();
        return result;
    }
    return wnd->WindowProc(message, wParam, lParam);
}
