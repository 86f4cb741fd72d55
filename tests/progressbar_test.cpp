// The text progress bar: its messages, what it paints (read back as pixels),
// and when it redraws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "controls/TextProgressCtrl.h"
#include "framework/Wnd.h"
#include "tests/TestPixels.h"

namespace {

const COLORREF kBar = RGB(0, 0, 255);
const COLORREF kBack = RGB(255, 255, 0);

// The dialog the bar sits in: it gives the bar its font.
class TestParent : public CWnd {
public:
    HFONT font = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_GETFONT)
            return reinterpret_cast<LRESULT>(font);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class CountingBar : public CTextProgressCtrl {
public:
    int paints = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_PAINT)
            ++paints;
        return CTextProgressCtrl::WindowProc(message, wParam, lParam);
    }
};

class BarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX init = {sizeof init, ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&init);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VistrelBarTestWindow";
        RegisterClassA(&wc);
        parent.font = CreateFontA(-13, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                  DEFAULT_QUALITY, DEFAULT_PITCH, "Tahoma");
        parent.SubclassWindow(CreateWindowExA(0, "VistrelBarTestWindow", "", WS_POPUP | WS_VISIBLE, 50, 50, 400, 200,
                                              nullptr, nullptr, GetModuleHandleA(nullptr), nullptr));
        ASSERT_TRUE(parent.m_hWnd);
        MakeBar(200, 16, 0);
    }
    void TearDown() override
    {
        DestroyBar();
        if (parent.m_hWnd)
            DestroyWindow(parent.m_hWnd);
        DeleteObject(parent.font);
    }

    void MakeBar(int width, int height, DWORD style)
    {
        DestroyBar();
        bar = std::make_unique<CountingBar>();
        HWND hwnd = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE | style, 0, 0, width, height,
                                    parent.m_hWnd, reinterpret_cast<HMENU>(1010), GetModuleHandleA(nullptr), nullptr);
        ASSERT_TRUE(bar->SubclassWindow(hwnd));
        bar->SetBarColour(kBar);
        bar->SetBackColour(kBack);
        w = width;
        h = height;
    }
    void DestroyBar()
    {
        if (bar && bar->m_hWnd)
            DestroyWindow(bar->m_hWnd);
        bar.reset();
    }

    std::unique_ptr<TestCanvas> Paint()
    {
        auto canvas = std::make_unique<TestCanvas>(w, h);
        bar->SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas->dc()), PRF_CLIENT);
        return canvas;
    }
    void SetText(const char* text) { bar->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)); }
    RECT Columns(int left, int right) const { return {left, 0, right, h}; }
    // Every pixel is the bar colour, the background colour or a blend of the
    // two, as smoothed letter edges are: yellow and blue both have equal red
    // and green, and so has any blend of them.
    static bool OnlyBarAndBackground(const TestCanvas& canvas)
    {
        for (int y = 0; y < canvas.height; ++y) {
            for (int x = 0; x < canvas.width; ++x) {
                COLORREF c = canvas.At(x, y);
                if (std::abs(GetRValue(c) - GetGValue(c)) > 2)
                    return false;
            }
        }
        return true;
    }

    TestParent parent;
    std::unique_ptr<CountingBar> bar;
    int w = 0, h = 0;
};

TEST_F(BarTest, AnswersTheProgressMessagesItself)
{
    PBRANGE range = {};
    EXPECT_EQ(100, bar->SendMessage(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range)));
    EXPECT_EQ(0, range.iLow);
    EXPECT_EQ(100, range.iHigh);

    bar->SendMessage(PBM_SETRANGE, 0, MAKELPARAM(5, 40000));  // 16-bit values, as the download sends them
    EXPECT_EQ(5, bar->SendMessage(PBM_GETRANGE, TRUE, 0));
    EXPECT_EQ(40000, bar->SendMessage(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range)));
    EXPECT_EQ(5, range.iLow);
    EXPECT_EQ(40000, range.iHigh);
    bar->SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(-10), 10);
    EXPECT_EQ(-10, bar->SendMessage(PBM_GETRANGE, TRUE, 0));
    EXPECT_EQ(10, bar->SendMessage(PBM_GETRANGE, FALSE, 0));

    EXPECT_EQ(0, bar->SendMessage(PBM_SETPOS, 7));
    EXPECT_EQ(7, bar->SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(-3)));
    EXPECT_EQ(4, bar->SendMessage(PBM_STEPIT));
    EXPECT_EQ(5, bar->SendMessage(PBM_GETPOS));
    EXPECT_EQ(1, bar->SendMessage(PBM_SETSTEP, 4));
    EXPECT_EQ(5, bar->SendMessage(PBM_STEPIT));
    EXPECT_EQ(9, bar->SendMessage(PBM_GETPOS));
    // Positions are not held within the range.
    bar->SendMessage(PBM_SETPOS, 500);
    EXPECT_EQ(500, bar->SendMessage(PBM_GETPOS));

    EXPECT_EQ(kBar, static_cast<COLORREF>(bar->SendMessage(PBM_SETBARCOLOR, 0, RGB(1, 2, 3))));
    EXPECT_EQ(RGB(1, 2, 3), static_cast<COLORREF>(bar->SendMessage(PBM_SETBARCOLOR, 0, kBar)));
    EXPECT_EQ(kBack, static_cast<COLORREF>(bar->SendMessage(PBM_SETBKCOLOR, 0, RGB(4, 5, 6))));
    EXPECT_EQ(RGB(4, 5, 6), bar->SetBackColour(kBack));
    EXPECT_EQ(CLR_DEFAULT, static_cast<COLORREF>(bar->SendMessage(UWM_BAR_TEXTCOLOUR, 0, RGB(7, 8, 9))));
    EXPECT_EQ(RGB(7, 8, 9), bar->SetBarTextColour(CLR_DEFAULT));

    // The setters store their value even without a window.
    CTextProgressCtrl loose;
    EXPECT_EQ(CLR_DEFAULT, loose.SetBarColour(RGB(1, 1, 1)));
    EXPECT_EQ(RGB(1, 1, 1), loose.SetBarColour(RGB(2, 2, 2)));
    EXPECT_EQ(RGB(2, 2, 2), loose.barColour);
}

TEST_F(BarTest, KeepsItsOwnTextAndCopiesWhatFitsTheBuffer)
{
    SetText("Klar!");
    char buffer[4] = "xyz";
    EXPECT_EQ(3, bar->SendMessage(WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)));
    EXPECT_STREQ("Kla", buffer);
    EXPECT_EQ(0, bar->SendMessage(WM_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer)));
    EXPECT_STREQ("Klar!", bar->GetWindowText());
    bar->SendMessage(WM_SETTEXT, 0, 0);
    EXPECT_STREQ("", bar->text);
}

TEST_F(BarTest, FillEndsAtTheFractionAndTheTextChangesColourAtTheEdge)
{
    bar->SendMessage(PBM_SETPOS, 50);
    auto half = Paint();
    EXPECT_TRUE(half->SavePng("progressbar_half.png"));
    // The top row holds no text: bar to x = 100, background after it.
    EXPECT_EQ(100, half->Count(kBar, {0, 0, 100, 1}));
    EXPECT_EQ(100, half->Count(kBack, {100, 0, 200, 1}));
    // "50%" straddles the edge: over the bar it is drawn in the background
    // colour, over the rest in the bar colour, and in nothing else.
    EXPECT_GT(half->Count(kBack, Columns(0, 100)), 5);
    EXPECT_GT(half->Count(kBar, Columns(100, 200)), 5);
    EXPECT_TRUE(OnlyBarAndBackground(*half));

    // The percentage is "%d%%" of the truncated fraction: the same picture as that text set.
    SetText("50%");
    EXPECT_TRUE(Paint()->SameAs(*half));
    SetText("Klar");
    auto done = Paint();
    EXPECT_TRUE(done->SavePng("progressbar_klar.png"));
    EXPECT_FALSE(done->SameAs(*half));
    EXPECT_GT(done->Count(kBack, Columns(0, 100)), 5);
    // One blank: nothing readable, only the bar and the background.
    SetText(" ");
    auto blank = Paint();
    EXPECT_EQ(100 * h, blank->Count(kBar, Columns(0, 100)));
    EXPECT_EQ(100 * h, blank->Count(kBack, Columns(100, 200)));
}

TEST_F(BarTest, PercentageAndBarForEachPosition)
{
    struct Case {
        int low, high, pos;
        const char* text;
        int barWidth;
    } cases[] = {
        {0, 100, 0, "0%", 0},       // a fresh bar: empty, "0%" in the bar colour
        {0, 1, 3, "300%", 200},     // past the end: the whole control
        {0, 4, -1, "-25%", 0},      // below the start: no bar
        {0, 3, 1, "33%", 66},
        {10, 20, 15, "50%", 100},
    };
    for (const Case& c : cases) {
        SetText("");
        bar->SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(c.low), c.high);
        bar->SendMessage(PBM_SETPOS, static_cast<WPARAM>(c.pos));
        auto shown = Paint();
        EXPECT_EQ(c.barWidth, shown->Count(kBar, {0, 0, w, 1})) << c.text;
        EXPECT_EQ(w - c.barWidth, shown->Count(kBack, {0, 0, w, 1})) << c.text;
        SetText(c.text);
        EXPECT_TRUE(Paint()->SameAs(*shown)) << c.text;
    }
    // With no bar all the text is in the bar colour, centred.
    SetText("");
    bar->SendMessage(PBM_SETRANGE32, 0, 100);
    bar->SendMessage(PBM_SETPOS, 0);
    auto fresh = Paint();
    RECT text = fresh->Ink(kBack);
    // Centred by its advance: the ink starts where the first glyph's own side
    // bearing puts it and stays within the last one's.
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, parent.font);
    SIZE extent;
    GetTextExtentPoint32A(screen, "0%", 2, &extent);
    ABC zero, percent;
    ASSERT_TRUE(GetCharABCWidthsA(screen, '0', '0', &zero));
    ASSERT_TRUE(GetCharABCWidthsA(screen, '%', '%', &percent));
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    const int left = (w - extent.cx) / 2;
    EXPECT_NEAR(left + zero.abcA, text.left, 1);
    EXPECT_LE(text.right, left + extent.cx - percent.abcC + 1);
    EXPECT_GT(text.right, left + extent.cx / 2);
    EXPECT_GT(fresh->Count(kBar, fresh->Rect()), 10);
    EXPECT_TRUE(OnlyBarAndBackground(*fresh));
}

TEST_F(BarTest, TextColourTextSwitchAndVerticalBars)
{
    bar->SendMessage(PBM_SETPOS, 50);
    bar->SendMessage(UWM_BAR_TEXTCOLOUR, 0, RGB(255, 0, 0));
    auto red = Paint();
    EXPECT_GT(red->Count(RGB(255, 0, 0), Columns(0, 100)), 5);
    EXPECT_GT(red->Count(RGB(255, 0, 0), Columns(100, 200)), 5);

    bar->SendMessage(UWM_BAR_TEXTON, 0);
    EXPECT_EQ(0, bar->showText);
    auto off = Paint();
    EXPECT_EQ(100 * h, off->Count(kBar, Columns(0, 100)));
    EXPECT_EQ(100 * h, off->Count(kBack, Columns(100, 200)));
    bar->SendMessage(UWM_BAR_TEXTON, 1);
    EXPECT_TRUE(Paint()->SameAs(*red));

    // A vertical bar fills from the bottom and never shows a text.
    MakeBar(20, 100, PBS_VERTICAL);
    bar->SendMessage(PBM_SETPOS, 25);
    auto up = Paint();
    EXPECT_EQ(20 * 25, up->Count(kBar, {0, 75, 20, 100}));
    EXPECT_EQ(20 * 75, up->Count(kBack, {0, 0, 20, 75}));
}

TEST_F(BarTest, DefaultColoursAreTheSystemColours)
{
    bar->SetBarColour(CLR_DEFAULT);
    bar->SetBackColour(CLR_DEFAULT);
    bar->SendMessage(PBM_SETPOS, 50);
    auto canvas = Paint();
    EXPECT_TRUE(canvas->SavePng("progressbar_system.png"));
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), canvas->At(0, 0));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), canvas->At(w - 1, 0));
}

TEST_F(BarTest, RedrawsOnlyWhenTheBarMovesByAWholePixel)
{
    MakeBar(100, 16, 0);
    bar->SendMessage(PBM_SETRANGE32, 0, 1000);
    UpdateWindow(bar->m_hWnd);
    int paints = bar->paints;
    bar->SendMessage(PBM_SETPOS, 1);  // the first position always draws
    EXPECT_EQ(++paints, bar->paints);
    bar->SendMessage(PBM_SETPOS, 5);  // still no whole pixel
    EXPECT_EQ(paints, bar->paints);
    bar->SendMessage(PBM_SETPOS, 10);
    EXPECT_EQ(++paints, bar->paints);
    bar->SendMessage(PBM_SETPOS, 10);
    EXPECT_EQ(paints, bar->paints);
    // After a new size the next position draws even at the same length.
    SetWindowPos(bar->m_hWnd, nullptr, 0, 0, 100, 20, SWP_NOMOVE | SWP_NOZORDER);
    UpdateWindow(bar->m_hWnd);
    paints = bar->paints;
    bar->SendMessage(PBM_SETPOS, 10);
    EXPECT_EQ(++paints, bar->paints);
}

TEST_F(BarTest, ThePaintOfTheWindowShowsWhatItDraws)
{
    bar->SendMessage(PBM_SETPOS, 30);
    UpdateWindow(bar->m_hWnd);
    TestCanvas screen(w, h);
    HDC window = GetDC(bar->m_hWnd);
    BitBlt(screen.dc(), 0, 0, w, h, window, 0, 0, SRCCOPY);
    ReleaseDC(bar->m_hWnd, window);
    EXPECT_TRUE(screen.SameAs(*Paint()));
    EXPECT_EQ(60, screen.Count(kBar, {0, 0, w, 1}));
}

TEST_F(BarTest, AnEmptyRangePaintsNothingButEndsThePaint)
{
    bar->SendMessage(PBM_SETRANGE32, 5, 5);
    bar->SendMessage(PBM_SETPOS, 5);
    RedrawWindow(bar->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    RECT pending;
    EXPECT_FALSE(GetUpdateRect(bar->m_hWnd, &pending, FALSE));
    TestCanvas canvas(w, h);
    HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    RECT all = canvas.Rect();
    FillRect(canvas.dc(), &all, magenta);
    DeleteObject(magenta);
    bar->SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
    EXPECT_EQ(w * h, canvas.Count(RGB(255, 0, 255), canvas.Rect()));
}

}  // namespace
