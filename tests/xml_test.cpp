#include "xml/XmlDoc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Opens the index to the tests so that its shape can be checked against the text.
class IndexedDoc : public CXmlDoc {
public:
    const std::vector<XmlElementSpan>& Entries() const { return m_entries; }
    int FreeIndex() const { return m_freeIndex; }
    void ClearParseError() { m_parseError.Empty(); }

    // Every allocated entry is reached exactly once from entry 0, its tags sit
    // on "<" and ">" in the text, and its children lie strictly inside it in
    // text order. Returns "" or a description of the first fault.
    std::string CheckIndex() const
    {
        std::vector<int> seen(static_cast<size_t>(m_freeIndex), 0);
        std::string fault;
        CheckChildren(0, seen, fault);
        for (int i = 1; fault.empty() && i < m_freeIndex; ++i) {
            if (seen[static_cast<size_t>(i)] != 1)
                fault = "entry " + std::to_string(i) + " reached " + std::to_string(seen[static_cast<size_t>(i)]) + " times";
        }
        return fault;
    }

private:
    void CheckChildren(int parent, std::vector<int>& seen, std::string& fault) const
    {
        const char* text = m_text.c_str();
        const int length = m_text.GetLength();
        int previous = 0;
        for (int c = m_entries[static_cast<size_t>(parent)].firstChild; c != 0 && fault.empty();
             c = m_entries[static_cast<size_t>(c)].nextSibling) {
            const std::string at = "entry " + std::to_string(c) + ": ";
            if (c <= parent || c >= m_freeIndex || (previous != 0 && c <= previous)) {
                fault = at + "link out of order";
                return;
            }
            if (++seen[static_cast<size_t>(c)] > 1) {
                fault = at + "reached twice";
                return;
            }
            const XmlElementSpan& e = m_entries[static_cast<size_t>(c)];
            const bool empty = e.startTagClose == e.endTagOpen + 1;
            if (e.parent != parent || e.reserved != 0)
                fault = at + "wrong parent or reserved field";
            else if (e.startTagOpen < 0 || e.endTagClose >= length || e.startTagOpen >= e.startTagClose)
                fault = at + "positions out of range";
            else if (text[e.startTagOpen] != '<' || text[e.startTagClose] != '>')
                fault = at + "start tag not on < and >";
            else if (empty && (text[e.endTagOpen] != '/' || e.endTagClose != e.startTagClose))
                fault = at + "empty element marks wrong";
            else if (!empty && (e.endTagOpen <= e.startTagClose || text[e.endTagOpen] != '<' ||
                                text[e.endTagClose] != '>' || e.endTagClose <= e.endTagOpen))
                fault = at + "end tag not on < and >";
            else if (parent != 0) {
                const XmlElementSpan& p = m_entries[static_cast<size_t>(parent)];
                if (e.startTagOpen <= p.startTagClose || e.endTagClose >= p.endTagOpen)
                    fault = at + "not inside its parent";
            }
            if (fault.empty() && previous != 0 && e.startTagOpen <= m_entries[static_cast<size_t>(previous)].endTagClose)
                fault = at + "overlaps its previous sibling";
            if (fault.empty())
                CheckChildren(c, seen, fault);
            previous = c;
        }
    }
};

// Visits every element below the current one with the public navigation,
// reading attributes and text on the way; returns how many it visited.
int WalkChildren(CXmlDoc& doc)
{
    int count = 0;
    while (doc.FindNextChild(nullptr)) {
        ++count;
        doc.GetChildText();
        if (!doc.EnterChild()) {
            ADD_FAILURE() << "EnterChild failed on a found child";
            return count;
        }
        doc.GetAttribute("id");
        doc.GetElementText();
        count += WalkChildren(doc);
        if (!doc.LeaveToParent()) {
            ADD_FAILURE() << "LeaveToParent failed after EnterChild";
            return count;
        }
    }
    return count;
}

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsKnownParseError(const std::string& e)
{
    static const char* const kPlain[] = {
        "Element tag not found", "Tag starts with quote", "Invalid node", "End of tag not found",
        "Abrupt end within tag", "Elements nested too deeply",
    };
    for (const char* p : kPlain)
        if (e == p)
            return true;
    return (e.rfind("End tag of ", 0) == 0 && EndsWith(e, " element not found")) ||
           e.rfind("Expecting end tag of element ", 0) == 0 ||
           e.rfind("End tag does not correspond to ", 0) == 0 ||
           e.rfind("End tag not completed for element ", 0) == 0;
}

// Loads `text` into a fresh object and returns the root's element text.
std::string RootText(const char* text)
{
    CXmlDoc doc;
    EXPECT_TRUE(doc.LoadText(text)) << text << ": " << doc.GetParseError().c_str();
    EXPECT_TRUE(doc.FindNext(nullptr));
    return doc.GetElementText().str();
}

std::string RootName(const IndexedDoc& doc)
{
    const XmlElementSpan& root = doc.Entries()[static_cast<size_t>(doc.Entries()[0].firstChild)];
    const std::string text = doc.GetText().str();
    size_t begin = static_cast<size_t>(root.startTagOpen) + 1;
    size_t end = text.find_first_of(" \t\r\n/>", begin);
    return text.substr(begin, end - begin);
}

const char kListing[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
    "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\r\n"
    "<tv generator-info-name=\"listings\">\r\n"
    "  <channel id=\"svt1.se\">\r\n"
    "    <display-name lang=\"sv\">SVT1</display-name>\r\n"
    "    <icon src=\"http://example.invalid/svt1.png\"/>\r\n"
    "  </channel>\r\n"
    "  <!-- schedule follows -->\r\n"
    "  <programme start=\"20240101060000 +0100\" stop=\"20240101093000 +0100\" channel=\"svt1.se\">\r\n"
    "    <title lang=\"sv\">Morgonstudion</title>\r\n"
    "    <desc lang=\"sv\">Nyheter &amp; v\xe4" "der, sport &lt;direkt&gt;.</desc>\r\n"
    "    <category lang=\"en\">news</category>\r\n"
    "    <episode-num system=\"onscreen\">Avsnitt 3</episode-num>\r\n"
    "  </programme>\r\n"
    "  <programme start=\"20240101093000 +0100\" stop=\"20240101100000 +0100\" channel=\"svt1.se\">\r\n"
    "    <title lang=\"sv\">Go'kv\xe4ll</title>\r\n"
    "    <desc lang=\"sv\"><![CDATA[R\xe5tt & <osorterat>]]></desc>\r\n"
    "    <credits><director>A. Regiss\xf6r</director><actor>B</actor></credits>\r\n"
    "    <rating system=\"MPAA\"><value>PG</value></rating>\r\n"
    "  </programme>\r\n"
    "</tv>\r\n";

// ---------------------------------------------------------------------------
// Loading and the index

TEST(XmlLoad, EmptyOrNullLoadsNothingAndKeepsTheLastError)
{
    IndexedDoc doc;
    EXPECT_EQ(doc.Entries().size(), 8u);
    EXPECT_FALSE(doc.HasRoot());
    EXPECT_FALSE(doc.FindNextChild(nullptr));

    EXPECT_FALSE(doc.LoadText("<a"));
    EXPECT_STREQ(doc.GetParseError().c_str(), "End of tag not found");
    EXPECT_FALSE(doc.LoadText(""));
    EXPECT_FALSE(doc.HasRoot());
    EXPECT_FALSE(doc.LoadText(nullptr));
    EXPECT_FALSE(doc.HasRoot());
    EXPECT_STREQ(doc.GetText().c_str(), "");
    EXPECT_STREQ(doc.GetParseError().c_str(), "End of tag not found");
}

TEST(XmlLoad, IndexRecordsTagPositionsAndLinks)
{
    IndexedDoc doc;
    ASSERT_TRUE(doc.LoadText("<a><b/>x<c></c></a>"));
    //                        0123456789012345678
    const auto& e = doc.Entries();
    ASSERT_EQ(doc.FreeIndex(), 4);
    EXPECT_EQ(e[0].firstChild, 1);
    const int32_t expected[4][8] = {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0, 2, 15, 18, 0, 0, 2, 0},   // a
        {3, 6, 5, 6, 0, 1, 0, 3},     // b, empty: endTagOpen on the "/"
        {8, 10, 11, 14, 0, 1, 0, 0},  // c
    };
    for (int i = 1; i < 4; ++i) {
        const XmlElementSpan& s = e[static_cast<size_t>(i)];
        const int32_t got[8] = {s.startTagOpen, s.startTagClose, s.endTagOpen, s.endTagClose,
                                s.reserved,     s.parent,        s.firstChild, s.nextSibling};
        for (int f = 0; f < 8; ++f)
            EXPECT_EQ(got[f], expected[i][f]) << "entry " << i << " field " << f;
    }
    EXPECT_EQ(doc.CheckIndex(), "");
}

TEST(XmlLoad, PrologCommentsAndDoctypeAreSkippedBeforeTheRoot)
{
    const char* const texts[] = {
        "<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE tv [ <!ENTITY x \"y\"> ]>\n<tv/>",
        "<?xml version=\"1.0\"?><!DOCTYPE tv [<!ELEMENT tv ANY>]><tv/>",
        "<!DOCTYPE tv SYSTEM \"a>b.dtd\"><tv/>",
        "<?>\n<![CDATA[ <x> ]]><tv/>",
        "text before\r\n<tv/>",
    };
    for (const char* text : texts) {
        IndexedDoc doc;
        ASSERT_TRUE(doc.LoadText(text)) << text << ": " << doc.GetParseError().c_str();
        EXPECT_EQ(RootName(doc), "tv") << text;
        EXPECT_EQ(doc.FreeIndex(), 2) << text;
    }
}

TEST(XmlLoad, OnlyTheFirstElementIsIndexed)
{
    IndexedDoc doc;
    ASSERT_TRUE(doc.LoadText("<a><b/></a><c/><<<garbage"));
    EXPECT_EQ(doc.FreeIndex(), 3);
    EXPECT_TRUE(doc.FindNext("a"));
    EXPECT_FALSE(doc.FindNext(nullptr));
    EXPECT_TRUE(doc.FindNextChild(nullptr));
    EXPECT_FALSE(doc.FindNextChild(nullptr));
    EXPECT_EQ(doc.CheckIndex(), "");
}

TEST(XmlLoad, TagFormsThatParse)
{
    // Blanks after "<" and inside the end tag.
    EXPECT_EQ(RootText("< a >x</ a >"), "x");
    EXPECT_EQ(RootText("<a\r\n  b=\"1\"\t>x</a\n>"), "x");
    // "<a/ >" is not empty and takes an end tag.
    EXPECT_EQ(RootText("<a/ >y</a>"), "y");
    // The start tag ends at the first ">", even inside quotes.
    EXPECT_EQ(RootText("<a t=\"1>2\">x</a>"), "2\">x");
    // Attributes in an end tag are stepped over.
    EXPECT_EQ(RootText("<a>x</a junk \"q>\" >"), "x");
    CXmlDoc doc;
    EXPECT_FALSE(doc.LoadText("<a/ >"));
    EXPECT_STREQ(doc.GetParseError().c_str(), "Element tag not found");
}

struct ErrorCase {
    const char* text;
    const char* error;
};

TEST(XmlLoad, EveryFailureNamesItsCause)
{
    const ErrorCase cases[] = {
        {"no markup here", "Element tag not found"},
        {"<?xml version=\"1.0\"?>\n<!-- only a prolog -->\n", "Element tag not found"},
        {"<a><b/>", "Element tag not found"},
        {"<a>  \r\n\t", "Element tag not found"},
        {"<\"a\">x</a>", "Tag starts with quote"},
        {"<a>< 'b'/></a>", "Tag starts with quote"},
        {"<?xml version=\"1.0\"", "Invalid node"},
        {"<!-- never closed <a/>", "Invalid node"},
        {"<a><![CDATA[x</a>", "Invalid node"},
        {"<!DOCTYPE a [ <!ENTITY x \"y\"> <a/>", "Invalid node"},
        {"<a><?", "Invalid node"},
        {"<!", "Invalid node"},
        {"< !-- x --><a/>", "Invalid node"},
        {"<a>< ?pi?></a>", "Invalid node"},
        {"<a", "End of tag not found"},
        {"<a b=\"1\"", "End of tag not found"},
        {"<a><b c='x'", "End of tag not found"},
        {"<", "Abrupt end within tag"},
        {"<a>x<  \n", "Abrupt end within tag"},
        {"<a><b></a>", "End tag does not correspond to b"},
        {"<a></ab>", "End tag does not correspond to a"},
        {"<ab></a>", "End tag does not correspond to ab"},
        {"<a>x</", "End tag not completed for element a"},
        {"<a>x</a", "End tag not completed for element a"},
        {"<a>x</>", "End tag not completed for element a"},
        {"<a>x</a \"unclosed>", "End tag not completed for element a"},
        {"<r><b>x</b   ", "End tag not completed for element b"},
    };
    for (const ErrorCase& c : cases) {
        IndexedDoc doc;
        EXPECT_FALSE(doc.LoadText(c.text)) << c.text;
        EXPECT_STREQ(doc.GetParseError().c_str(), c.error) << c.text;
        EXPECT_FALSE(doc.HasRoot()) << c.text;
        EXPECT_EQ(doc.FreeIndex(), 1) << c.text;
        EXPECT_FALSE(doc.FindNext(nullptr)) << c.text;
        EXPECT_FALSE(doc.FindNextChild(nullptr)) << c.text;
        EXPECT_STREQ(doc.GetText().c_str(), c.text) << "the text stays loaded";
    }
}

TEST(XmlLoad, LeadingEndTagFailsWithoutTouchingTheError)
{
    CXmlDoc doc;
    EXPECT_FALSE(doc.LoadText("<a"));
    EXPECT_FALSE(doc.LoadText("<?xml?></a><b/>"));
    EXPECT_FALSE(doc.HasRoot());
    EXPECT_STREQ(doc.GetParseError().c_str(), "End of tag not found");
}

TEST(XmlLoad, SuccessKeepsTheLastError)
{
    CXmlDoc doc;
    EXPECT_FALSE(doc.LoadText("<"));
    EXPECT_TRUE(doc.LoadText("<a/>"));
    EXPECT_STREQ(doc.GetParseError().c_str(), "Abrupt end within tag");
}

std::string Nested(int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<a>";
    text += "x";
    for (int i = 0; i < levels; ++i)
        text += "</a>";
    return text;
}

TEST(XmlLoad, NestingIsBoundedAndRefusedCleanly)
{
    IndexedDoc doc;
    ASSERT_TRUE(doc.LoadText(Nested(CXmlDoc::kMaxNesting).c_str())) << doc.GetParseError().c_str();
    EXPECT_EQ(doc.FreeIndex(), CXmlDoc::kMaxNesting + 1);
    EXPECT_EQ(doc.CheckIndex(), "");

    EXPECT_FALSE(doc.LoadText(Nested(CXmlDoc::kMaxNesting + 1).c_str()));
    EXPECT_STREQ(doc.GetParseError().c_str(), "Elements nested too deeply");
    EXPECT_FALSE(doc.HasRoot());

    std::string hostile;
    for (int i = 0; i < 1000000; ++i)
        hostile += "<a>";
    EXPECT_FALSE(doc.LoadText(hostile.c_str()));
    EXPECT_STREQ(doc.GetParseError().c_str(), "Elements nested too deeply");
    EXPECT_FALSE(doc.HasRoot());

    // Depth is counted per branch, not per element.
    std::string wide = "<r>";
    for (int i = 0; i < 3 * CXmlDoc::kMaxNesting; ++i)
        wide += "<a><b/></a>";
    wide += "</r>";
    EXPECT_TRUE(doc.LoadText(wide.c_str()));
}

TEST(XmlLoad, ReloadingReusesTheIndexAndForgetsThePositions)
{
    IndexedDoc doc;
    std::string big = "<tv>";
    for (int i = 0; i < 2000; ++i)
        big += "<programme id=\"" + std::to_string(i) + "\"><title>t</title></programme>";
    big += "</tv>";
    ASSERT_TRUE(doc.LoadText(big.c_str()));
    EXPECT_EQ(doc.FreeIndex(), 4002);
    EXPECT_EQ(doc.CheckIndex(), "");
    const size_t grown = doc.Entries().size();
    EXPECT_GE(grown, 4002u);

    ASSERT_TRUE(doc.FindNextChild("programme"));
    ASSERT_TRUE(doc.FindNextChild("programme"));
    ASSERT_TRUE(doc.EnterChild());
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "1");

    ASSERT_TRUE(doc.LoadText("<a><b id=\"x\"/></a>"));
    EXPECT_EQ(doc.Entries().size(), grown);
    EXPECT_EQ(doc.FreeIndex(), 3);
    EXPECT_EQ(doc.CheckIndex(), "");
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "") << "no current element after a load";
    EXPECT_FALSE(doc.EnterChild());
    ASSERT_TRUE(doc.FindNextChild("b"));
    ASSERT_TRUE(doc.EnterChild());
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "x");

    EXPECT_FALSE(doc.LoadText("<a><b></a>"));
    EXPECT_FALSE(doc.FindNextChild(nullptr));
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "");
    EXPECT_EQ(doc.Entries().size(), grown);

    ASSERT_TRUE(doc.LoadText(big.c_str()));
    EXPECT_EQ(doc.Entries().size(), grown);
    EXPECT_EQ(doc.CheckIndex(), "");
}

TEST(XmlLoad, IndexGrowsWhileParsing)
{
    // Many tiny elements: far more entries than length / 64 + 8.
    IndexedDoc doc;
    std::string text = "<r>";
    for (int i = 0; i < 500; ++i)
        text += "<a/>";
    text += "</r>";
    ASSERT_TRUE(doc.LoadText(text.c_str()));
    EXPECT_EQ(doc.FreeIndex(), 502);
    EXPECT_EQ(doc.CheckIndex(), "");
    ASSERT_TRUE(doc.FindNext(nullptr));
    EXPECT_EQ(WalkChildren(doc), 500);
}

// ---------------------------------------------------------------------------
// Navigation

TEST(XmlNavigate, GroupsAreFoundOnlyInTextOrder)
{
    CXmlDoc doc;
    ASSERT_TRUE(doc.LoadText("<tv><channel id=\"1\"/><programme p=\"a\"/><channel id=\"2\"/>"
                             "<programme p=\"b\"/><programme p=\"c\"/></tv>"));
    std::string channels, programmes;
    while (doc.FindNextChild("channel")) {
        ASSERT_TRUE(doc.EnterChild());
        channels += doc.GetAttribute("id").str();
        ASSERT_TRUE(doc.LeaveToParent());
    }
    while (doc.FindNextChild("programme")) {
        ASSERT_TRUE(doc.EnterChild());
        programmes += doc.GetAttribute("p").str();
        ASSERT_TRUE(doc.LeaveToParent());
    }
    EXPECT_EQ(channels, "12");
    EXPECT_EQ(programmes, "bc") << "the search goes on after the last channel read";

    doc.RewindChildren();
    ASSERT_TRUE(doc.FindNextChild("programme"));
    ASSERT_TRUE(doc.EnterChild());
    EXPECT_STREQ(doc.GetAttribute("p").c_str(), "a");
}

TEST(XmlNavigate, NamesMatchWholeTokensOnly)
{
    CXmlDoc doc;
    ASSERT_TRUE(doc.LoadText("<r><channels id=\"s\"/><chan id=\"c\"/><channel\tid=\"x\"/></r>"));
    ASSERT_TRUE(doc.FindNextChild("channel"));
    ASSERT_TRUE(doc.EnterChild());
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "x");
    ASSERT_TRUE(doc.LeaveToParent());
    EXPECT_FALSE(doc.FindNextChild("channel"));

    // A requested name may carry a tail after " ", "=", "/" or "[".
    doc.RewindChildren();
    ASSERT_TRUE(doc.FindNextChild("chan id"));
    ASSERT_TRUE(doc.EnterChild());
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "c");
}

TEST(XmlNavigate, EnterLeaveAndRewindMoveThePositions)
{
    CXmlDoc doc;
    ASSERT_TRUE(doc.LoadText("<r id=\"r\"><a id=\"a\"><x id=\"x\">tx</x><y id=\"y\">ty</y></a><b id=\"b\"/></r>"));
    EXPECT_FALSE(doc.EnterChild()) << "no current element yet";
    EXPECT_FALSE(doc.LeaveToParent());
    EXPECT_STREQ(doc.GetElementText().c_str(), "");

    ASSERT_TRUE(doc.FindNext("r"));
    ASSERT_TRUE(doc.FindNextChild("a"));
    ASSERT_TRUE(doc.EnterChild());
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "a");
    ASSERT_TRUE(doc.FindNextChild("y"));
    EXPECT_STREQ(doc.GetChildText().c_str(), "ty");
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "a") << "the current element stays";
    ASSERT_TRUE(doc.EnterChild());
    EXPECT_STREQ(doc.GetElementText().c_str(), "ty");
    ASSERT_TRUE(doc.LeaveToParent());
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "a");
    EXPECT_STREQ(doc.GetChildText().c_str(), "ty") << "the child position is the element left";
    ASSERT_TRUE(doc.LeaveToParent());
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "r");
    EXPECT_FALSE(doc.LeaveToParent()) << "the root has no parent position";

    ASSERT_TRUE(doc.FindNextChild(nullptr));
    ASSERT_TRUE(doc.EnterChild());
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "b");
    ASSERT_TRUE(doc.LeaveToParent());
    EXPECT_FALSE(doc.FindNextChild(nullptr));
    doc.RewindChildren();
    ASSERT_TRUE(doc.FindNextChild(nullptr));
    ASSERT_TRUE(doc.EnterChild());
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "a");

    // FindNext walks the siblings after the current element.
    ASSERT_TRUE(doc.FindNext(nullptr));
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "b");
    EXPECT_FALSE(doc.FindNext(nullptr));
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "b") << "a failed search changes nothing";
}

TEST(XmlNavigate, EnterWithoutChildPositionStandsBeforeTheFirstChild)
{
    CXmlDoc doc;
    ASSERT_TRUE(doc.LoadText("<r><a/><b id=\"b\"/><c/></r>"));
    ASSERT_TRUE(doc.FindNext(nullptr));
    ASSERT_TRUE(doc.EnterChild());
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "") << "no current element inside";
    EXPECT_FALSE(doc.EnterChild());
    ASSERT_TRUE(doc.FindNext("b"));
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "b");
    EXPECT_FALSE(doc.FindNext("a")) << "a lies before b";
    ASSERT_TRUE(doc.LeaveToParent());
    EXPECT_FALSE(doc.LeaveToParent());

    // Entering an element without children: nothing to find inside, and
    // leaving goes back to it.
    ASSERT_TRUE(doc.FindNextChild("c"));
    ASSERT_TRUE(doc.EnterChild());
    ASSERT_TRUE(doc.EnterChild());
    EXPECT_FALSE(doc.FindNext(nullptr));
    EXPECT_FALSE(doc.FindNextChild(nullptr));
    ASSERT_TRUE(doc.LeaveToParent());
    EXPECT_FALSE(doc.FindNext(nullptr)) << "c is the last child of r";
}

TEST(XmlNavigate, FindNextChildOnAFreshDocumentSelectsTheRoot)
{
    CXmlDoc doc;
    ASSERT_TRUE(doc.LoadText("<tv v=\"1\"><p id=\"p\"/></tv>"));
    ASSERT_TRUE(doc.FindNextChild("p"));
    EXPECT_STREQ(doc.GetAttribute("v").c_str(), "1");
    ASSERT_TRUE(doc.EnterChild());
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "p");

    CXmlDoc other;
    ASSERT_TRUE(other.LoadText("<settings v=\"2\"><x/></settings>"));
    EXPECT_FALSE(other.FindNextChild("missing"));
    EXPECT_STREQ(other.GetAttribute("v").c_str(), "2") << "the root is selected whatever the child search finds";
}

// ---------------------------------------------------------------------------
// Attributes and text

struct AttributeCase {
    const char* text;
    const char* name;
    const char* value;
};

TEST(XmlRead, AttributeValues)
{
    const AttributeCase cases[] = {
        {"<a x='1' y = \"2\" z=3/>", "x", "1"},
        {"<a x='1' y = \"2\" z=3/>", "y", "2"},
        {"<a x='1' y = \"2\" z=3/>", "z", ""},
        {"<a t=\"1>2\">x</a>", "t", "1>2"},
        {"<a v=\"&lt;&amp;&gt;&apos;&quot;&copy;&#65;\"/>", "v", "<&>'\"&copy;&#65;"},
        {"<a v=\"&amp;amp;\"/>", "v", "&amp;"},
        {"<a v=\"x&amp\"/>", "v", "x&amp"},
        {"<a v=\"&lt\"/>;", "v", "&lt"},
        {"<a v='say \"hi\"'/>", "v", "say \"hi\""},
        {"<a v=\"\"/>", "v", ""},
        {"<a idx=\"1\" id=\"2\"/>", "id", "2"},
        {"<a id=\"2\"/>", "i", ""},
        {"<a k=v x=\"1\"/>", "x", "1"},
        {"<a u=a/b x=\"1\"/>", "x", ""},
        {"<a x \"1\"/>", "x", ""},
        {"<a>x=\"1\"</a>", "x", ""},
        {"<a b=\"1\"/>", "a", ""},
        {"<a v=\"caf\xe9\"/>", "v", "caf\xe9"},
    };
    for (const AttributeCase& c : cases) {
        CXmlDoc doc;
        ASSERT_TRUE(doc.LoadText(c.text)) << c.text;
        EXPECT_STREQ(doc.GetAttribute(c.name).c_str(), "") << "no current element yet";
        ASSERT_TRUE(doc.FindNext(nullptr));
        EXPECT_STREQ(doc.GetAttribute(c.name).c_str(), c.value) << c.text << " [" << c.name << "]";
    }
    CXmlDoc doc;
    ASSERT_TRUE(doc.LoadText("<a x=\"1\"/>"));
    ASSERT_TRUE(doc.FindNext(nullptr));
    EXPECT_STREQ(doc.GetAttribute(nullptr).c_str(), "");
}

struct TextCase {
    const char* text;
    const char* content;
};

TEST(XmlRead, ElementText)
{
    const TextCase cases[] = {
        {"<a>  <![CDATA[<raw> &amp;]]> tail</a>", "<raw> &amp;"},
        {"<a><![CDATA[]]></a>", ""},
        {"<a>x<![CDATA[y]]></a>", "x<![CDATA[y]]>"},
        {"<a><![CDATA[a]]]]><![CDATA[>b]]></a>", "a]]"},
        {"<a> x &amp; y </a>", " x & y "},
        {"<a>&#229;&copy;&lt;</a>", "&#229;&copy;<"},
        {"<a>t<b/></a>", ""},
        {"<a/>", ""},
        {"<a></a>", ""},
        {"<a><!-- c --></a>", "<!-- c -->"},
        {"<a>\r\n</a>", "\r\n"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(RootText(c.text), c.content) << c.text;
}

// ---------------------------------------------------------------------------
// Damaged input: every result is a clean parse or a named failure.

void CheckLoad(IndexedDoc& doc, const std::string& text, bool mayLeadWithEndTag)
{
    doc.ClearParseError();
    if (doc.LoadText(text.c_str())) {
        EXPECT_EQ(doc.CheckIndex(), "") << text;
        EXPECT_TRUE(doc.FindNext(nullptr));
        EXPECT_EQ(1 + WalkChildren(doc), doc.FreeIndex() - 1) << text;
    } else {
        const std::string error = doc.GetParseError().str();
        if (!(error.empty() && (mayLeadWithEndTag || text.empty()))) {
            EXPECT_TRUE(IsKnownParseError(error)) << "'" << error << "' for " << text;
        }
        EXPECT_FALSE(doc.HasRoot());
        EXPECT_FALSE(doc.FindNextChild(nullptr));
    }
}

TEST(XmlRobust, EveryTruncationOfAListing)
{
    const std::string listing = kListing;
    IndexedDoc doc;
    int parsed = 0;
    for (size_t length = 0; length <= listing.size(); ++length) {
        const std::string text = listing.substr(0, length);
        CheckLoad(doc, text, false);
        if (doc.HasRoot())
            ++parsed;
        if (length > 0 && length < listing.size() - 2) {
            EXPECT_FALSE(doc.HasRoot()) << "a cut listing lacks the end of its root: " << length;
        }
    }
    EXPECT_EQ(parsed, 3) << "the whole text, and without one or both bytes of the last line end";

    ASSERT_TRUE(doc.LoadText(kListing));
    ASSERT_TRUE(doc.FindNextChild("programme"));
    ASSERT_TRUE(doc.EnterChild());
    ASSERT_TRUE(doc.FindNextChild("desc"));
    EXPECT_STREQ(doc.GetChildText().c_str(), "Nyheter & v\xe4" "der, sport <direkt>.");
    ASSERT_TRUE(doc.LeaveToParent());
    ASSERT_TRUE(doc.FindNextChild("programme"));
    ASSERT_TRUE(doc.EnterChild());
    EXPECT_STREQ(doc.GetAttribute("start").c_str(), "20240101093000 +0100");
    ASSERT_TRUE(doc.FindNextChild("desc"));
    EXPECT_STREQ(doc.GetChildText().c_str(), "R\xe5tt & <osorterat>");
}

TEST(XmlRobust, RandomDamageToAListing)
{
    const std::string listing = kListing;
    // The root's start tag is left whole, so a failure always names its cause.
    const size_t keep = listing.find("<channel");
    ASSERT_NE(keep, std::string::npos);
    static const char kMarkup[] = "<>/?!\"'=[]&;- \t\r\n-ax";

    std::mt19937 random(20240101u);
    IndexedDoc doc;
    int parsed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = listing;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < edits; ++i) {
            const size_t at = keep + random() % (text.size() - keep);
            char ch = kMarkup[random() % (sizeof kMarkup - 1)];
            if (random() % 4 == 0)
                ch = static_cast<char>(1 + random() % 255);
            switch (random() % 4) {
            case 0: text[at] = ch; break;
            case 1: text.insert(at, 1, ch); break;
            case 2: text.erase(at, 1); break;
            default: text.insert(at, text.substr(at, random() % 40)); break;
            }
        }
        CheckLoad(doc, text, false);
        if (doc.HasRoot())
            ++parsed;
    }
    // Both outcomes must have been exercised for the loop to mean anything.
    EXPECT_GT(parsed, 100);
    EXPECT_LT(parsed, 2900);
}

TEST(XmlRobust, HostileFragments)
{
    // Unclosed quotes, lone markup characters and long runs: each must end
    // in a clean result.
    std::vector<std::string> texts = {
        "<a b=\"", "<a b='>", "<a>\"</a>", "<a><b x=\"</b></a>", "</", "<!", "<?", "<![", "<!-",
        "<!-->", "<?>", "<a></a", "<<<<", ">>>>", "<a/><", "< ", "<\t!", "<a><!DOCTYPE [ ] ]></a>",
        "<a>" + std::string(100000, '<') + "</a>",
        "<" + std::string(100000, 'a') + ">",
        "<a " + std::string(100000, '"') + "></a>",
        std::string(5000, '[') + "<a/>",
        "<!" + std::string(5000, '[') + ">",
    };
    IndexedDoc doc;
    for (const std::string& text : texts)
        CheckLoad(doc, text, true);
}

}  // namespace
