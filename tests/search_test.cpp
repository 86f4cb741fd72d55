// The search over the cached schedule files: what matches, which files and
// programmes are searched, and what is kept between searches.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/MessageBox.h"
#include "guide/GuideSearch.h"
#include "tests/ProgramFolder.h"

namespace {

std::vector<std::string> g_told;

int RecordMessage(HWND, const char* text, const char*, UINT)
{
    g_told.push_back(text);
    return IDOK;
}

// One programme of a fixture file; start and stop are XMLTV times.
struct Entry {
    const char* start;
    const char* stop;
    const char* title;
    const char* desc;
    std::vector<const char*> categories;
};

void WriteFile(const CString& path, const std::string& bytes)
{
    FILE* f = fopen(path, "wb");
    ASSERT_NE(nullptr, f) << path.c_str();
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// A schedule file as the server sends it, left unpacked: the reader passes
// text that is no gzip through as it stands.
void WriteSchedule(const CString& path, const char* channel, const std::vector<Entry>& entries)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<tv>\n";
    for (const Entry& e : entries) {
        text += std::string("<programme start=\"") + e.start + "\" stop=\"" + e.stop + "\" channel=\"" + channel +
                "\">\n  <title lang=\"sv\">" + e.title + "</title>\n";
        if (e.desc)
            text += std::string("  <desc lang=\"sv\">") + e.desc + "</desc>\n";
        for (const char* c : e.categories)
            text += std::string("  <category lang=\"sv\">") + c + "</category>\n";
        text += "</programme>\n";
    }
    text += "</tv>\n";
    WriteFile(path, text);
}

class Search : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_told.clear();
        SetMessageBoxHook(&RecordMessage);
        WriteSchedule(folder.data + "kanal1.se_2005-03-28.xml.gz", "kanal1.se",
                      {
                          {"20050328180000 +0200", "20050328190000 +0200", "Allsvenskan: Malmö - IFK", nullptr, {"Sport"}},
                          {"20050328210000 +0200", "20050328230000 +0200", "Allsvenskan: AIK - Hammarby",
                           "Fotboll direkt från Friends Arena.", {"Sport"}},
                          {"20050328200000 +0200", "20050328210000 +0200", "Åsa-Nisse i Rom", "Komedi.", {"Film"}},
                          {"20050328230000 +0200", "20050329000000 +0200", "Olé Olé", "Spansk musik.", {"Musik"}},
                      });
        WriteSchedule(folder.data + "kanal1.se_2005-03-29.xml.gz", "kanal1.se",
                      {
                          {"20050329200000 +0200", "20050329210000 +0200", "Fotboll: Premier League",
                           "Helgens  matcher\n i sammandrag.", {"Sport", "Fotboll"}},
                          {"20050329210000 +0200", "20050329230000 +0200", "Öga för öga", nullptr, {"Film"}},
                      });
        WriteSchedule(folder.data + "kanal2.se_2005-03-28.xml.gz", "kanal2.se",
                      {{"20050328193000 +0200", "20050328200000 +0200", "Rapport", "Nyheter med \"väder\".", {}}});
        // Damaged, a channel the list does not hold, and no schedule file at all.
        WriteFile(folder.data + "kanal2.se_2005-03-29.xml.gz", std::string("\x1f\x8b\x08\x00garbage", 12));
        WriteSchedule(folder.data + "kanal9.se_2005-03-28.xml.gz", "kanal9.se",
                      {{"20050328210000 +0200", "20050328220000 +0200", "Rapport från kanal 9", nullptr, {}}});
        WriteSchedule(folder.data + "kanal1.se_extra.xml.gz", "kanal1.se",
                      {{"20050328210000 +0200", "20050328220000 +0200", "Rapport extra", nullptr, {}}});
    }
    void TearDown() override { SetMessageBoxHook(nullptr); }

    std::vector<std::string> Find(const char* text, int fields = SF_TITLE,
                                  std::vector<CString> channels = {"kanal1.se", "kanal2.se"})
    {
        std::vector<std::string> titles;
        for (const CSearchHit& hit : search.Search(Cache(), channels, text, fields, now))
            titles.push_back(hit.title.c_str());
        return titles;
    }
    CString Cache() const { return folder.data.Left(folder.data.GetLength() - 1); }

    CProgramFolder folder{"search", true};
    CGuideSearch search;
    CTime now = CTime(1111960800);  // 2005-03-28 00:00 in Sweden: nothing has ended
};

TEST_F(Search, MatchingCases)
{
    now = CTime(1112033100);  // 2005-03-28 20:05 in Sweden: the Malmö match and Rapport have ended
    const std::vector<std::string> none;
    struct Case {
        const char* text;
        int fields;
        std::vector<std::string> found;
    } cases[] = {
        // Every word, in any order.
        {"hammarby aik", SF_TITLE, {"Allsvenskan: AIK - Hammarby"}},
        {"allsvenskan", SF_TITLE, {"Allsvenskan: AIK - Hammarby"}},  // the ended match is left out
        {"hammarby fotboll", SF_TITLE, none},
        // A phrase as it stands, only in that order.
        {"\"aik - hammarby\"", SF_TITLE, {"Allsvenskan: AIK - Hammarby"}},
        {"\"hammarby aik\"", SF_TITLE, none},
        {"\"  AIK -   Hammarby \" allsv", SF_TITLE, {"Allsvenskan: AIK - Hammarby"}},
        {"\"matcher i sammandrag", SF_DESC, {"Fotboll: Premier League"}},  // blanks and line breaks are one blank
        // Case folds; å, ä and ö stay letters of their own.
        {"ÅSA", SF_TITLE, {"Åsa-Nisse i Rom"}},
        {"åsa", SF_TITLE, {"Åsa-Nisse i Rom"}},
        {"asa", SF_TITLE, none},
        {"Ö", SF_TITLE, {"Öga för öga"}},
        {"oga", SF_TITLE, none},
        // Accents do not count.
        {"Ole", SF_TITLE, {"Olé Olé"}},
        {"OLÈ olé", SF_TITLE, {"Olé Olé"}},
        // Fields: only those ticked are searched; words may lie in different ones.
        {"fotboll", SF_TITLE, {"Fotboll: Premier League"}},
        {"fotboll", SF_CATEGORY, {"Fotboll: Premier League"}},
        {"fotboll", SF_DESC, {"Allsvenskan: AIK - Hammarby"}},
        {"sport", SF_CATEGORY, {"Allsvenskan: AIK - Hammarby", "Fotboll: Premier League"}},
        {"\"sport fotboll\"", SF_CATEGORY, none},  // a phrase does not run from one category into the next
        {"allsvenskan arena", SF_TITLE | SF_DESC, {"Allsvenskan: AIK - Hammarby"}},
        {"allsvenskan arena", SF_TITLE, none},
        {"komedi", 0, none},
        // Nothing to look for finds nothing.
        {"", SF_TITLE | SF_DESC | SF_CATEGORY, none},
        {"  \"\"  \" ", SF_TITLE | SF_DESC | SF_CATEGORY, none},
        // Every cached day of every listed channel, by start; the damaged
        // file, other channels and other names are not searched.
        {"a", SF_TITLE, {"Åsa-Nisse i Rom", "Allsvenskan: AIK - Hammarby", "Fotboll: Premier League", "Öga för öga"}},
        {"rapport", SF_TITLE, none},  // ended at 20:00
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.found, Find(c.text, c.fields)) << c.text << " in " << c.fields;
    now = CTime(1112031000);  // 19:30
    EXPECT_EQ(std::vector<std::string>{"Rapport"}, Find("rapport"));
    EXPECT_EQ(std::vector<std::string>{"Rapport"}, Find("\"väder\"", SF_DESC));  // quotes in a text read as blanks
    EXPECT_EQ(none, Find("rapport", SF_TITLE, {"kanal1.se"}));
    EXPECT_TRUE(g_told.empty()) << g_told.front();
}

TEST_F(Search, FilesAreReadOnceAndAgainWhenTheyChange)
{
    EXPECT_EQ(2u, Find("allsvenskan").size());
    EXPECT_EQ(4, search.FilesRead());  // the damaged one counts
    EXPECT_EQ(4, search.KeptFiles());
    EXPECT_EQ(1u, Find("hammarby").size());
    EXPECT_EQ(0, search.FilesRead());

    // A file written again is read again; a removed one is let go.
    WriteSchedule(folder.data + "kanal1.se_2005-03-29.xml.gz", "kanal1.se",
                  {{"20050329200000 +0200", "20050329210000 +0200", "Hammarby - Djurgården", nullptr, {}}});
    DeleteFileA(folder.data + "kanal2.se_2005-03-28.xml.gz");
    EXPECT_EQ((std::vector<std::string>{"Allsvenskan: AIK - Hammarby", "Hammarby - Djurgården"}), Find("hammarby"));
    EXPECT_EQ(1, search.FilesRead());
    EXPECT_EQ(3, search.KeptFiles());
    // Only the files searched are kept.
    Find("hammarby", SF_TITLE, {"kanal2.se"});
    EXPECT_EQ(1, search.KeptFiles());
    EXPECT_TRUE(g_told.empty()) << g_told.front();
}

TEST(SearchFolding, KeepsTheSwedishLettersAndFoldsTheRest)
{
    struct Case {
        const char* text;
        const char* folded;
    } cases[] = {
        {"ÅÄÖ åäö", "åäö åäö"},
        {"ÉÈÊË àáâã ÇÑÜ ýÿŠž", "eeee aaaa cnu yysz"},
        {"Øresund Æble", "öresund äble"},
        {"  a\t\"b\"\r\n c  ", "a b c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.folded, FoldForSearch(c.text, std::char_traits<char>::length(c.text))) << c.text;
}

}  // namespace
