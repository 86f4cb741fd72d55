// Helpers of the window tests that work dialogs as a user would: pumping
// messages, clicking and typing through the system's input queue, finding a
// dialog by its caption, reading the screen, and a script of steps that runs
// while a modal dialog's own message loop does.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/Win.h"
#include "tests/PngFile.h"

namespace wt {

// Handles the messages that wait now, and returns.
inline void PumpPending()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

inline void PumpFor(DWORD ms)
{
    DWORD end = GetTickCount() + ms;
    do {
        PumpPending();
        Sleep(5);
    } while (static_cast<LONG>(GetTickCount() - end) < 0);
}

// Pumps until done() holds or the time is up; returns done().
inline bool PumpUntil(const std::function<bool()>& done, DWORD ms = 3000)
{
    DWORD end = GetTickCount() + ms;
    while (!done()) {
        if (static_cast<LONG>(GetTickCount() - end) >= 0)
            return false;
        PumpFor(10);
    }
    return true;
}

inline void MouseTo(POINT screen)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = MulDiv(screen.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    in.mi.dy = MulDiv(screen.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &in, sizeof in);
}

inline void MouseButton(bool down)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    SendInput(1, &in, sizeof in);
}

inline void ClickAt(POINT screen)
{
    MouseTo(screen);
    MouseButton(true);
    MouseButton(false);
}

// One key as typed: down and up, with Alt held when asked.
inline void Type(WORD key, bool alt = false)
{
    std::vector<INPUT> in;
    auto add = [&in](WORD vk, bool up) {
        INPUT i = {};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = vk;
        i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        in.push_back(i);
    };
    if (alt)
        add(VK_MENU, false);
    add(key, false);
    add(key, true);
    if (alt)
        add(VK_MENU, true);
    SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

inline RECT ScreenRectOf(HWND hwnd)
{
    RECT r = {};
    GetWindowRect(hwnd, &r);
    return r;
}

inline POINT CentreOf(const RECT& r)
{
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The middle of a window, on the screen.
inline POINT CentreOf(HWND hwnd)
{
    return CentreOf(ScreenRectOf(hwnd));
}

// What the screen shows in a rectangle.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first

    COLORREF At(int x, int y) const
    {
        uint32_t p = pixels[static_cast<size_t>(y) * width + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // Pixels of exactly this colour in area (coordinates of the shot).
    int Count(COLORREF colour, const RECT& area) const
    {
        int n = 0;
        for (int y = std::max(0L, area.top); y < std::min(static_cast<LONG>(height), area.bottom); ++y)
            for (int x = std::max(0L, area.left); x < std::min(static_cast<LONG>(width), area.right); ++x)
                n += At(x, y) == colour;
        return n;
    }
    // Pixels of any other colour in area; what lies outside the shot counts
    // as other.
    int CountOther(COLORREF colour, const RECT& area) const
    {
        return std::max(0L, area.right - area.left) * std::max(0L, area.bottom - area.top) - Count(colour, area);
    }
    bool Save(const std::string& path) const { return SavePng(path.c_str(), width, height, pixels.data()); }
};

// What source shows in rect (coordinates of source).
inline Shot CaptureDC(HDC source, const RECT& rect)
{
    Shot shot;
    shot.width = rect.right - rect.left;
    shot.height = rect.bottom - rect.top;
    if (shot.width <= 0 || shot.height <= 0)
        return Shot{};
    shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = shot.width;
    bi.bmiHeader.biHeight = -shot.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, shot.width, shot.height, source, rect.left, rect.top, SRCCOPY);
    GdiFlush();
    std::memcpy(shot.pixels.data(), bits, shot.pixels.size() * 4);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    for (uint32_t& p : shot.pixels)
        p &= 0xFFFFFF;
    return shot;
}

// What the screen shows in rect (screen coordinates), whatever window it is.
inline Shot CaptureScreen(const RECT& rect)
{
    HDC screen = GetDC(nullptr);
    Shot shot = CaptureDC(screen, rect);
    ReleaseDC(nullptr, screen);
    return shot;
}

// What a window has painted in its client area once its pending paint is
// done, read through the window's own DC rather than the screen's.
inline Shot CaptureWindow(HWND hwnd)
{
    UpdateWindow(hwnd);
    RECT client = {};
    GetClientRect(hwnd, &client);
    HDC dc = GetDC(hwnd);
    Shot shot = CaptureDC(dc, client);
    ReleaseDC(hwnd, dc);
    return shot;
}

// Saves what the screen shows of a window (and anything over it) under name
// in the screenshot folder.
inline void SaveScreenshot(HWND hwnd, const char* name)
{
#ifdef SCREENSHOT_DIR
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpFor(100);
    Shot shot = CaptureScreen(ScreenRectOf(hwnd));
    EXPECT_TRUE(shot.Save(std::string(SCREENSHOT_DIR) + "/" + name + ".png")) << name;
#endif
}

struct FoundWindow {
    const char* caption;  // any, when null
    int item;             // an item the dialog has; any, when 0
    bool enabledOnly;
    HWND found;
};

inline BOOL CALLBACK MatchDialog(HWND hwnd, LPARAM param)
{
    auto* f = reinterpret_cast<FoundWindow*>(param);
    char className[32], caption[128];
    GetClassNameA(hwnd, className, sizeof className);
    GetWindowTextA(hwnd, caption, sizeof caption);
    if (IsWindowVisible(hwnd) && std::strcmp(className, "#32770") == 0 &&
        (!f->caption || std::strcmp(caption, f->caption) == 0) && (!f->item || GetDlgItem(hwnd, f->item)) &&
        (!f->enabledOnly || IsWindowEnabled(hwnd))) {
        f->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// A visible dialog of this thread with this caption (any, when null) and, when
// asked, an item of this id (a system dialog is known by its items).
inline HWND FindDialog(const char* caption, int item = 0)
{
    FoundWindow f = {caption, item, false, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), MatchDialog, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

// The steps of a user working a modal dialog, run from a thread timer that
// keeps firing inside the dialog's own message loop; each step returns true
// when it is done. A step that does not come about within five seconds fails
// the test and cancels every dialog, so that no test hangs.
class UserScript {
public:
    using Step = std::function<bool()>;

    UserScript& Then(const char* what, Step step)
    {
        steps_.push_back({what, std::move(step)});
        return *this;
    }
    void Start()
    {
        active_() = this;
        stepStarted_ = GetTickCount();
        timer_ = SetTimer(nullptr, 0, 40, &UserScript::OnTick);
    }
    bool Finished() const { return next_ == steps_.size(); }
    ~UserScript()
    {
        if (timer_)
            KillTimer(nullptr, timer_);
        if (active_() == this)
            active_() = nullptr;
        EXPECT_TRUE(Finished()) << "the dialog ended before the step: " << (Finished() ? "" : steps_[next_].first);
    }

private:
    static UserScript*& active_()
    {
        static UserScript* active = nullptr;
        return active;
    }
    static void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD)
    {
        if (active_())
            active_()->Tick();
    }
    void Tick()
    {
        if (busy_)
            return;
        busy_ = true;
        if (!giveUp_ && !Finished()) {
            if (steps_[next_].second()) {
                ++next_;
                stepStarted_ = GetTickCount();
            } else if (GetTickCount() - stepStarted_ > 5000) {
                ADD_FAILURE() << "step did not come about: " << steps_[next_].first;
                next_ = steps_.size();
                giveUp_ = true;
            }
        }
        if (giveUp_) {
            if (GetCapture())
                ReleaseCapture();
            // The dialog the user works in: a modal one disables its owner.
            FoundWindow f = {nullptr, 0, true, nullptr};
            EnumThreadWindows(GetCurrentThreadId(), MatchDialog, reinterpret_cast<LPARAM>(&f));
            if (f.found)
                PostMessageA(f.found, WM_COMMAND, IDCANCEL, 0);
        }
        busy_ = false;
    }

    std::vector<std::pair<std::string, Step>> steps_;
    size_t next_ = 0;
    DWORD stepStarted_ = 0;
    UINT_PTR timer_ = 0;
    bool busy_ = false;
    bool giveUp_ = false;
};

}
