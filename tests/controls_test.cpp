#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "controls/ColourFont.h"

namespace {

TEST(ColourFontText, DefaultIsTimesNewRomanInBlack)
{
    CColourFont font;
    EXPECT_STREQ("-12,0,0,0,400,0,0,0,0,0,0,2,18,Times New Roman,0", font.ToString());
    EXPECT_NE(nullptr, font.font.m_hObject);
}

TEST(ColourFontText, ReadsEveryField)
{
    CColourFont font;
    font.FromString("-37,1,2,3,700,4,5,6,7,3,2,1,34,Verdana,8388608");
    const LOGFONTA& f = font.logFont;
    EXPECT_EQ(-37, f.lfHeight);
    EXPECT_EQ(1, f.lfWidth);
    EXPECT_EQ(2, f.lfEscapement);
    EXPECT_EQ(3, f.lfOrientation);
    EXPECT_EQ(700, f.lfWeight);
    EXPECT_EQ(4, f.lfItalic);
    EXPECT_EQ(5, f.lfUnderline);
    EXPECT_EQ(6, f.lfStrikeOut);
    EXPECT_EQ(7, f.lfCharSet);
    EXPECT_EQ(3, f.lfOutPrecision);
    EXPECT_EQ(2, f.lfClipPrecision);
    EXPECT_EQ(1, f.lfQuality);
    EXPECT_EQ(34, f.lfPitchAndFamily);
    EXPECT_STREQ("Verdana", f.lfFaceName);
    EXPECT_EQ(0x00800000u, font.GetColor());
    EXPECT_EQ(RGB(0, 0, 128), font.GetColor());

    // The font handle follows the new description.
    LOGFONTA made;
    ASSERT_GT(font.font.GetLogFont(&made), 0);
    EXPECT_EQ(-37, made.lfHeight);
    EXPECT_EQ(700, made.lfWeight);
}

TEST(ColourFontText, RoundTripsThroughTheTextForm)
{
    const char* texts[] = {
        "-37,0,0,0,700,0,0,0,0,3,2,1,34,Verdana,8388608",
        "-12,0,0,0,400,0,0,0,0,0,0,2,18,Times New Roman,0",
        "20,5,900,900,100,1,1,1,255,7,255,4,49,Courier New,16777215",
    };
    for (const char* text : texts) {
        CColourFont a;
        a.FromString(text);
        EXPECT_STREQ(text, a.ToString());
        CColourFont b;
        b.FromString(a.ToString());
        EXPECT_EQ(0, std::memcmp(&a.logFont, &b.logFont, sizeof a.logFont)) << text;
        EXPECT_EQ(a.GetColor(), b.GetColor()) << text;
    }
}

TEST(ColourFontText, DamagedTextYieldsZeros)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", "0,0,0,0,0,0,0,0,0,0,0,0,0,,0"},
        // Without any comma every field is empty and the whole text is left
        // for the colour, which atol reads (as a 32-bit COLORREF).
        {"-37", "0,0,0,0,0,0,0,0,0,0,0,0,0,,4294967259"},
        {"abc,def", "0,0,0,0,0,0,0,0,0,0,0,0,0,,0"},
        // Fields after the face name are absent: the colour is what is left.
        {"1,2,3,4,5,6,7,8,9,10,11,12,13,Arial", "1,2,3,4,5,6,7,8,9,10,11,12,13,,0"},
        // Byte fields keep their low eight bits.
        {"0,0,0,0,0,300,0,0,0,0,0,0,0,Arial,5", "0,0,0,0,0,44,0,0,0,0,0,0,0,Arial,5"},
    };
    for (const Case& c : cases) {
        CColourFont font;
        font.FromString(c.text);
        EXPECT_STREQ(c.expected, font.ToString()) << '"' << c.text << '"';
    }
}

// Font texts damaged at random, as a settings file may hold them: each reads
// to a face name that ends inside its field, and what it reads comes back
// unchanged from its own text form, which is how the settings keep it.
TEST(ColourFontText, DamagedTextsReadToAValueThatRoundTrips)
{
    const char* const fixtures[] = {"-37,0,0,0,700,0,0,0,0,3,2,1,34,Verdana,8388608",
                                    "-12,0,0,0,400,1,1,1,0,0,0,2,18,Times New Roman,255",
                                    "-11,0,0,0,400,0,0,0,0,0,0,0,0,ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn,16777215"};
    const char* const pieces[] = {",", "-", "99999999999", "4294967296", " ", "\xe5", "\x01", ",,", "x"};
    std::mt19937 random(20050330);
    for (int i = 0; i < 4000; ++i) {
        std::string text = fixtures[i % 3];
        for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits) {
            const size_t at = random() % (text.size() + 1);
            switch (random() % 4) {
            case 0: text.insert(at, pieces[random() % 9]); break;
            case 1: text.erase(at, 1 + random() % 6); break;
            case 2: if (at < text.size()) text[at] = static_cast<char>(1 + random() % 255); break;
            case 3: text.resize(at); break;
            }
        }
        CColourFont read;
        read.FromString(text.c_str());
        ASSERT_NE(nullptr, std::memchr(read.logFont.lfFaceName, '\0', LF_FACESIZE)) << text;
        const CString form = read.ToString();
        CColourFont again;
        again.FromString(form);
        EXPECT_EQ(0, std::memcmp(&read.logFont, &again.logFont, sizeof read.logFont)) << text << " -> " << form.c_str();
        EXPECT_STREQ(form, again.ToString()) << text;
        // The colour is read as a signed number: one at or above 2^31 (not
        // a colour anyway) does not come back through "%u".
        if (read.GetColor() < 0x80000000u) {
            EXPECT_EQ(read.GetColor(), again.GetColor()) << text;
        }
    }
}

TEST(ColourFontText, LongFaceNameKeepsItsFirst31Characters)
{
    CColourFont font;
    font.FromString("-12,0,0,0,400,0,0,0,0,0,0,2,18,ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn,255");
    EXPECT_STREQ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcde", font.logFont.lfFaceName);
    EXPECT_EQ(255u, font.GetColor());
}

TEST(ColourFontText, CopiesOwnTheirFont)
{
    CColourFont a;
    a.FromString("-20,0,0,0,700,0,0,0,0,0,0,2,18,Arial,42");
    CColourFont b(a);
    EXPECT_NE(a.font.m_hObject, b.font.m_hObject);
    EXPECT_STREQ(a.ToString(), b.ToString());
    CColourFont c;
    c = a;
    EXPECT_NE(a.font.m_hObject, c.font.m_hObject);
    EXPECT_STREQ(a.ToString(), c.ToString());
}

}
