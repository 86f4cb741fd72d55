// CWnd: a C++ object attached to a window. Attaching subclasses the window, so
// every message reaches WindowProc; unhandled ones go to the window's own
// procedure through DefWindowProc.
#pragma once

#include "framework/String.h"
#include "framework/Win.h"

class CCmdUI;

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // The object attached to a window, or null.
    static CWnd* FromHandlePermanent(HWND hwnd);

    bool SubclassWindow(HWND hwnd);
    bool SubclassDlgItem(int id, CWnd* parent);
    // Gives the window its own procedure back and lets go. Under a later
    // subclass our procedure stays in that one's chain and passes every
    // message on to the window's own.
    HWND UnsubclassWindow();

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void SetWindowText(const char* text);
    CString GetWindowText() const;
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse) { return ::SetTimer(m_hWnd, id, elapse, nullptr); }
    BOOL DestroyWindow();

    // The update handler of command cmdUI->m_nID (enabling, check mark);
    // FALSE when this window has none, which leaves the item as it is.
    virtual BOOL OnUpdateCommandUI(CCmdUI* cmdUI) { return FALSE; }

protected:
    // One case per message in overrides; everything else comes here.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_COMMAND; TRUE when handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // WM_NOTIFY; TRUE when handled, with the message result in *result.
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A notification the parent offers to the child it came from before
    // handling it itself; TRUE when the child has handled it.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // After the window is gone (WM_NCDESTROY) and the object detached.
    virtual void PostNcDestroy() {}
    // Once a control is subclassed, before it handles anything through us:
    // the place to adjust its styles.
    virtual void PreSubclassWindow() {}

    // The window's own handling of a message.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Attaches this object to hwnd; the dialog uses it on WM_INITDIALOG.
    bool Attach(HWND hwnd);

private:
    static LRESULT CALLBACK StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static bool ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // True when the window's procedure is ours, not a later subclass.
    static bool IsOnTop(HWND hwnd);
    void Detach();

    WNDPROC previousProc_ = nullptr;
};
