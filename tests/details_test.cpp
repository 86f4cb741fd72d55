// The details pane's text of a programme, and how the label shows it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls/HtmlLabel.h"
#include "framework/Globals.h"
#include "guide/Guide.h"
#include "tests/TestPixels.h"

namespace {

// The search link is split around its query: kLink ends inside the open href value, and kLinkEnd
// closes that value after its fixed tail. A test joins kLink, the percent-encoded title and
// kLinkEnd. The texts are compared exactly, so a change to the markup in GetDetailsText, even to a
// space, has to be repeated here.
const char kLink[] = "<a href=\"http://www.imdb.com/find?q=";
const char kLinkEnd[] = ";tt=1\"><font color=\"40,40,140\">imdb</font></a>";
const char kRule[] = "<font color=\"110, 110, 110\"><hr size=1></font>";

// Arguments left out become empty texts or an empty category list, which is how a case says that
// the programme lacks that piece.
CProgramme Programme(const char* title, const char* episode = "", const char* desc = "",
                     std::initializer_list<const char*> categories = {})
{
    CProgramme p;
    p.title = title;
    p.episode = episode;
    p.desc = desc;
    for (const char* c : categories)
        p.categories.Add(c);
    return p;
}

class DetailsTest : public ::testing::Test {
protected:
    // g_programFolder is a global and outlives the fixture object, so it is put back after each
    // test to keep a change from reaching the next one.
    void SetUp() override { savedFolder = g_programFolder; }
    void TearDown() override { g_programFolder = savedFolder; }

    CString Details(const CProgramme& p)
    {
        // The list is emptied first so that the programme is at row 0 on every call, and one test
        // can ask for many programmes in turn.
        guide.programmes.RemoveAll();
        guide.programmes.Add(p);
        return guide.GetDetailsText(0);
    }

    CString savedFolder;
    CGuide guide{nullptr, nullptr, nullptr};
};

TEST_F(DetailsTest, EachPieceAppearsOnlyWhenTheProgrammeHasIt)
{
    // The break after the rule moves with the categories: without them it follows the rule
    // directly, with them it follows the category line. An empty description adds nothing, so the
    // last case ends at that break.
    struct Case {
        CProgramme programme;
        std::string expected;
    } cases[] = {
        {Programme("Rapport"),
         std::string("<b>Rapport</b> ") + kLink + "Rapport" + kLinkEnd + kRule + "<br>"},
        {Programme("Rapport", "3/8"),
         std::string("<b>Rapport</b> <font color=\"90,50,50\">(3/8)</font> ") + kLink + "Rapport" + kLinkEnd + kRule +
             "<br>"},
        {Programme("Rapport", "", "Nyheter.", {"Film", "Drama"}),
         std::string("<b>Rapport</b> ") + kLink + "Rapport" + kLinkEnd + kRule +
             "<font color=\"50,90,90\">Kategori: Film, Drama</font><br>Nyheter."},
        {Programme("Rapport", "", "", {"Nyheter"}),
         std::string("<b>Rapport</b> ") + kLink + "Rapport" + kLinkEnd + kRule +
             "<font color=\"50,90,90\">Kategori: Nyheter</font><br>"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.expected.c_str(), Details(c.programme));
}

TEST_F(DetailsTest, ListingTextsAreEscapedAndTheLinkQueryIsPercentEncoded)
{
    // The title appears twice under different rules: HTML entities in the bold text, percent codes
    // in the query. The expected %E5 and %E4 are single bytes, so the narrow literals here must
    // stay in a one-byte encoding. An "&amp;" in the description comes out as "&amp;amp;" because
    // listing texts count as plain text, not markup.
    CString text = Details(Programme("Tom & \"Jerry\" <b>på</b> väg", "<1>", "<a href=\"APP:x\">klick</a> &amp; mer",
                                     {"Barn & ungdom", "<i>"}));
    std::string expected = std::string("<b>Tom &amp; &quot;Jerry&quot; &lt;b&gt;på&lt;/b&gt; väg</b> ") +
                           "<font color=\"90,50,50\">(&lt;1&gt;)</font> " + kLink +
                           "Tom%20%26%20%22Jerry%22%20%3Cb%3Ep%E5%3C%2Fb%3E%20v%E4g" + kLinkEnd + kRule +
                           "<font color=\"50,90,90\">Kategori: Barn &amp; ungdom, &lt;i&gt;</font>" +
                           "<br>&lt;a href=&quot;APP:x&quot;&gt;klick&lt;/a&gt; &amp;amp; mer";
    EXPECT_STREQ(expected.c_str(), text);

    // Letters, digits and - _ . ~ pass unchanged, other bytes become % and two upper-case hex
    // digits. "\x01" needs its leading zero, and "\xFF" goes wrong if a negative char is widened
    // with its sign.
    struct Case {
        const char* title;
        const char* query;
    } queries[] = {
        {"Ängel", "%C4ngel"},
        {"a-b_c.d~e09AZ", "a-b_c.d~e09AZ"},
        {"100% +/=?;#", "100%25%20%2B%2F%3D%3F%3B%23"},
        {"\x01\xFF", "%01%FF"},
    };
    for (const Case& q : queries) {
        std::string link = std::string(kLink) + q.query + kLinkEnd;
        EXPECT_NE(std::string::npos, Details(Programme(q.title)).str().find(link)) << q.title;
    }
}

TEST_F(DetailsTest, NoRowGivesNoText)
{
    // With one programme, -1 and 1 lie just outside the valid rows. The last check shows that row
    // 0 has text, so the empty results come from the row number.
    guide.programmes.Add(Programme("Rapport"));
    EXPECT_STREQ("", guide.GetDetailsText(-1));
    EXPECT_STREQ("", guide.GetDetailsText(1));
    EXPECT_STRNE("", guide.GetDetailsText(0));
}

// The pane's parent: the description's markup must not reach it as a command.
class Pane : public CWnd {
public:
    int clicks = 0;
    int commands = 0;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // The high word of wParam holds the notification code. STN_CLICKED is 0.
        if (HIWORD(wParam) == STN_CLICKED) {
            ++clicks;
            return TRUE;
        }
        return FALSE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The message is only counted here and still goes on to the base class.
        if (message == WM_APP + 3)
            ++commands;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_F(DetailsTest, InTheLabelOnlyTheSearchLinkIsALink)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VistrelDetailsTestWindow";
    RegisterClassA(&wc);
    Pane pane;
    pane.SubclassWindow(CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 30, 30, 500, 200, nullptr,
                                        nullptr, wc.hInstance, nullptr));
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH, "Tahoma");
    HWND hwnd = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 480, 120, pane.m_hWnd,
                                reinterpret_cast<HMENU>(1029), wc.hInstance, nullptr);
    ::SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    {
        CHtmlLabel label;
        label.SubclassWindow(hwnd);
        // The command "x" is registered so that an APP:x link would really post something if the
        // markup got through. Without it, a count of zero commands would prove nothing.
        label.AddAppCommand(pane.m_hWnd, WM_APP + 3, 0, "x");
        label.SetHtmlText(Details(Programme("<a href=\"APP:x\">Titel</a>", "",
                                            "<a href=\"APP:x\">klicka här klicka här klicka här</a>")),
                          TRUE);
        TestCanvas canvas(480, 120);
        label.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
        EXPECT_TRUE(canvas.SavePng("details_markup.png"));
        ASSERT_EQ(1, label.GetLinkCount());
        // The target keeps the quotes of the href value. The title's own markup is present only as
        // percent codes inside the query.
        EXPECT_STREQ("\"http://www.imdb.com/find?q=%3Ca%20href%3D%22APP%3Ax%22%3ETitel%3C%2Fa%3E;tt=1\"",
                     label.GetLinkTarget(0));

        // A click on the description's would-be link is a click on text.
        POINT point = {40, label.GetLinkRect(0).bottom + 20};
        ClientToScreen(hwnd, &point);
        // The cursor is moved to the same spot as the click message, so code that asks for the
        // cursor position and code that reads lParam agree.
        SetCursorPos(point.x, point.y);
        label.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, label.GetLinkRect(0).bottom + 20));
        EXPECT_EQ(0, pane.commands);
        EXPECT_EQ(1, pane.clicks);
    }
    // The label object has already gone out of scope while its window still existed. The font goes
    // last, since WM_SETFONT leaves it with the caller and the control uses it until destroyed.
    DestroyWindow(hwnd);
    DestroyWindow(pane.m_hWnd);
    DeleteObject(font);
}

}  // namespace
