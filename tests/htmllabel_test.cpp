// The rich-text label and its colour texts: what the markup draws, read back
// as pixels from a memory canvas, the links and their clicks, and painting
// thousands of damaged texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "controls/HtmlColor.h"
#include "controls/HtmlLabel.h"
#include "tests/TestPixels.h"
#include "tests/WindowTest.h"

namespace {

// Checks a rich-text label from outside by turning markup into pixels and reading them back.
// LabelTest builds a parent window and a label for each test, Paint sets the markup and has the
// label draw into a memory canvas, and the tests then compare two canvases or look at the ink in a
// strip. Painting also fills the link table, so link tests paint first and then read rectangles,
// move the cursor or click. The colour parser and the browser command are tested without a window,
// and the last test paints damaged markup on a thread of its own.
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
// Lies in the WM_APP range, which Windows leaves to applications, so no system message can be
// mistaken for it in TestParent::WindowProc.
const UINT kAppMessage = WM_APP + 7;

// ---------------------------------------------------------------- colours

TEST(HtmlColorText, EachFormGivesItsColour)
{
    // A number is reduced to its low eight bits, so "-1,256,513" gives 255, 0 and 1. A comma
    // decides the form before "#" is considered, which is why "#1,2,3" is read as three numbers,
    // the first of them 0.
    struct Case {
        const char* text;
        COLORREF expected;
    } cases[] = {
        {"50,90,90", RGB(50, 90, 90)},
        {"110, 110, 110", RGB(110, 110, 110)},
        {"  1,2,3", RGB(1, 2, 3)},
        {"7,8", RGB(7, 8, 0)},             // no second comma: blue 0
        {"300,0,0", RGB(44, 0, 0)},        // low eight bits
        {"-1,256,513", RGB(255, 0, 1)},
        {"99999999999999999999,0,0", RGB(0xFF & 0, 0, 0)},
        {"x,y,z", RGB(0, 0, 0)},
        {"#FF0000", RGB(255, 0, 0)},
        {"#00ff80", RGB(0, 255, 128)},
        {"#1A2b3C", RGB(0x1A, 0x2B, 0x3C)},
        {"#FF00", RGB(0, 0, 0)},           // too short
        {"#FF00000", RGB(0, 0, 0)},        // too long
        {"#GG0000", RGB(0, 0, 0)},         // not hexadecimal
        {"red#", RGB(0, 0, 0)},            // "#" elsewhere
        {"#1,2,3", RGB(0, 2, 3)},          // a comma comes first
        {"blue", RGB(0, 0, 255)},
        {"BLUE", RGB(0, 0, 255)},
        {"lightGoldenRodYellow", RGB(250, 250, 210)},
        {"Gray", RGB(128, 128, 128)},
        {"LightGrey", RGB(211, 211, 211)},
        {"grey", RGB(0, 0, 0)},            // the other spelling is not a name
        {"lightgray", RGB(0, 0, 0)},
        {"blu", RGB(0, 0, 0)},
        {"blue ", RGB(0, 0, 0)},           // compared in full
        {"", RGB(0, 0, 0)},
    };
    // 99999999999999999999 mod 256 = 255 * ... computed below, not guessed.
    unsigned big = 0;
    // Reducing after each digit keeps the sum small, since the whole number does not fit an
    // unsigned. The remainders run 9, 99, 231, 15, 159, 63, 127, 255 and then stay at 255.
    for (char c : std::string("99999999999999999999"))
        big = (big * 10 + static_cast<unsigned>(c - '0')) % 256;
    // Row 6, counted from zero, is the twenty-digit text, and its value in the table is only
    // filled in here. A row added or removed above it has to move this index along.
    cases[6].expected = RGB(big, 0, 0);
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CHtmlColor(c.text).GetColor()) << '"' << c.text << '"';
    // A null pointer is accepted as a text and gives black, like the empty text.
    EXPECT_EQ(RGB(0, 0, 0), CHtmlColor(nullptr).GetColor());
}

// Colour texts damaged at random (they come from listings and the settings
// file): every one gives a colour, the same one each time, and one that is
// still "#" with six hexadecimal digits gives exactly those.
TEST(HtmlColorText, DamagedTextsGiveAColour)
{
    // The samples cover the three forms: numbers with commas, "#" with six digits, and names. Two
    // of the six are in the "#" form, which feeds the exact comparison at the end of the loop.
    const char* const fixtures[] = {"50,90,90", "110, 110, 110", "#1A2b3C", "#00ff80", "lightGoldenRodYellow", "Gray"};
    // The characters that carry meaning in a colour text, plus a control character and a byte
    // above 127, which is negative where char is signed.
    const char pieces[] = ",#-+ 0123456789aAfFgGxX\x01\xff";
    // The seed is fixed and mt19937 gives the same sequence everywhere, so a text that fails will
    // turn up again on the next run.
    std::mt19937 random(20050329);
    int hexForms = 0;
    for (int i = 0; i < 5000; ++i) {
        std::string text = fixtures[i % 6];
        for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits) {
            // The position may equal the size. Inserting and erasing are defined there, but
            // overwriting is not, hence the test of at in case 1.
            const size_t at = random() % (text.size() + 1);
            switch (random() % 4) {
            // The closing zero is left out of the choice by the minus one. A zero inside the text
            // would end it early for c_str().
            case 0: text.insert(at, 1, pieces[random() % (sizeof pieces - 1)]); break;
            case 1: if (at < text.size()) text[at] = pieces[random() % (sizeof pieces - 1)]; break;
            // Erasing past the end is cut off by std::string, so a stretch of up to three
            // characters needs no check.
            case 2: text.erase(at, random() % 4); break;
            // A run of up to twelve nines can go beyond what an int holds, so overflowing numbers
            // are among the damage.
            case 3: text.insert(at, std::string(1 + random() % 12, '9')); break;
            }
        }
        const COLORREF colour = CHtmlColor(text.c_str()).GetColor();
        // RGB leaves the top byte of a COLORREF at zero. A value such as CLR_INVALID slipping out
        // of the parser would show up here.
        EXPECT_EQ(0u, colour & 0xFF000000u) << '"' << text << '"';
        EXPECT_EQ(colour, CHtmlColor(text.c_str()).GetColor()) << '"' << text << '"';
        // Seven characters, "#" first and only hexadecimal digits after it: stoul below can then
        // neither fail nor overflow.
        if (text.size() == 7 && text[0] == '#' && text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
            ++hexForms;
            const unsigned long value = std::stoul(text.substr(1), nullptr, 16);
            // The text has red first, while a COLORREF holds red in its lowest byte, so the bytes
            // have to be taken apart. "#1A2b3C" is 0x1A2B3C, from which 0x1A becomes the red.
            EXPECT_EQ(RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF), colour) << text;
        }
    }
    EXPECT_GT(hexForms, 50) << "the damage leaves enough colours in the # form to compare";
}

// Seven greys exist and each is known in one spelling. Six of them use "gray" and the light one
// uses "grey", so a change that accepts both spellings breaks the second loop as well as the
// count.
TEST(HtmlColorText, KnowsTheHundredFortyNamesWithOneGreySpellingEach)
{
    EXPECT_EQ(140, CHtmlColor::NameCount());
    // With a null second argument LookupName is asked only whether the name exists.
    const char* kept[] = {"Gray", "DarkGray", "DimGray", "SlateGray", "DarkSlateGray", "LightSlateGray", "LightGrey"};
    const char* dropped[] = {"darkgrey", "darkslategrey", "dimgrey", "grey", "lightgray", "lightslategrey", "slategrey"};
    for (const char* name : kept)
        EXPECT_TRUE(CHtmlColor::LookupName(name, nullptr)) << name;
    for (const char* name : dropped)
        EXPECT_FALSE(CHtmlColor::LookupName(name, nullptr)) << name;
    struct Case {
        const char* name;
        COLORREF value;
    } samples[] = {
        {"AliceBlue", RGB(240, 248, 255)}, {"GreenYellow", RGB(173, 255, 47)}, {"Green", RGB(0, 128, 0)},
        {"RebeccaPurple", CLR_INVALID},    {"YellowGreen", RGB(154, 205, 50)}, {"Fuchsia", RGB(255, 0, 255)},
    };
    // GreenYellow, Green and YellowGreen stand side by side because a lookup that compared only
    // the beginning of a name would mix them up.
    for (const Case& c : samples) {
        // Starting from CLR_INVALID shows whether the lookup wrote anything. For the unknown name
        // the value has to be still untouched afterwards.
        COLORREF value = CLR_INVALID;
        CHtmlColor::LookupName(c.name, &value);
        EXPECT_EQ(c.value, value) << c.name;
    }
}

// ---------------------------------------------------------------- fixture

// A window that records what reaches it: STN_CLICKED from the label, and the
// message an "APP:" link sends.
class TestParent : public CWnd {
public:
    // Clicks add up over the whole test, so later expectations count the earlier ones too.
    int clicks = 0;
    // Holds the wParam of each message in the order of arrival, which is the number passed to
    // AddAppCommand.
    std::vector<WPARAM> appMessages;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // A control's notification code travels in the high word of wParam, the control's id in
        // the low word.
        if (HIWORD(wParam) == STN_CLICKED) {
            ++clicks;
            return TRUE;
        }
        return CWnd::OnCommand(wParam, lParam);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Handled here and not passed on, so the recorded numbers are the only trace the message
        // leaves.
        if (message == kAppMessage) {
            appMessages.push_back(wParam);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Gives a window that does nothing by itself: the parent to be subclassed, a command target that
// is to disappear, or a cover over a link. The caller destroys it.
HWND CreatePlainWindow(const char* title, DWORD style, int x, int y, int w, int h, HWND parent = nullptr)
{
    // The class is registered on the first call and the atom kept for the rest of the process,
    // because registering the same name a second time fails.
    static ATOM atom = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = "VistrelLabelTestWindow";
        return RegisterClassA(&wc);
    }();
    return CreateWindowExA(0, MAKEINTATOM(atom), title, style, x, y, w, h, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// The height is passed straight on to CreateFont, where a negative value means the height of the
// characters and a positive one that of the whole cell. The caller deletes the font.
HFONT MakeFont(int height, const char* face = "Tahoma", int weight = FW_NORMAL)
{
    return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, DEFAULT_PITCH, face);
}

class LabelTest : public ::testing::Test {
protected:
    // The parent's place on the screen. Cursor tests go through ClientToScreen and so do not
    // depend on these values.
    static const int kX = 40, kY = 40;

    void SetUp() override
    {
        // The font has to exist before MakeLabel, which sends it to the new control.
        font = MakeFont(-11);
        parent.SubclassWindow(CreatePlainWindow("Vistrel", WS_POPUP | WS_VISIBLE, kX, kY, 700, 500));
        ASSERT_TRUE(parent.m_hWnd);
        MakeLabel(300, 120, SS_LEFT);
    }
    // The order matters: the label's window goes while its parent still stands, and the font is
    // deleted only when no window uses it any longer.
    void TearDown() override
    {
        DestroyLabel();
        HWND p = parent.m_hWnd;
        if (p)
            DestroyWindow(p);
        DeleteObject(font);
    }

    // Also called in the middle of a test to get another size or alignment. The label is then a
    // new one, so commands, colours, text and own font given to the earlier one are gone and have
    // to be set again.
    void MakeLabel(int width, int height, DWORD style)
    {
        DestroyLabel();
        label = std::make_unique<CHtmlLabel>();
        HWND hwnd = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | style, 0, 0, width, height, parent.m_hWnd,
                                    reinterpret_cast<HMENU>(1029), GetModuleHandleA(nullptr), nullptr);
        ::SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // The static control already has its font when the label takes it over, as a control from
        // a dialog would.
        ASSERT_TRUE(label->SubclassWindow(hwnd));
        // White behind black is what the pixel tests build on: Ink(kWhite) finds whatever is not
        // background.
        label->SetBkColor(kWhite);
        label->SetTextColor(kBlack);
        // Recorded for the canvas and for the tests' arithmetic, so they follow the label in use
        // after a second MakeLabel.
        w = width;
        h = height;
    }
    // The window is destroyed while the object still exists to receive its last messages. With no
    // label yet, as on the first call from SetUp, nothing happens.
    void DestroyLabel()
    {
        if (label && label->m_hWnd)
            DestroyWindow(label->m_hWnd);
        label.reset();
    }

    // The label's paint of html, as WM_PRINTCLIENT draws it.
    std::unique_ptr<TestCanvas> Paint(const char* html)
    {
        // TRUE keeps the colours set on the label. With FALSE it would go back to the system
        // colours and Ink(kWhite) could find ink everywhere.
        label->SetHtmlText(html, TRUE);
        return Repaint();
    }
    // Paints again without touching the text, which shows whether one paint leaves something
    // behind that changes the next.
    std::unique_ptr<TestCanvas> Repaint()
    {
        auto canvas = std::make_unique<TestCanvas>(w, h);
        // The message is sent, not posted, so the drawing is finished on return. It goes to the
        // memory canvas and does not depend on what covers the label on the screen.
        label->SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas->dc()), PRF_CLIENT);
        return canvas;
    }

    // Measures with GDI alone, independent of the label's own layout. Blanks at the end count in
    // the width, whereas Ink sees only drawn pixels, so the two differ for a text such as "kort ".
    SIZE Extent(const char* text, HFONT f = nullptr)
    {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, f ? f : font);
        SIZE size = {};
        GetTextExtentPoint32A(dc, text, lstrlenA(text), &size);
        // The old font goes back in before the release, so the caller's font is not left selected
        // in a screen DC.
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        return size;
    }
    // The height comes from the font and not from the letters, so the sample text does not matter.
    int LineHeight() { return Extent("abcdefgABCDEFG").cy; }
    // A strip over the full width; the top row belongs to it, the bottom row does not.
    RECT Band(int top, int bottom) const { return {0, top, w, bottom}; }

    // A click as the user makes it: the cursor over the point, then the button.
    void ClickAt(POINT client)
    {
        POINT screen = client;
        ClientToScreen(label->m_hWnd, &screen);
        // The real cursor goes to the same point that the messages carry, so the label gets one
        // answer whether it reads lParam or asks for the cursor position.
        SetCursorPos(screen.x, screen.y);
        label->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.x, client.y));
        label->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
    }

    HFONT font = nullptr;
    TestParent parent;
    std::unique_ptr<CHtmlLabel> label;
    // The size of the label's window. With a scroll bar showing, the client area is narrower than
    // w, and such tests call GetClientRect.
    int w = 0, h = 0;
};

// ---------------------------------------------------------------- drawing

TEST_F(LabelTest, EmptyTextPaintsOnlyTheBackground)
{
    label->SetBkColor(RGB(12, 34, 56));
    auto canvas = Paint("");
    // For the 300 by 120 label this means all 36000 pixels; one stray dot is enough to fail.
    EXPECT_EQ(w * h, canvas->Count(RGB(12, 34, 56), canvas->Rect()));
}

// Texts that must look exactly alike: entities, stray "<", unknown tags and
// unbalanced counters each against a plain spelling of the same picture.
TEST_F(LabelTest, MarkupThatMeansTheSameDrawsTheSame)
{
    // In most rows the second text reaches the same picture by another road. An empty pair such as
    // "<b></b>" splits "<" from "B>" so that no tag arises, and a closing tag without its opening
    // one counts the other way: "</big>" makes the text one unit smaller.
    struct Case {
        const char* a;
        const char* b;
    } cases[] = {
        {"a<p>b", "a&lt;p&gt;b"},                         // a "<" that opens no tag is text
        {"&lt;B&gt;x", "<<b></b>B>x"},                     // an encoded "<" opens no tag, and is not bold
        {"&amp;lt;", "&<b></b>lt;"},                       // decoded once only
        {"&amp;nbsp;", "&<i></i>nbsp;"},
        {"&auml; &NBSP;", "&amp;auml; &amp;NBSP;"},      // unknown entities are text
        {"</B>ab", "ab"},                                  // the depth stays at 0
        {"</b></b><b>x</b>y", "<b>x</b>y"},
        {"<B>x</b>", "<b>x</B>"},                          // tags in any case
        {"<code>Kod</code>", "<font face=\"Courier New\">Kod</font>"},
        {"<font size=+8>H</font>", "H"},                   // no quotes: no size
        {"<font colour=\"red\" >x</font>", "x"},           // an unknown word
        {"<font color=red>x</font>", "x"},                 // no quotes: the rest is ignored
        {"<font size=\"+4\"></font>x", "x"},               // a closed size that drew nothing moves nothing
        {"<strike></strike><u></u>x", "x"},
        {"<big><big><big>H</big>", "<font size=\"+3\">H</font>"},  // a unit of height each
        {"<small><small>H", "<font size=\"-2\">H</font>"},
        {"</big>H", "<small>H"},
        {"</small>H", "<big>H"},
    };
    for (const Case& c : cases) {
        auto a = Paint(c.a);
        auto b = Paint(c.b);
        bool same = a->SameAs(*b);
        EXPECT_TRUE(same) << c.a << "  vs  " << c.b << " (drawn into mismatch_a.png and mismatch_b.png)";
        if (!same) {
            a->SavePng("mismatch_a.png");
            b->SavePng("mismatch_b.png");
        }
        // Two empty pictures are alike as well, so each row must also have drawn something. A
        // right edge of 0 means no ink was found.
        EXPECT_NE(0, a->Ink(kWhite).right) << c.a;
    }
}

TEST_F(LabelTest, AttributesChangeTheLook)
{
    // Three nested tags make the size differ by three units, enough to move pixels for certain.
    struct Case {
        const char* a;
        const char* b;
    } differ[] = {
        {"<b>Rapport</b>", "Rapport"},
        {"<i>Rapport</i>", "Rapport"},
        {"<u>Rapport</u>", "Rapport"},
        {"<strike>Rapport</strike>", "Rapport"},
        {"<big><big><big>Rapport</big></big></big>", "Rapport"},
        {"<small><small><small>Rapport</small></small></small>", "Rapport"},
        {"<font face=\"Liberation Mono\">Rapport</font>", "Rapport"},
    };
    for (const Case& c : differ)
        EXPECT_FALSE(Paint(c.a)->SameAs(*Paint(c.b))) << c.a;

    // Bold runs are wider than plain ones.
    auto bold = Paint("<b>Rapport</b>");
    auto plain = Paint("Rapport");
    // Merely being different would also hold for a bold text drawn in the wrong place, so the
    // direction is checked too.
    EXPECT_GT(bold->Ink(kWhite).right, plain->Ink(kWhite).right);
}

TEST_F(LabelTest, BoldWithoutItsEndStaysBoldOnEveryRepaint)
{
    auto first = Paint("ab<b>cd");
    // Were the bold count kept from the first paint, "ab" would come out bold in this one.
    auto again = Repaint();
    EXPECT_TRUE(first->SameAs(*again));
    EXPECT_TRUE(first->SameAs(*Paint("ab<b>cd</b>")));
    // Without this the two comparisons above would also hold for a label that ignores "<b>"
    // altogether.
    EXPECT_FALSE(first->SameAs(*Paint("abcd")));
}

// A run goes on exactly where the letters of the text before it ended: cut
// into runs that change nothing the eye sees, a text paints as in one piece,
// and the blank before a bold run is as wide as in plain text.
TEST_F(LabelTest, ARunGoesOnWhereTheLettersBeforeItEnded)
{
    // The tags leave the look alone: the font colour is the label's own black, the italic pair is
    // empty and the link adds no style. Only the places where the text is cut into runs differ.
    struct Case {
        const char* runs;
        const char* whole;
    } cases[] = {
        {"Datan som <font color=\"0,0,0\">Vistrel</font> använder", "Datan som Vistrel använder"},
        {"dig på <a href=\"x\"><font color=\"0,0,0\">Tablåprojektet</font></a>. Ju fler", "dig på Tablåprojektet. Ju fler"},
        {"Med många <i></i>användare i ryggen", "Med många användare i ryggen"},
    };
    for (const Case& c : cases) {
        auto runs = Paint(c.runs);
        auto whole = Paint(c.whole);
        bool same = runs->SameAs(*whole);
        EXPECT_TRUE(same) << c.runs << " (drawn into runs.png and whole.png)";
        if (!same) {
            runs->SavePng("runs.png");
            whole->SavePng("whole.png");
        }
    }

    const RECT line = Band(0, LineHeight());
    // Ink ends at the last letter, so the blank after "som" is not included. Searching from here
    // on finds the first letter of the next word.
    const int end = Paint("Datan som ")->Ink(kWhite, line).right;
    const int plain = Paint("Datan som Vistrel")->Ink(kWhite, {end, line.top, w, line.bottom}).left;
    const int bold = Paint("Datan som <b>Vistrel</b>")->Ink(kWhite, {end, line.top, w, line.bottom}).left;
    ASSERT_GT(plain, end);
    // One pixel of play is left because a bold letter may begin slightly further left or right in
    // its cell than a plain one.
    EXPECT_NEAR(plain, bold, 1) << "the blank before the bold run ends at " << end;
}

TEST_F(LabelTest, FontSizeAndColoursReachThePixels)
{
    // SIZE makes the character height that many units taller: +8 on -11 is -19.
    auto sized = Paint("<font size=\"+8\">H</font>");
    // The reference uses a font that really is that tall, set through WM_SETFONT, and the label's
    // normal font goes back before the next check.
    HFONT big = MakeFont(-19);
    ::SendMessageA(label->m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(big), FALSE);
    auto reference = Paint("H");
    ::SendMessageA(label->m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    EXPECT_TRUE(sized->SameAs(*reference));
    DeleteObject(big);

    // COLOR colours the letters, BGCOLOR the cells behind them; both end at </font>.
    auto coloured = Paint("<font color=\"#FF0000\" bgcolor=\"0,0,255\"><b>HHHH</b></font> <b>HHHH</b>");
    RECT line = Band(0, LineHeight());
    // Despite its name this spans everything on the line that is not white, the black word after
    // the tag included. Its right edge therefore lies in the plain part of the line.
    RECT blue = coloured->Ink(kWhite, line);
    EXPECT_GT(coloured->Count(RGB(255, 0, 0), line), 10);
    EXPECT_GT(coloured->Count(RGB(0, 0, 255), line), 10);
    // The cells are opaque: the run's background fills its whole height.
    EXPECT_EQ(RGB(0, 0, 255), coloured->At(1, 0));
    // Top and bottom row of the same column together show that the cell is filled over the line
    // height and not only behind the letters.
    EXPECT_EQ(RGB(0, 0, 255), coloured->At(1, LineHeight() - 1));
    // After </font> the base colours again.
    EXPECT_GT(coloured->Count(kBlack, line), 10);
    // The column is that of the last letter, so a background carried on beyond the closing tag
    // would show in its top row.
    EXPECT_EQ(kWhite, coloured->At(blue.right - 1, 0));
    // The colour of the tag's value in each form, and black for what is not a colour.
    struct Case {
        // Bold capitals have broad upright strokes, so more than ten pixels come out in the exact
        // colour.
        const char* html;
        COLORREF colour;
    } cases[] = {
        {"<font color=\"50,90,90\"><b>HHHH</b></font>", RGB(50, 90, 90)},
        {"<font color=\"110, 110, 110\"><b>HHHH</b></font>", RGB(110, 110, 110)},
        {"<FONT COLOR=\"blue\"><b>HHHH</b></FONT>", RGB(0, 0, 255)},
        {"<font color=\"BLUE\"><b>HHHH</b></font>", RGB(0, 0, 255)},
        {"<font face=\"x\" color=\"lime\" size=\"0\"><b>HHHH</b></font>", RGB(0, 255, 0)},
        {"<font colorx=\"teal\"><b>HHHH</b></font>", RGB(0, 128, 128)},    // the word is not checked further
        {"<font color=\"red><b>HHHH</b></font>", RGB(200, 100, 0)},       // no closing quote: no colour
        {"<font color=\"#FF00\"><b>HHHH</b></font>", RGB(0, 0, 0)},
        {"<font color=\"nocolour\"><b>HHHH</b></font>", RGB(0, 0, 0)},
    };
    // The base colour is changed so that two outcomes can be told apart: a value that is no colour
    // gives black, while a tag without a closing quote leaves this colour in force.
    label->SetTextColor(RGB(200, 100, 0));
    for (const Case& c : cases) {
        auto canvas = Paint(c.html);
        EXPECT_GT(canvas->Count(c.colour, line), 10) << c.html;
    }
    label->SetTextColor(kBlack);
}

TEST_F(LabelTest, RuleIsALineOfTheRuleColourAcrossTheWholeWidth)
{
    const COLORREF grey = RGB(110, 110, 110);
    auto canvas = Paint("abc<font color=\"110, 110, 110\"><hr size=1></font>def");
    std::vector<int> rows;
    // A row counts only if every pixel across the width has the colour. Letters leave gaps, so
    // text rows never qualify.
    for (int y = 0; y < h; ++y)
        if (canvas->Count(grey, Band(y, y + 1)) == w)
            rows.push_back(y);
    ASSERT_EQ(1u, rows.size());
    // The rule takes the first row of the next line, so for a first line of height lh it lies at y
    // = lh exactly.
    const int lh = LineHeight();
    // On a new line, below the first line's text and above the next one's.
    EXPECT_EQ(lh, rows[0]);
    EXPECT_EQ(0, canvas->Count(grey, Band(0, rows[0])));
    RECT below = canvas->Ink(kWhite, Band(rows[0] + 1, h));
    EXPECT_GT(below.top, rows[0]);
    // The line after the rule starts directly below it, and its ink must end within one line
    // height, give or take a pixel.
    EXPECT_LT(below.bottom, rows[0] + 1 + lh + 1);

    // The default rule is two pixels thick in the text colour, and a
    // thickness persists for the later rules of the paint.
    auto thick = Paint("a<hr>b<hr size=3>c<hr>d");
    std::vector<int> black;
    for (int y = 0; y < h; ++y)
        if (thick->Count(kBlack, Band(y, y + 1)) == w)
            black.push_back(y);
    // The first rule gives 2 rows, the second 3, and the third, which names no size, takes over
    // the 3: eight rows in all.
    EXPECT_EQ(2u + 3u + 3u, black.size());
}

TEST_F(LabelTest, LineBreaksStackLinesByTheLineHeight)
{
    const int lh = LineHeight();
    auto one = Paint("x");
    auto three = Paint("x<br><br>x");
    RECT first = one->Ink(kWhite);
    RECT both = three->Ink(kWhite);
    ASSERT_NE(0, first.bottom);
    EXPECT_EQ(first.top, both.top);
    // The second x stands on the third line, so it is the first picture moved down by two line
    // heights.
    EXPECT_EQ(first.bottom + 2 * lh, both.bottom);
    // The strip from the foot of the first x to the head of the second takes in the empty line,
    // and it has to be blank.
    EXPECT_EQ(0, three->Count(kBlack, Band(first.bottom, first.top + 2 * lh)));
    // A line feed in the text breaks the line too.
    EXPECT_TRUE(Paint("x\n\nx")->SameAs(*three));
}

TEST_F(LabelTest, WordsWrapAndALongWordIsClippedNotSplit)
{
    // A narrow label, so that short texts wrap and forty letters W are far wider than a line.
    MakeLabel(120, 80, SS_LEFT);
    const int lh = LineHeight();
    const std::string longWord(40, 'W');
    auto canvas = Paint(("kort " + longWord + " slut").c_str());
    RECT line1 = canvas->Ink(kWhite, Band(0, lh));
    RECT line2 = canvas->Ink(kWhite, Band(lh, 2 * lh));
    RECT line3 = canvas->Ink(kWhite, Band(2 * lh, 3 * lh));
    // The ink must end within "kort ", which shows that no part of the long word was drawn on the
    // first line.
    EXPECT_LT(line1.right, Extent("kort ").cx + 1);  // the word did not join the first line
    EXPECT_LE(line2.left, 1);                         // it starts the second line ...
    EXPECT_GE(line2.right, w - 2);                    // ... and runs to the edge, clipped
    EXPECT_LE(line3.left, 1);                         // the rest follows on the next line
    EXPECT_LT(line3.right, Extent("slut ").cx + 1);
    // A fourth line with ink would mean the long word had been split instead of clipped.
    EXPECT_EQ(0, canvas->Ink(kWhite, Band(3 * lh, h)).bottom);

    // "&nbsp;" binds: the two words wrap together.
    auto bound = Paint("aaaa bbbbbbb&nbsp;cccccccccccc");
    auto free = Paint("aaaa bbbbbbb cccccccccccc");
    // The joined words do not fit beside "aaaa" and leave the first line together; the line after
    // this one finds the letters c behind the letters b on the second line.
    EXPECT_LT(bound->Ink(kWhite, Band(0, lh)).right, Extent("aaaa ").cx);
    EXPECT_GT(bound->Ink(kWhite, Band(lh, 2 * lh)).right, Extent("bbbbbbb cccc").cx);
    // With an ordinary blank only "bbbbbbb" has to fit, so it stays on the first line and the rest
    // wraps.
    EXPECT_GT(free->Ink(kWhite, Band(0, lh)).right, Extent("aaaa b").cx);
}

TEST_F(LabelTest, ARunThatDoesNotFitOnTheOpenLineStartsTheNextOne)
{
    // Ten letters in bold fill much of 120 pixels, and ten more do not fit after them. No blank
    // stands between the runs, so the change of run itself has to serve as the place to break.
    MakeLabel(120, 80, SS_LEFT);
    const int lh = LineHeight();
    auto canvas = Paint("<b>aaaaaaaaaa</b>bbbbbbbbbb");
    RECT line1 = canvas->Ink(kWhite, Band(0, lh));
    RECT line2 = canvas->Ink(kWhite, Band(lh, 2 * lh));
    EXPECT_LT(line1.right, w - 2);
    EXPECT_LE(line2.left, 1);
    // The whole second run has to be there; two pixels are allowed for the empty edges of the
    // first and last letter.
    EXPECT_GE(line2.right, Extent("bbbbbbbbbb").cx - 2);
}

TEST_F(LabelTest, TextBelowTheLabelIsNotDrawn)
{
    const int lh = LineHeight();
    // One and a half lines high: the second line would fit only in part and must be left out as a
    // whole.
    MakeLabel(200, lh + lh / 2, SS_LEFT);
    std::string many;
    for (int i = 0; i < 2000; ++i)
        many += "rad<br>";
    auto canvas = Paint(many.c_str());
    // The text scrolls: the bar takes its width off the client area.
    RECT client;
    GetClientRect(label->m_hWnd, &client);
    EXPECT_LT(client.right, w);
    // Only the client width is examined, because the scroll bar's strip is not the text's to
    // paint.
    const RECT below = {0, lh, client.right, h};
    EXPECT_EQ(0, canvas->Ink(kWhite, below).bottom);  // no half line at the bottom
    // Guards the check above, which an empty canvas would pass as well.
    EXPECT_NE(0, canvas->Ink(kWhite, Band(0, lh)).bottom);
}

TEST_F(LabelTest, RightAlignedTextEndsAtTheRightEdgeAndCentredTextIsCentred)
{
    auto right = Paint("<right>Klar</right>");
    RECT ink = right->Ink(kWhite);
    // Two pixels of play cover the empty edge that a letter may have inside its cell.
    EXPECT_GE(ink.right, w - 2);
    EXPECT_LE(ink.right, w);
    EXPECT_NEAR(w - Extent("Klar").cx, ink.left, 2);

    // Here the control's style does the centring, with no tag in the text.
    MakeLabel(300, 60, SS_CENTER);
    RECT centred = Paint("Klar")->Ink(kWhite);
    EXPECT_NEAR(w / 2, (centred.left + centred.right) / 2, 2);
}

TEST_F(LabelTest, SubscriptAndSuperscriptMoveByHalfTheAscent)
{
    TEXTMETRICA tm = {};
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // The width of one x divides the line into two cells: the first holds the normal letter, the
    // second the moved one. Both are the same letter, so their top edges can be compared directly.
    const int xw = Extent("x").cx;
    // The break in front puts the letters on the second line, which leaves room above for the
    // raised one.
    auto sub = Paint("<br>x<sub>x</sub>");
    auto sup = Paint("<br>x<sup>x</sup>");
    RECT base = sub->Ink(kWhite, {0, 0, xw, h});
    RECT lowered = sub->Ink(kWhite, {xw, 0, 2 * xw, h});
    RECT raised = sup->Ink(kWhite, {xw, 0, 2 * xw, h});
    EXPECT_EQ(base.top + tm.tmAscent / 2, lowered.top);
    EXPECT_EQ(base.top - tm.tmAscent / 2, raised.top);
}

TEST_F(LabelTest, OwnFontIsTheBaseAndKeepsItsOwnWeight)
{
    LOGFONTA own = {};
    own.lfHeight = -24;
    own.lfWeight = FW_BOLD;
    lstrcpyA(own.lfFaceName, "Tahoma");
    // This font takes the place of the one sent by WM_SETFONT as the base of the drawing.
    label->SetLogFont(own);
    auto canvas = Paint("Hej <b>Hej</b>");
    // Bold tags leave the own font alone: both words look alike.
    const int word = Extent("Hej ", nullptr).cx;
    HFONT ownFont = CreateFontIndirectA(&own);
    const int ownWord = Extent("Hej ", ownFont).cx;
    // Shows that the large font is really in use for measuring; with equal widths the split into
    // two words below would prove nothing.
    EXPECT_GT(ownWord, word);
    RECT first = canvas->Ink(kWhite, {0, 0, ownWord, h});
    RECT second = canvas->Ink(kWhite, {ownWord, 0, w, h});
    // The first "Hej" is untagged and the second stands in bold tags, so equal width and height
    // mean that the tags changed nothing.
    EXPECT_EQ(first.right - first.left, second.right - second.left);
    EXPECT_EQ(first.bottom - first.top, second.bottom - second.top);

    // MeasureText gives the raw text's extent in that font.
    CSize measured = label->MeasureText("20:00-21:00 <b>Kanal</b>");
    // The tags are measured as ordinary characters here; the width is not that of the text as
    // drawn.
    EXPECT_EQ(Extent("20:00-21:00 <b>Kanal</b>", ownFont).cx, measured.cx);
    EXPECT_EQ(Extent("20:00-21:00 <b>Kanal</b>", ownFont).cy, measured.cy);
    DeleteObject(ownFont);
}

TEST_F(LabelTest, SetHtmlTextResetsOrKeepsTheColours)
{
    // Both setters return the colour they replace, which is the way this test reads the state.
    // Reading therefore writes, so each line depends on the one before it.
    EXPECT_EQ(kWhite, label->SetBkColor(RGB(1, 2, 3)));
    EXPECT_EQ(RGB(1, 2, 3), label->SetBkColor("#102030"));
    EXPECT_EQ(kBlack, label->SetTextColor("navy"));
    label->SetHtmlText("x", TRUE);
    // Sets the same value it expects back, so the colour is read without being changed.
    EXPECT_EQ(RGB(0x10, 0x20, 0x30), label->SetBkColor(RGB(0x10, 0x20, 0x30)));
    EXPECT_EQ(RGB(0, 0, 128), label->SetTextColor(RGB(0, 0, 128)));
    label->SetHtmlText("x", FALSE);
    // FALSE has put the label back on the system colours. The call returns that colour and sets
    // white again.
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), label->SetBkColor(kWhite));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), label->SetTextColor(kBlack));
    // The label takes the text as its window text.
    EXPECT_STREQ("x", label->GetWindowText());
}

// ---------------------------------------------------------------- links

TEST_F(LabelTest, LinkRectanglesCoverTheLinkTextAndStayTheSame)
{
    // The number 5 is what the target window gets as wParam when the link is followed.
    label->AddAppCommand(parent.m_hWnd, kAppMessage, 5, "visa");
    // Painting lays out the text and enters the links, so the table can be asked about only after
    // this.
    auto canvas = Paint("Se <a href=\"APP:visa\"><font color=\"blue\"><b>länk</b></font></a> här");
    ASSERT_EQ(1, label->GetLinkCount());
    RECT link = label->GetLinkRect(0);
    // The target is kept as it stood in the tag, quotes included; ActivateLink is the one that
    // deals with them.
    EXPECT_STREQ("\"APP:visa\"", label->GetLinkTarget(0));
    EXPECT_TRUE(label->IsHoverTimerRunning());
    // The link begins where "Se " ends, the blank included, and is one full line high, not just as
    // tall as its letters.
    EXPECT_EQ(Extent("Se ").cx, link.left);
    EXPECT_EQ(0, link.top);
    EXPECT_EQ(LineHeight(), link.bottom);
    EXPECT_GT(canvas->Count(RGB(0, 0, 255), link), 10);
    // Everything to the right of the link, down to the bottom: the link's colour must not run on
    // into the text after it.
    RECT outside = {link.right, 0, w, h};
    EXPECT_EQ(0, canvas->Count(RGB(0, 0, 255), outside));

    // A second paint gives the same table, not a longer one.
    Repaint();
    ASSERT_EQ(1, label->GetLinkCount());
    RECT again = label->GetLinkRect(0);
    EXPECT_TRUE(EqualRect(&link, &again));
    // A new text empties it.
    label->SetHtmlText("inga länkar", TRUE);
    // The table is checked after a paint of the new text, which holds no link to enter.
    Repaint();
    EXPECT_EQ(0, label->GetLinkCount());
}

TEST_F(LabelTest, ALinkOverTwoLinesHasOneRectangleOnItsLastLine)
{
    // At 100 pixels the link text cannot stay on one line.
    MakeLabel(100, 80, SS_LEFT);
    const int lh = LineHeight();
    Paint("ab <a href=\"x\">ett två tre fyra fem</a>");
    ASSERT_EQ(1, label->GetLinkCount());
    // The height is one line even though the link covers more, so a click on its earlier lines
    // lies outside the rectangle.
    RECT link = label->GetLinkRect(0);
    EXPECT_GE(link.top, lh);
    EXPECT_EQ(link.top + lh, link.bottom);
}

TEST_F(LabelTest, AClickOnALinkRunsItsTargetAndAClickBesideItReachesTheParent)
{
    label->AddAppCommand(parent.m_hWnd, kAppMessage, 5, "Visa");
    // A second command with another number, so that the 5 received below proves the right one was
    // picked.
    label->AddAppCommand(parent.m_hWnd, kAppMessage, 6, "andra");
    Paint("Se <a href=\"app:VISA\">länk</a> och <a href=\"APP:saknas\">trasig</a> här");
    // A link is entered even when no command has its name; whether it leads anywhere is decided on
    // the click.
    ASSERT_EQ(2, label->GetLinkCount());
    RECT link = label->GetLinkRect(0);

    ClickAt({(link.left + link.right) / 2, (link.top + link.bottom) / 2});
    EXPECT_EQ(std::vector<WPARAM>{5}, parent.appMessages);
    EXPECT_EQ(0, parent.clicks);

    // The lower right corner lies clear of the one line of text.
    ClickAt({w - 5, h - 5});
    EXPECT_EQ(1u, parent.appMessages.size());
    EXPECT_EQ(1, parent.clicks);

    // A link whose command is unknown does not take the click.
    RECT broken = label->GetLinkRect(1);
    ClickAt({(broken.left + broken.right) / 2, (broken.top + broken.bottom) / 2});
    EXPECT_EQ(1u, parent.appMessages.size());
    // Two in total: the click beside the links and this one, both handed on as STN_CLICKED.
    EXPECT_EQ(2, parent.clicks);
}

TEST_F(LabelTest, AClickOnALabelWithoutLinksReachesTheParent)
{
    Paint("Påminnelse: Rapport 19:30");
    ClickAt({10, 5});
    EXPECT_EQ(1, parent.clicks);
}

TEST_F(LabelTest, ApplicationCommandsAreMatchedWithoutCaseAndNeedTheirWindow)
{
    HWND gone = CreatePlainWindow("x", WS_POPUP, 0, 0, 10, 10);
    // Registered while the window still exists. The window is destroyed before the link is tried,
    // so the label has to find out at that moment that the target is gone.
    label->AddAppCommand(gone, kAppMessage, 1, "borta");
    label->AddAppCommand(parent.m_hWnd, kAppMessage, 2, "Visa");
    DestroyWindow(gone);
    // Quotes around the target are dropped, even two at the front, and neither prefix nor name
    // depends on case.
    EXPECT_TRUE(label->ActivateLink("\"\"APP:visa\"", SW_SHOW));
    EXPECT_TRUE(label->ActivateLink("App:VISA", SW_SHOW));
    // The name has to match in full; "visa" is only the beginning of "visa2".
    EXPECT_FALSE(label->ActivateLink("APP:visa2", SW_SHOW));
    EXPECT_FALSE(label->ActivateLink("APP:borta", SW_SHOW));
    EXPECT_FALSE(label->ActivateLink("APP:", SW_SHOW));
    // Two links were followed and three refused, and the refused ones sent nothing.
    EXPECT_EQ((std::vector<WPARAM>{2, 2}), parent.appMessages);
}

TEST_F(LabelTest, TheHandShowsOverALinkAndGoesAwayBesideIt)
{
    Paint("<a href=\"APP:x\">länk länk länk</a>");
    ASSERT_EQ(1, label->GetLinkCount());
    RECT link = label->GetLinkRect(0);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    // A known cursor to start from, so that the change below can only come from the label.
    SetCursor(arrow);

    POINT over = {(link.left + link.right) / 2, (link.top + link.bottom) / 2};
    ClientToScreen(label->m_hWnd, &over);
    SetCursorPos(over.x, over.y);
    // The timer message is sent directly instead of waiting for the interval. The label then looks
    // up where the cursor is.
    label->SendMessage(WM_TIMER, 1);
    HCURSOR hand = GetCursor();
    EXPECT_NE(arrow, hand);
    EXPECT_NE(nullptr, hand);
    // While it hovers the label keeps the class cursor from replacing the hand.
    EXPECT_EQ(FALSE, label->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(label->m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    EXPECT_EQ(hand, GetCursor());

    POINT beside = {w - 2, h - 2};
    ClientToScreen(label->m_hWnd, &beside);
    SetCursorPos(beside.x, beside.y);
    label->SendMessage(WM_TIMER, 1);
    // Leaving the link is noticed by the timer as well, and the label itself puts the arrow back.
    EXPECT_EQ(arrow, GetCursor());
    // Off the link the class cursor is the label's again.
    SetCursor(hand);
    // The hand was put back by the test, so the arrow can return only if the label lets this
    // message through to its normal handling.
    label->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(label->m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(arrow, GetCursor());
}

TEST(BrowserCommand, QuotesTheUrlAndRefusesWhatCouldEndTheArgument)
{
    // The URL appears once, quoted, at the end. A "%1" in the command goes, together with its own
    // quotes, and the blank in front of it stays, hence two blanks in the results. Blanks, "&" and
    // "|" are kept inside the quotes, while a quote or a control character in the URL gives an
    // empty command.
    struct Case {
        const char* registered;
        const char* url;
        const char* expected;
    } cases[] = {
        {"\"C:\\Program\\browser.exe\" -nohome \"%1\"", "http://www.imdb.com/find?q=Rapport;tt=1",
         "\"C:\\Program\\browser.exe\" -nohome  \"http://www.imdb.com/find?q=Rapport;tt=1\""},
        {"C:\\b.exe %1", "http://x/a b&c|d", "C:\\b.exe  \"http://x/a b&c|d\""},
        {"C:\\b.exe", "http://x/", "C:\\b.exe \"http://x/\""},
        {"C:\\b.exe \"%1\" %1", "mailto:a@b.se", "C:\\b.exe  \"mailto:a@b.se\""},
        {"C:\\b.exe %1", "http://x/\" & calc.exe \"", ""},
        {"C:\\b.exe %1", "http://x/\r\ncalc.exe", ""},
        {"C:\\b.exe %1", "http://x/\tx", ""},
        {"C:\\b.exe %1", "http://x/\x7f", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.expected, CHtmlLabel::MakeBrowserCommand(c.registered, c.url)) << c.url;
}

// ---------------------------------------------------------------- a look at it

TEST_F(LabelTest, DetailsLikeTextLooksRight)
{
    MakeLabel(420, 110, SS_LEFT);
    label->SetBkColor(RGB(255, 255, 255));
    const char* details =
        "<b>Ängel på väg</b> <font color=\"90,50,50\">(3/8)</font> "
        "<a href=\"http://www.imdb.com/find?q=%C4ngel%20p%E5%20v%E4g;tt=1\"><font color=\"40,40,140\">imdb</font></a>"
        "<font color=\"110, 110, 110\"><hr size=1></font>"
        "<font color=\"50,90,90\">Kategori: Drama, Komedi</font>"
        "<br>Svensk dramaserie från 2004. Åsa och Örjan flyttar till Göteborg &amp; möter "
        "&quot;grannen&quot; &lt;Bo&gt; &euro; 5 &bull; &copy; &trade; &nbsp;slut.";
    auto canvas = Paint(details);
    EXPECT_TRUE(canvas->SavePng("htmllabel_details.png"));
    // The pictures are for the eye; what is checked here is that the link was entered and drawn in
    // its own colour.
    ASSERT_EQ(1, label->GetLinkCount());
    EXPECT_GT(canvas->Count(RGB(40, 40, 140), label->GetLinkRect(0)), 5);

    MakeLabel(300, 60, SS_CENTER);
    auto title = Paint("<b><font size=\"+8\" face=\"Verdana\">Vistrel v0.2.1</font></b>");
    EXPECT_TRUE(title->SavePng("htmllabel_title.png"));
}

// ---------------------------------------------------------------- screen readers, scrolling, alignment

TEST_F(LabelTest, TheWindowTextIsThePlainTextWhileThePaintFollowsTheMarkup)
{
    // "<br>" and "<hr>" each become one line end, known entities their character, and whatever the
    // painter shows as text stays as it is. The literal is split after \xE4 because a hexadecimal
    // escape takes in all the digits that follow, and the d and e of "der" would count as such.
    struct Case {
        const char* markup;
        const char* plain;
    } cases[] = {
        {"<b>Rapport &amp; v\xE4" "der</b> <font color=\"90,50,50\">(3/8)</font>", "Rapport & v\xE4" "der (3/8)"},
        {"Nyheter<br>Sport<hr size=1>Slut", "Nyheter\r\nSport\r\nSlut"},
        {"&lt;b&gt; &quot;x&quot; &euro;&nbsp;5 &bogus;", "<b> \"x\" \x80 5 &bogus;"},
        {"<a href=\"http://x/\">imdb</a><RIGHT>h</RIGHT>", "imdbh"},
        {"a <font color=\"red\" never closed", "a <font color=\"red\" never closed"},
        {"1 < 2 <i>och</i> <x>", "1 < 2 och <x>"},
        {"", ""},
    };
    for (const Case& c : cases) {
        label->SetHtmlText(c.markup, TRUE);
        char text[256] = "";
        // Asks through the Windows call and not through the label's methods, since that is the way
        // a screen reader gets at the text.
        GetWindowTextA(label->m_hWnd, text, sizeof text);
        EXPECT_STREQ(c.plain, text) << c.markup;
        // The length has to be that of the plain text. A caller that sizes its buffer by it would
        // otherwise get the wrong amount.
        EXPECT_EQ(static_cast<LRESULT>(std::strlen(c.plain)), label->SendMessage(WM_GETTEXTLENGTH)) << c.markup;
        EXPECT_STREQ(c.markup, label->GetHtmlText()) << c.markup;
        EXPECT_STREQ(c.plain, CHtmlLabel::PlainText(c.markup)) << c.markup;
    }
    // Still drawn from the markup: bold, and the red of the font tag.
    auto marked = Paint("<b>Rapport</b> <font color=\"255,0,0\">x</font>");
    // Only a few pixels are asked for, as the red part is a single small letter.
    EXPECT_GT(marked->Count(RGB(255, 0, 0), marked->Rect()), 3);
    RECT bold = marked->Ink(kWhite, Band(0, LineHeight()));
    auto plain = Paint("Rapport");
    EXPECT_GT(bold.right - bold.left, plain->Ink(kWhite).right - plain->Ink(kWhite).left);
    // A text set through the window text is markup too.
    SetWindowTextA(label->m_hWnd, "<i>kursiv</i>");
    EXPECT_STREQ("<i>kursiv</i>", label->GetHtmlText());
    EXPECT_STREQ("kursiv", label->GetWindowText());
}

TEST_F(LabelTest, ALongTextScrollsByBarWheelAndKeys)
{
    const int lh = LineHeight();
    // Three of the twenty lines fit, so the text has to scroll.
    MakeLabel(200, 3 * lh, SS_LEFT);
    std::string lines;
    for (int i = 1; i <= 20; ++i)
        lines += "Rad " + std::to_string(i) + "<br>";
    label->SetHtmlText(lines.c_str(), TRUE);
    // Carries out a waiting paint now, before the styles and the content height are read.
    UpdateWindow(label->m_hWnd);
    EXPECT_NE(0, GetWindowLongA(label->m_hWnd, GWL_STYLE) & WS_VSCROLL) << "a scroll bar";
    EXPECT_NE(0, GetWindowLongA(label->m_hWnd, GWL_STYLE) & WS_TABSTOP) << "reached by Tab";
    // Without this answer a dialog would use the arrow keys to move between its controls and the
    // label would not get them.
    EXPECT_EQ(DLGC_WANTARROWS, label->SendMessage(WM_GETDLGCODE));
    // One line of play, because the last "<br>" opens a line that holds no text.
    EXPECT_NEAR(20 * lh, label->GetContentHeight(), lh);
    RECT client;
    GetClientRect(label->m_hWnd, &client);
    // The largest offset, at which the last of the content stands at the lower edge of the client
    // area.
    const int most = label->GetContentHeight() - client.bottom;
    // Gives the ink width of whatever line is at the top, which is enough to tell "Rad 1" from
    // "Rad 10" without reading letters.
    auto firstLine = [&] {
        auto canvas = Repaint();
        RECT ink = canvas->Ink(kWhite, {0, 0, client.right, lh});
        return ink.right - ink.left;
    };
    const int widthOfRad1 = firstLine();

    SetFocus(label->m_hWnd);
    // The steps build on one another, each starting from the offset the last one left. Page down
    // moves by the client height less one line, so with three lines showing it goes from lh to 3 *
    // lh. Moves beyond either end stop at 0 or at the largest offset.
    struct Step {
        UINT message;
        WPARAM wParam;
        int expected;
    } steps[] = {
        {WM_KEYDOWN, VK_DOWN, lh},
        {WM_KEYDOWN, VK_DOWN, 2 * lh},
        {WM_KEYDOWN, VK_UP, lh},
        {WM_KEYDOWN, VK_NEXT, lh + std::max(lh, static_cast<int>(client.bottom) - lh)},
        {WM_KEYDOWN, VK_END, most},
        {WM_KEYDOWN, VK_DOWN, most},
        {WM_KEYDOWN, VK_HOME, 0},
        {WM_KEYDOWN, VK_UP, 0},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 3 * lh},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0},
        {WM_VSCROLL, SB_LINEDOWN, lh},
        {WM_VSCROLL, SB_BOTTOM, most},
        {WM_VSCROLL, SB_TOP, 0},
    };
    for (const Step& step : steps) {
        // Posted and then pumped, so the message takes the way of real input through the queue.
        PostMessageA(label->m_hWnd, step.message, step.wParam, step.message == WM_KEYDOWN ? 1 : 0);
        wt::PumpPending();
        EXPECT_EQ(step.expected, label->GetScrollOffset()) << step.message << " " << step.wParam;
        SCROLLINFO info = {};
        info.cbSize = sizeof info;
        info.fMask = SIF_POS;
        GetScrollInfo(label->m_hWnd, SB_VERT, &info);
        // The bar's thumb has its own position and must agree with the offset used for drawing.
        EXPECT_EQ(step.expected, info.nPos);
    }
    // Scrolled by a line, "Rad 2" stands at the top; then "Rad 10" shows
    // wider than "Rad 1" where it was.
    label->SendMessage(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_NEAR(widthOfRad1, firstLine(), 1);
    // Eight lines more make nine in all, which brings the tenth line to the top.
    for (int i = 0; i < 8; ++i)
        label->SendMessage(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_GT(firstLine(), widthOfRad1 + 3);

    // A new text starts at the top; a short one has no bar and is no tab stop.
    label->SetHtmlText("kort", TRUE);
    UpdateWindow(label->m_hWnd);
    // The offset from the long text must not survive, or the short one would be drawn above the
    // visible area.
    EXPECT_EQ(0, label->GetScrollOffset());
    EXPECT_EQ(0, GetWindowLongA(label->m_hWnd, GWL_STYLE) & (WS_VSCROLL | WS_TABSTOP));
    EXPECT_NE(DLGC_WANTARROWS, label->SendMessage(WM_GETDLGCODE));
    PostMessageA(label->m_hWnd, WM_KEYDOWN, VK_DOWN, 1);
    wt::PumpPending();
    // The key is ignored when there is nothing to scroll.
    EXPECT_EQ(0, label->GetScrollOffset());
}

TEST_F(LabelTest, TheHandShowsOnlyWhereTheLinkCanBeSeen)
{
    Paint("<a href=\"APP:x\">l\xE4nk l\xE4nk l\xE4nk</a>");
    ASSERT_EQ(1, label->GetLinkCount());
    RECT link = label->GetLinkRect(0);
    POINT over = {(link.left + link.right) / 2, (link.top + link.bottom) / 2};
    ClientToScreen(label->m_hWnd, &over);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    // Nothing of another program over the label meanwhile.
    SetWindowPos(parent.m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    auto cursorOverLink = [&] {
        // The arrow is put back on each call, so a hand left from the call before cannot be taken
        // for a new one.
        SetCursor(arrow);
        SetCursorPos(over.x, over.y);
        label->SendMessage(WM_TIMER, 1);
        return GetCursor() != arrow;
    };
    ASSERT_TRUE(cursorOverLink()) << "the hand over the link as it shows";

    // Another window over the link.
    HWND cover = CreatePlainWindow("", WS_POPUP | WS_VISIBLE, over.x - 20, over.y - 20, 40, 40);
    // The parent was made topmost, so the cover has to be raised in the same way to lie above it.
    SetWindowPos(cover, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_FALSE(cursorOverLink()) << "covered";
    DestroyWindow(cover);
    // With the cover gone the hand returns, which ties its absence to the cover and not to a lost
    // link.
    EXPECT_TRUE(cursorOverLink());

    // The label hidden: its link was there, but cannot be seen.
    ShowWindow(label->m_hWnd, SW_HIDE);
    // Hiding leaves the entry in the link table, so the rectangle alone would still answer yes;
    // visibility has to be asked for separately.
    EXPECT_FALSE(cursorOverLink()) << "hidden";
    ShowWindow(label->m_hWnd, SW_SHOW);
}

TEST_F(LabelTest, AnAlignedLineOfSeveralRunsIsAlignedAsAWhole)
{
    // The two runs use the same font and weight, so the width of the whole line can be measured in
    // one piece.
    const int together = Extent("Kanal 1 (20:00)").cx;
    MakeLabel(300, 60, SS_CENTER);
    auto centred = Paint("<font color=\"0,0,200\">Kanal 1</font> (20:00)");
    centred->SavePng("htmllabel_centred_runs.png");
    RECT ink = centred->Ink(kWhite);
    EXPECT_NEAR(w / 2, (ink.left + ink.right) / 2, 2);
    // Runs centred each on its own would lie over one another in the middle, and the ink would be
    // narrower than the line.
    EXPECT_NEAR(together, ink.right - ink.left, 3) << "the runs side by side, not over each other";
    // The first run on the left, in its own colour.
    RECT blue = centred->Ink(kWhite, {0, 0, w / 2, h});
    EXPECT_GT(centred->Count(RGB(0, 0, 200), blue), 5);

    MakeLabel(300, 60, SS_LEFT);
    // One line carries both alignments: the word before the tag stays at the left while the two
    // runs inside it move to the right together.
    auto right = Paint("V\xE4nster<right><b>20:00</b> Rapport</right>");
    RECT line = right->Ink(kWhite);
    EXPECT_GE(line.right, w - 3);
    const RECT leftPart = right->Ink(kWhite, {0, 0, Extent("V\xE4nster").cx + 1, h});
    EXPECT_LE(leftPart.left, 1) << "the left text stays at the left";
    // Measured with its blank, which stands between the bold run and this one and moves along with
    // them.
    const int rightWidth = Extent(" Rapport").cx;
    RECT plainPart = right->Ink(kWhite, {w - rightWidth, 0, w, h});
    EXPECT_GT(plainPart.right - plainPart.left, rightWidth - 8) << "\" Rapport\" ends the line";

    // A link on a centred line is hit where it is drawn.
    MakeLabel(300, 60, SS_CENTER);
    auto linked = Paint("<a href=\"APP:x\">imdb</a> mer");
    ASSERT_EQ(1, label->GetLinkCount());
    const RECT hit = label->GetLinkRect(0);
    // The rectangle has to be shifted together with the run, or the click area would stay at the
    // left edge.
    EXPECT_NEAR(linked->Ink(kWhite).left, hit.left, 2);
}

TEST_F(LabelTest, SystemColoursAreFollowedUnlessTheLabelWasGivenItsOwn)
{
    label->SetHtmlText("text", FALSE);  // the system's colours
    const int element = COLOR_WINDOW;
    // This colour belongs to the whole desktop and not to the test, so it is remembered and put
    // back.
    const COLORREF before = GetSysColor(element);
    const COLORREF changed = RGB(210, 235, 210);
    ASSERT_TRUE(SetSysColors(1, &element, &changed));
    // Windows announces the change to top-level windows only, so the child label is told by hand.
    label->SendMessage(WM_SYSCOLORCHANGE);
    auto followed = Repaint();
    // Put back before the comparison, so a failure does not leave the desktop in the test's
    // colour.
    SetSysColors(1, &element, &before);
    label->SendMessage(WM_SYSCOLORCHANGE);
    // The lower right corner is clear of the text and shows the plain background.
    EXPECT_EQ(changed, followed->At(w - 2, h - 2));

    label->SetBkColor(RGB(1, 2, 3));
    SetSysColors(1, &element, &changed);
    // The same message as before, but now the label has a colour of its own and must keep it.
    label->SendMessage(WM_SYSCOLORCHANGE);
    auto own = Repaint();
    SetSysColors(1, &element, &before);
    EXPECT_EQ(RGB(1, 2, 3), own->At(w - 2, h - 2));
}

// ---------------------------------------------------------------- robustness

const char* const kFixtures[] = {
    "<b>Ängel på väg</b> <font color=\"90,50,50\">(3/8)</font> <a href=\"http://www.imdb.com/find?q=x;tt=1\">"
    "<font color=\"40,40,140\">imdb</font></a><font color=\"110, 110, 110\"><hr size=1></font>"
    "<font color=\"50,90,90\">Kategori: Film, Drama</font><br>&lt;b&gt; &amp;amp; text",
    "<font size=\"+4\" face=\"Verdana\"><b>Kanal 1</b> (20:00-21:00 )</font><br><font size=\"+8\" face=\"Verdana\">"
    "Rapport</font><br>",
    "<b>Välkommen!</b> <a href=\"mailto:a@example.org\"><font color=\"blue\">Namn</font></a>.<br><br>"
    "<i>Den här rutan visas bara första gången.</i><right>höger</right><sub>1</sub><sup>2</sup><big>B</big>"
    "<small>s</small><strike>x</strike><u>u</u><code>c</code><font bgcolor=\"#FFEE00\">bg</font>&nbsp;&para;",
    "<b>%c</b> Datum och tid (2005-02-23 20:00:00)<br><b>%#d, %#H</b> Tar bort inledande 0:or om det finns några.<br> <br>",
};

// Damages that reach the edges of the markup: unclosed tags and entities, a
// tag at the very end, counters below zero, wild sizes and colours.
const char* const kPieces[] = {
    "<FONT", "<A HREF=", "<HR", "&", "&amp", "<", ">", "\"", "</B>", "</SUB>", "</SUP>", "</FONT>", "<HR SIZE=",
    "<hr size=99999999999>", "<hr size=-7>", "<font size=\"-99999999999\">", "<font size=\"+2147483647\">",
    "<font color=\"300,-5,99999999999\">", "<font face=\"", "<BIG><BIG><BIG>", "</SMALL></SMALL>", "<SUB><SUB>",
    "<SUP>", "<BR>", "\r\n", "\n", "\x01", "\x01\x7f", "&nbsp;&nbsp;", "<RIGHT>", "</A>",
    "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
};

// Works on its own copy of the text and takes the generator by reference, so each call goes on in
// the sequence and the same sample is damaged differently every time.
std::string Mutate(std::string text, std::mt19937& random)
{
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits; ++e) {
        size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        switch (random() % 6) {
        case 0:  // cut the end off
            // The position never exceeds the size, so this can only shorten the text.
            text.resize(at);
            break;
        case 1:  // drop a stretch
            text.erase(at, random() % 12);
            break;
        case 2:  // put in a damaging piece
            text.insert(at, kPieces[random() % (sizeof kPieces / sizeof kPieces[0])]);
            break;
        // The new byte may also be zero. Read through c_str() the text then ends at that point.
        case 3:  // change a byte
            if (at < text.size())
                text[at] = static_cast<char>(random() % 256);
            break;
        case 4:  // repeat a stretch
            if (at < text.size())
                text.insert(at, text.substr(at, random() % 40));
            break;
        case 5:  // end on a piece
            // Puts the piece at the very end, where an unfinished tag or entity has nothing after
            // it.
            text += kPieces[random() % (sizeof kPieces / sizeof kPieces[0])];
            break;
        }
    }
    return text;
}

TEST(LabelRobustness, DamagedTextsAllPaintToTheirEnd)
{
    // The texts are painted on a thread of their own, so that one that never
    // ends is caught here and named instead of stalling the run.
    const int kTexts = 3000;
    // Shared by both threads: the painter counts finished texts, the test thread reads the count
    // to see progress.
    std::atomic<int> done(0);
    std::vector<std::string> texts;
    std::mt19937 random(20050328);
    for (int i = 0; i < kTexts; ++i)
        texts.push_back(Mutate(kFixtures[i % (sizeof kFixtures / sizeof kFixtures[0])], random));
    // And the long word on its own, far wider than the label.
    texts.push_back(std::string(20000, 'W'));

    // The window is created, used and destroyed on this thread. A window belongs to the thread
    // that made it, so messages sent to it are handled here at once and do not wait for the test
    // thread.
    std::thread painter([&] {
        HFONT f = MakeFont(-11);
        HWND hwnd = CreateWindowExA(0, "STATIC", "", WS_POPUP | SS_LEFT, 0, 0, 240, 120, nullptr, nullptr,
                                    GetModuleHandleA(nullptr), nullptr);
        ::SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(f), FALSE);
        {
            CHtmlLabel label;
            label.SubclassWindow(hwnd);
            TestCanvas canvas(240, 120);
            for (const std::string& text : texts) {
                label.SetHtmlText(text.c_str(), TRUE);
                // Draws straight into the canvas, so the window can stay hidden.
                label.DrawHtml(canvas.dc(), canvas.Rect());
                // Counted after the drawing, so while a text is being painted the value is that
                // text's index.
                ++done;
            }
        }
        DestroyWindow(hwnd);
        DeleteObject(f);
    });

    // The limit is for the time without progress, not for the whole run: each finished text that
    // is noticed starts it anew.
    const auto limit = std::chrono::seconds(20);
    // No count can be -1, so the first pass always sees a change and starts the clock.
    int seen = -1;
    auto since = std::chrono::steady_clock::now();
    while (done < static_cast<int>(texts.size())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (done != seen) {
            seen = done;
            since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since > limit) {
            // With seen texts finished, the one at index seen is the one still being painted.
            ADD_FAILURE() << "painting did not end for text " << seen << ": " << texts[static_cast<size_t>(seen)];
            std::fflush(nullptr);
            // A running thread cannot be stopped from here, and joining it would wait for ever.
            // The process is therefore ended with an error code, after the output has been flushed
            // so that the message is not lost.
            TerminateProcess(GetCurrentProcess(), 1);
        }
    }
    // Reached only when all texts are counted; it waits for the painter to clear up its window and
    // font.
    painter.join();
    EXPECT_EQ(static_cast<int>(texts.size()), done.load());
}

}  // namespace
