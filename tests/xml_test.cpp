/*
 * Tests an XML document class that keeps its text in one buffer beside an index of tag positions,
 * by loading, navigating, reading and building documents. A subclass opens the index to two
 * checkers: CheckIndex tests the ranges, nesting and order of a loaded index, while
 * CompareWithReparse loads the same text into a second object and compares both trees, which also
 * suits edited documents. Reads and edits act on positions, so the tests find, enter or add an
 * element before they touch it. Damaged input goes through CheckLoad, which joins the index check
 * with a full walk. The random building test keeps a separate model of what it built and compares
 * the values read back with it.
 */
#include "xml/XmlDoc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Opens the index to the tests so that its shape can be checked against the text.
class IndexedDoc : public CXmlDoc {
public:
    // Entry 0 is not an element: its firstChild is the root's entry number, and a link of 0 means
    // there is none. The vector can be longer than the part in use, so FreeIndex and not size()
    // tells where the used entries end.
    const std::vector<XmlElementSpan>& Entries() const { return m_entries; }
    // Entry 0 is counted too, so a document with n elements gives n + 1, and one without a root
    // gives 1.
    int FreeIndex() const { return m_freeIndex; }
    // A load leaves an old message in place unless it has a new one to report. A test that reuses
    // one object must clear the message first, or it would credit an earlier failure to the
    // present text.
    void ClearParseError() { m_parseError.Empty(); }
    // The three positions are entry numbers, with 0 for "none". Leaving an element makes it the
    // child position again, which is how a loop over children knows where to go on.
    int ParentPos() const { return m_parentPos; }
    int CurrentPos() const { return m_currentPos; }
    int ChildPos() const { return m_childPos; }
    using CXmlDoc::ReplaceText;

    // "" when a fresh parse of the text finds exactly the elements, tags,
    // parents and children of this index (entry numbers may differ: building
    // numbers elements in the order they were made); else the first fault.
    std::string CompareWithReparse() const
    {
        // The second object has its own buffer and index, so the comparison leaves the document
        // under test as it was, positions included.
        IndexedDoc fresh;
        // A text that does not parse is a fault only when this index claims a root. If neither
        // side has one they agree, as for an empty document or one that holds just a prolog.
        if (!fresh.LoadText(m_text.c_str()))
            return HasRoot() ? "the text does not parse: " + fresh.GetParseError().str() : std::string();
        // From here on the text is known to parse, so a missing root means that the index lost an
        // element which the text still has.
        if (!HasRoot())
            return "the text parses but the index has no root";
        // Comparing the totals first catches entries that were allocated but never linked in. The
        // tree walk follows links, so it could not see such entries on its own.
        if (fresh.m_freeIndex != m_freeIndex)
            return "the index holds " + std::to_string(m_freeIndex - 1) + " elements, the text " +
                   std::to_string(fresh.m_freeIndex - 1);
        return CompareChildren(0, fresh, 0);
    }

private:
    // Compares the children of one entry in each index, then their children in turn. The two entry
    // numbers are passed separately because the same element may have different numbers: an
    // element inserted late has a high number here but a low one in the fresh index.
    std::string CompareChildren(int mine, const IndexedDoc& fresh, int theirs) const
    {
        int a = m_entries[static_cast<size_t>(mine)].firstChild;
        int b = fresh.m_entries[static_cast<size_t>(theirs)].firstChild;
        // Both sibling lists are stepped together, so the n-th child here is held against the n-th
        // child in the text. The loop ends as soon as either list does, and the check after it
        // tells whether both ended at once.
        for (; a != 0 && b != 0; a = m_entries[static_cast<size_t>(a)].nextSibling,
                                 b = fresh.m_entries[static_cast<size_t>(b)].nextSibling) {
            const XmlElementSpan& x = m_entries[static_cast<size_t>(a)];
            const XmlElementSpan& y = fresh.m_entries[static_cast<size_t>(b)];
            // The offset in the message comes from the fresh parse, since the position held by
            // this index may be the very thing that is wrong.
            const std::string at = "entry " + std::to_string(a) + " at " + std::to_string(y.startTagOpen) + ": ";
            // The parent link is compared with this index's own number, not with the fresh one,
            // because only numbers from the same index can be compared.
            if (x.parent != mine || x.reserved != 0)
                return at + "wrong parent link or reserved field";
            if (x.startTagOpen != y.startTagOpen || x.startTagClose != y.startTagClose ||
                x.endTagOpen != y.endTagOpen || x.endTagClose != y.endTagClose)
                return at + "positions " + std::to_string(x.startTagOpen) + "," + std::to_string(x.startTagClose) + "," +
                       std::to_string(x.endTagOpen) + "," + std::to_string(x.endTagClose) + " but the text has " +
                       std::to_string(y.startTagOpen) + "," + std::to_string(y.startTagClose) + "," +
                       std::to_string(y.endTagOpen) + "," + std::to_string(y.endTagClose);
            const std::string below = CompareChildren(a, fresh, b);
            if (!below.empty())
                return below;
        }
        // One list still has an element left. For example, two children here against three in the
        // text leaves a at 0 and b on the third.
        if (a != 0 || b != 0)
            return "entry " + std::to_string(mine) + ": a different number of children";
        return std::string();
    }

public:

    // Every allocated entry is reached exactly once from entry 0, its tags sit
    // on "<" and ">" in the text, and its children lie strictly inside it in
    // text order. Returns "" or a description of the first fault.
    std::string CheckIndex() const
    {
        // One counter for each used entry, numbered like the entries themselves. Entry 0 keeps its
        // 0, and the loop below starts at 1 for that reason.
        std::vector<int> seen(static_cast<size_t>(m_freeIndex), 0);
        std::string fault;
        // This relies on entries being numbered in text order, which holds after a load. After an
        // insertion before an existing sibling the order check would report a fault, so built
        // documents are checked with CompareWithReparse instead.
        CheckChildren(0, seen, fault);
        for (int i = 1; fault.empty() && i < m_freeIndex; ++i) {
            if (seen[static_cast<size_t>(i)] != 1)
                fault = "entry " + std::to_string(i) + " reached " + std::to_string(seen[static_cast<size_t>(i)]) + " times";
        }
        return fault;
    }

private:
    // Stops at the first fault: every loop tests that the message is still empty, so a nested call
    // that finds something ends its callers too and the first description survives.
    void CheckChildren(int parent, std::vector<int>& seen, std::string& fault) const
    {
        const char* text = m_text.c_str();
        const int length = m_text.GetLength();
        int previous = 0;
        for (int c = m_entries[static_cast<size_t>(parent)].firstChild; c != 0 && fault.empty();
             c = m_entries[static_cast<size_t>(c)].nextSibling) {
            const std::string at = "entry " + std::to_string(c) + ": ";
            // Numbers must rise from parent to child and from sibling to sibling. This also ends
            // the walk on a damaged index, because links that only rise cannot form a loop, and it
            // keeps c within range before it is used as a subscript below.
            if (c <= parent || c >= m_freeIndex || (previous != 0 && c <= previous)) {
                fault = at + "link out of order";
                return;
            }
            if (++seen[static_cast<size_t>(c)] > 1) {
                fault = at + "reached twice";
                return;
            }
            const XmlElementSpan& e = m_entries[static_cast<size_t>(c)];
            // In an empty element endTagOpen is on the "/" and startTagClose is the ">" right
            // after it, so the two differ by one. With separate tags the end tag opens after the
            // start tag closes, so the two forms cannot be confused: "<a></a>" has 2 and 3, "<b/>"
            // at offset 0 has 3 and 2.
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
                // A child must begin after its parent's start tag and end before its parent's end
                // tag opens. An empty parent therefore fails for any child, since its endTagOpen
                // lies before its startTagClose. Children of entry 0 skip this test, as that entry
                // has no tags.
                const XmlElementSpan& p = m_entries[static_cast<size_t>(parent)];
                if (e.startTagOpen <= p.startTagClose || e.endTagClose >= p.endTagOpen)
                    fault = at + "not inside its parent";
            }
            // Touching is allowed, overlapping is not: in "<b/><c/>" the first ends at 3 and the
            // second starts at 4, so 4 <= 3 is false and the pair passes.
            if (fault.empty() && previous != 0 && e.startTagOpen <= m_entries[static_cast<size_t>(previous)].endTagClose)
                fault = at + "overlaps its previous sibling";
            // The entry's own marks are tested before going down, so the nested call can rely on
            // this entry when it checks that children lie inside it.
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
    // The element to walk must be current and its child position at the start, or earlier children
    // are left out. That element is not counted itself, so callers that compare with the index add
    // 1 for it.
    int count = 0;
    // The loop moves on because LeaveToParent restores the child position to the element just
    // left. The next search then starts behind that element, even though the nested call moved all
    // the positions in between.
    while (doc.FindNextChild(nullptr)) {
        ++count;
        // The results of the reads are dropped. The calls are made so that reading runs on every
        // element of a damaged text, not just finding them.
        doc.GetChildText();
        if (!doc.EnterChild()) {
            // ADD_FAILURE records the failure and goes on, so the function has to return by
            // itself. It can't use the ASSERT macros, which need a function returning void.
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
    // The size test comes first because without it the subtraction would wrap around for a tail
    // longer than the string, and compare would throw.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsKnownParseError(const std::string& e)
{
    // These messages are fixed and must match as a whole. The ones that carry an element name are
    // matched below by the words around the name.
    static const char* const kPlain[] = {
        "Element tag not found", "Tag starts with quote", "Invalid node", "End of tag not found",
        "Abrupt end within tag", "Elements nested too deeply", "Tag without name",
    };
    for (const char* p : kPlain)
        if (e == p)
            return true;
    // rfind with position 0 can match only at the start, which makes it a "starts with" test that
    // doesn't search the rest of the string.
    return (e.rfind("End tag of ", 0) == 0 && EndsWith(e, " element not found")) ||
           e.rfind("Expecting end tag of element ", 0) == 0 ||
           e.rfind("End tag does not correspond to ", 0) == 0 ||
           e.rfind("End tag not completed for element ", 0) == 0;
}

// Loads `text` into a fresh object and returns the root's element text.
std::string RootText(const char* text)
{
    // The parse error is streamed with the expectation, so a failed load shows its cause. An
    // element with children gives "" here, just as an empty one does, so callers use it for texts
    // whose root holds no elements.
    CXmlDoc doc;
    EXPECT_TRUE(doc.LoadText(text)) << text << ": " << doc.GetParseError().c_str();
    EXPECT_TRUE(doc.FindNext(nullptr));
    return doc.GetElementText().str();
}

std::string RootName(const IndexedDoc& doc)
{
    // Reads the name straight from the text at the root's indexed position, so a wrong position
    // shows up as a wrong name. The name must follow "<" directly: for "< a>" the search would
    // stop at the blank and give "".
    const XmlElementSpan& root = doc.Entries()[static_cast<size_t>(doc.Entries()[0].firstChild)];
    const std::string text = doc.GetText().str();
    size_t begin = static_cast<size_t>(root.startTagOpen) + 1;
    size_t end = text.find_first_of(" \t\r\n/>", begin);
    return text.substr(begin, end - begin);
}

// The text uses single-byte characters and CRLF line ends. The literal is split after "\xe4" where
// "der" follows, because a hex escape takes in as many hex digits as it finds and "d" and "e" are
// such digits. The two bytes of the last line end come after the root, which the truncation test
// counts on.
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
    // The index has room before anything is loaded, so looking up entry 0 works on a new object
    // and finds no root.
    EXPECT_EQ(doc.Entries().size(), 8u);
    EXPECT_FALSE(doc.HasRoot());
    EXPECT_FALSE(doc.FindNextChild(nullptr));

    // Plants a message first. The loads of "" and null that follow fail without a message of their
    // own, and the last line shows that the planted one is still there.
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
    // Four entries in use: entry 0 and one for each of a, b and c. The "x" between b and c is text
    // and takes no entry.
    ASSERT_EQ(doc.FreeIndex(), 4);
    EXPECT_EQ(e[0].firstChild, 1);
    const int32_t expected[4][8] = {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0, 2, 15, 18, 0, 0, 2, 0},   // a
        {3, 6, 5, 6, 0, 1, 0, 3},     // b, empty: endTagOpen on the "/"
        {8, 10, 11, 14, 0, 1, 0, 0},  // c
    };
    // Starts at 1, so the first row of the table is just a placeholder that keeps the row numbers
    // equal to the entry numbers.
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
    // Each text puts a possible trap before the root: declarations inside the brackets of a
    // DOCTYPE, a ">" within a quoted name, an element-like text in a CDATA section, or plain
    // words.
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
        // Entry 0 and the root. A larger number would mean that something from the prolog was
        // taken for an element.
        EXPECT_EQ(doc.FreeIndex(), 2) << text;
    }
}

TEST(XmlLoad, OnlyTheFirstElementIsIndexed)
{
    IndexedDoc doc;
    // The text behind the root's end tag is not parsed at all, so neither the second element nor
    // the stray "<" characters make the load fail. Three entries are used: entry 0, a and b.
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
    // Blanks and line ends may stand before an attribute and before the ">" of either tag.
    EXPECT_EQ(RootText("<a\r\n  b=\"1\"\t>x</a\n>"), "x");
    // "<a/ >" is not empty and takes an end tag.
    EXPECT_EQ(RootText("<a/ >y</a>"), "y");
    // The start tag ends at the first ">", even inside quotes.
    EXPECT_EQ(RootText("<a t=\"1>2\">x</a>"), "2\">x");
    // Attributes in an end tag are stepped over.
    EXPECT_EQ(RootText("<a>x</a junk \"q>\" >"), "x");
    CXmlDoc doc;
    // The "/" must stand directly before ">" to make the element empty. Here a blank separates
    // them, so the parser goes on looking for an end tag and runs out of text.
    EXPECT_FALSE(doc.LoadText("<a/ >"));
    EXPECT_STREQ(doc.GetParseError().c_str(), "Element tag not found");
}

struct ErrorCase {
    const char* text;
    const char* error;
};

TEST(XmlLoad, EveryFailureNamesItsCause)
{
    // When tags don't match, the message names the open element and not the end tag that was
    // found: "<a><b></a>" reports b. Names are compared whole in both directions, so a against ab
    // fails just as ab against a does. An element that is never closed is reported as a tag not
    // found, because the parser was still looking for the next tag.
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
        {"<a>x</\"a\">", "End tag does not correspond to a"},
        {"<a>x</ 'a' >", "End tag does not correspond to a"},
        {"<>x</>>", "Tag without name"},
        {"<a><= b=\"1\"/></a>", "Tag without name"},
        {"< \r\n>x</>", "Tag without name"},
        {"<a>x</", "End tag not completed for element a"},
        {"<a>x</a", "End tag not completed for element a"},
        {"<a>x</>", "End tag not completed for element a"},
        {"<a>x</a \"unclosed>", "End tag not completed for element a"},
        {"<r><b>x</b   ", "End tag not completed for element b"},
    };
    // A failed load must leave no part of the tree behind. The index falls back to entry 0 alone
    // and the searches find nothing, even if elements had been read before the error.
    for (const ErrorCase& c : cases) {
        IndexedDoc doc;
        EXPECT_FALSE(doc.LoadText(c.text)) << c.text;
        EXPECT_STREQ(doc.GetParseError().c_str(), c.error) << c.text;
        EXPECT_FALSE(doc.HasRoot()) << c.text;
        EXPECT_EQ(doc.FreeIndex(), 1) << c.text;
        EXPECT_FALSE(doc.FindNext(nullptr)) << c.text;
        EXPECT_FALSE(doc.FindNextChild(nullptr)) << c.text;
        // The text is kept although the parse failed. AddElement depends on this when it adds a
        // root behind a text that holds only a prolog.
        EXPECT_STREQ(doc.GetText().c_str(), c.text) << "the text stays loaded";
    }
}

TEST(XmlLoad, ATagWithoutNameIsRefusedAndCannotBeEdited)
{
    // Were the ">" of "<>" taken for its name, the attribute search would
    // read on into <b>, and setting the root's attribute would edit b's.
    const char* const text = "<>\r\n<b id=\"c\">x</b>\r\n</\"1.0\"?0\"?>";
    IndexedDoc doc;
    EXPECT_FALSE(doc.LoadText(text));
    EXPECT_STREQ(doc.GetParseError().c_str(), "Tag without name");
    EXPECT_FALSE(doc.FindNext(nullptr));
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "");
    // The edits are refused because the failed load leaves no current element for them to act on.
    // The text is compared afterwards to show that it was not touched.
    EXPECT_FALSE(doc.SetAttribute("id", ""));
    EXPECT_FALSE(doc.AddChild("c", "t"));
    EXPECT_STREQ(doc.GetText().c_str(), text);
}

TEST(XmlLoad, LeadingEndTagFailsWithoutTouchingTheError)
{
    CXmlDoc doc;
    EXPECT_FALSE(doc.LoadText("<a"));
    // This failure sets no message, so the one from the line before is still there. Callers have
    // to go by the return value, since an unchanged message doesn't mean success.
    EXPECT_FALSE(doc.LoadText("<?xml?></a><b/>"));
    EXPECT_FALSE(doc.HasRoot());
    EXPECT_STREQ(doc.GetParseError().c_str(), "End of tag not found");
}

TEST(XmlLoad, SuccessKeepsTheLastError)
{
    CXmlDoc doc;
    EXPECT_FALSE(doc.LoadText("<"));
    EXPECT_TRUE(doc.LoadText("<a/>"));
    // A message can outlive a later successful load, so a non-empty message is not a sign of
    // failure either.
    EXPECT_STREQ(doc.GetParseError().c_str(), "Abrupt end within tag");
}

std::string Nested(int levels)
{
    // Builds that many elements inside each other around one "x": Nested(2) gives
    // "<a><a>x</a></a>". The depth of the innermost element equals the argument, with the root as
    // level 1.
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
    // The deepest allowed text is accepted whole, with one entry for each level besides entry 0.
    // One level more is refused below, which pins the limit from both sides.
    EXPECT_EQ(doc.FreeIndex(), CXmlDoc::kMaxNesting + 1);
    EXPECT_EQ(doc.CheckIndex(), "");

    EXPECT_FALSE(doc.LoadText(Nested(CXmlDoc::kMaxNesting + 1).c_str()));
    EXPECT_STREQ(doc.GetParseError().c_str(), "Elements nested too deeply");
    EXPECT_FALSE(doc.HasRoot());

    // A million start tags and no end tag. The depth message must come, not one about missing end
    // tags, which shows that the parser stops at the limit and doesn't read on to the end.
    std::string hostile;
    for (int i = 0; i < 1000000; ++i)
        hostile += "<a>";
    EXPECT_FALSE(doc.LoadText(hostile.c_str()));
    EXPECT_STREQ(doc.GetParseError().c_str(), "Elements nested too deeply");
    EXPECT_FALSE(doc.HasRoot());

    // Depth is counted per branch, not per element.
    std::string wide = "<r>";
    // Three times as many branches as levels allowed, but each only three deep (r, a, b). A
    // counter that was not lowered when an element closes would refuse this text.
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
    // 2000 programmes with one title each make 4000 elements, and the root and entry 0 make 4002.
    EXPECT_EQ(doc.FreeIndex(), 4002);
    EXPECT_EQ(doc.CheckIndex(), "");
    // The size is noted here and compared after a small load, a failed one and a second big one.
    // The index keeps its room through all of them, so the entries beyond FreeIndex may hold
    // leftovers and must not be read.
    const size_t grown = doc.Entries().size();
    EXPECT_GE(grown, 4002u);

    ASSERT_TRUE(doc.FindNextChild("programme"));
    // The second search goes on behind the first hit, and the ids start at 0, so the element
    // entered has id "1".
    ASSERT_TRUE(doc.FindNextChild("programme"));
    ASSERT_TRUE(doc.EnterChild());
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "1");

    ASSERT_TRUE(doc.LoadText("<a><b id=\"x\"/></a>"));
    EXPECT_EQ(doc.Entries().size(), grown);
    EXPECT_EQ(doc.FreeIndex(), 3);
    EXPECT_EQ(doc.CheckIndex(), "");
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "") << "no current element after a load";
    // The old positions were entry numbers of the earlier document and would point at unrelated
    // elements after the load. They are dropped, so nothing can be entered until a new search has
    // been made.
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
    // The finished text is 2007 bytes long, so length / 64 + 8 gives 39 entries while 502 are
    // needed. The index therefore has to grow several times while parent and sibling links are
    // already in use.
    std::string text = "<r>";
    for (int i = 0; i < 500; ++i)
        text += "<a/>";
    text += "</r>";
    ASSERT_TRUE(doc.LoadText(text.c_str()));
    // 500 empty elements, the root and entry 0. The walk below gives 500, as it leaves out the
    // element it starts from.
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
    // When this loop ends, the failed search has left the child position on the second channel.
    // The programme loop starts from there, so it misses "a", which lies before that channel, and
    // finds "b" and "c". Only a rewind brings "a" back.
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
    // "channels" starts with the wanted name and "chan" is the start of it, and neither may match.
    // The tab after the third name must end it just as a blank does.
    ASSERT_TRUE(doc.LoadText("<r><channels id=\"s\"/><chan id=\"c\"/><channel\tid=\"x\"/></r>"));
    ASSERT_TRUE(doc.FindNextChild("channel"));
    ASSERT_TRUE(doc.EnterChild());
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "x");
    ASSERT_TRUE(doc.LeaveToParent());
    EXPECT_FALSE(doc.FindNextChild("channel"));

    // A requested name may carry a tail after " ", "=", "/" or "[".
    doc.RewindChildren();
    // The requested name counts up to the blank, so this looks for "chan" and ignores the rest.
    ASSERT_TRUE(doc.FindNextChild("chan id"));
    ASSERT_TRUE(doc.EnterChild());
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "c");
}

TEST(XmlNavigate, NamesAlikeInLengthAndEndsAreToldApart)
{
    // Same length, same first, middle and last byte.
    CXmlDoc doc;
    // Comparing length and a few sample bytes can't tell these names apart, since both have five
    // bytes with a, x and d at the start, middle and end. The match has to look at the remaining
    // bytes too. The last search uses a third name of the same pattern that no element has.
    ASSERT_TRUE(doc.LoadText("<r><abxcd n=\"1\"/><aqxqd n=\"2\"/><abxcd n=\"3\"/></r>"));
    ASSERT_TRUE(doc.FindNextChild("aqxqd"));
    ASSERT_TRUE(doc.EnterChild());
    EXPECT_STREQ(doc.GetAttribute("n").c_str(), "2");
    ASSERT_TRUE(doc.LeaveToParent());
    EXPECT_FALSE(doc.FindNextChild("aqxqd"));
    doc.RewindChildren();
    ASSERT_TRUE(doc.FindNextChild("abxcd"));
    ASSERT_TRUE(doc.FindNextChild("abxcd"));
    ASSERT_TRUE(doc.EnterChild());
    EXPECT_STREQ(doc.GetAttribute("n").c_str(), "3");
    ASSERT_TRUE(doc.LeaveToParent());
    doc.RewindChildren();
    EXPECT_FALSE(doc.FindNextChild("azxzd"));
}

TEST(XmlNavigate, EnterLeaveAndRewindMoveThePositions)
{
    CXmlDoc doc;
    ASSERT_TRUE(doc.LoadText("<r id=\"r\"><a id=\"a\"><x id=\"x\">tx</x><y id=\"y\">ty</y></a><b id=\"b\"/></r>"));
    // Entering, leaving and reading all need a current element. After a load there is none until a
    // search selects one.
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

    // Leaving a made it the child position of r, so the next search finds b without a rewind.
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
    // The root has no child position here, so the parent position becomes the root while the
    // current one stays empty. FindNext then begins with the first child, which differs from
    // entering a found child, where it begins behind that child.
    ASSERT_TRUE(doc.EnterChild());
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "") << "no current element inside";
    // A second step down needs a current element to enter, and there is none before the first
    // child.
    EXPECT_FALSE(doc.EnterChild());
    ASSERT_TRUE(doc.FindNext("b"));
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "b");
    EXPECT_FALSE(doc.FindNext("a")) << "a lies before b";
    // Going up returns to the root as the current element, with b as its child position. The
    // search for c below goes on from there.
    ASSERT_TRUE(doc.LeaveToParent());
    EXPECT_FALSE(doc.LeaveToParent());

    // Entering an element without children: nothing to find inside, and
    // leaving goes back to it.
    ASSERT_TRUE(doc.FindNextChild("c"));
    ASSERT_TRUE(doc.EnterChild());
    // c has been entered and has no child position, so this second call stands inside c with
    // nothing to find.
    ASSERT_TRUE(doc.EnterChild());
    EXPECT_FALSE(doc.FindNext(nullptr));
    EXPECT_FALSE(doc.FindNextChild(nullptr));
    ASSERT_TRUE(doc.LeaveToParent());
    // Leaving has made c current again, so FindNext looks behind it and not at the start of the
    // list.
    EXPECT_FALSE(doc.FindNext(nullptr)) << "c is the last child of r";
}

TEST(XmlNavigate, FindNextChildOnAFreshDocumentSelectsTheRoot)
{
    CXmlDoc doc;
    ASSERT_TRUE(doc.LoadText("<tv v=\"1\"><p id=\"p\"/></tv>"));
    // No FindNext was called: with no current element FindNextChild first selects the root and
    // then searches its children. This lets callers go from a load straight to the children.
    ASSERT_TRUE(doc.FindNextChild("p"));
    EXPECT_STREQ(doc.GetAttribute("v").c_str(), "1");
    ASSERT_TRUE(doc.EnterChild());
    EXPECT_STREQ(doc.GetAttribute("id").c_str(), "p");

    CXmlDoc other;
    ASSERT_TRUE(other.LoadText("<settings v=\"2\"><x/></settings>"));
    // The choice of the root is a side effect that stays even when the child is not found. A
    // caller can't take a failed search on a new document as having changed no position.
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
    // An unquoted value reads as "" but is stepped over, so an attribute behind it is still found
    // unless the value holds a "/", where the reader stops. A name must match whole: id is not
    // idx, and i is not id. Entities are decoded once, so "&amp;amp;" gives "&amp;", and an entity
    // cut off by the closing quote stays as it is, even if a ";" follows later in the text.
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
    // A null name is answered like an attribute that isn't there.
    EXPECT_STREQ(doc.GetAttribute(nullptr).c_str(), "");
}

struct TextCase {
    const char* text;
    const char* content;
};

TEST(XmlRead, ElementText)
{
    // A CDATA section is unwrapped only if nothing but blanks stands before it; its content comes
    // back undecoded, up to the first "]]>", and the text behind it is dropped. After other text
    // the section marks stay in the result. A comment inside an element comes back as text, and an
    // element with a child gives "".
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

// The reader skips the entity pass for texts and values it saw without "&":
// an entity at any offset, before and after whole 16-byte blocks, at the
// end of the document, and after an edit of the tag, still decodes.
TEST(XmlRead, EntitiesDecodeAtEveryOffset)
{
    // Offsets 0 to 40 place the "&" at every position of two whole blocks and into a third. They
    // also vary where each later element starts, because the padding is repeated throughout the
    // text.
    for (int offset = 0; offset <= 40; ++offset) {
        const std::string pad(static_cast<size_t>(offset), 'x');
        const std::string raw = pad + "&amp;y";
        const std::string decoded = pad + "&y";
        // b carries no entity while a and c on both sides of it do. What the reader remembers
        // about one element must therefore not leak into its neighbours.
        const std::string text = "<r><a v=\"" + raw + "\">" + raw + "</a><b w=\"" + pad + "\">" + pad +
                                 "</b><c>" + raw + "</c></r>";
        CXmlDoc doc;
        ASSERT_TRUE(doc.LoadText(text.c_str())) << text;
        ASSERT_TRUE(doc.FindNextChild("a"));
        EXPECT_EQ(doc.GetChildText().str(), decoded) << text;
        ASSERT_TRUE(doc.EnterChild());
        EXPECT_EQ(doc.GetAttribute("v").str(), decoded) << text;
        // The new attribute moves the element's text further along in the buffer. The text is read
        // after that, so anything remembered by position must have been moved with it.
        ASSERT_TRUE(doc.SetAttribute("z", "1"));
        EXPECT_EQ(doc.GetElementText().str(), decoded) << text;
        ASSERT_TRUE(doc.LeaveToParent());
        ASSERT_TRUE(doc.FindNextChild("b"));
        EXPECT_EQ(doc.GetChildText().str(), pad) << text;
        ASSERT_TRUE(doc.EnterChild());
        EXPECT_EQ(doc.GetAttribute("w").str(), pad) << text;
        ASSERT_TRUE(doc.AddChild("k", "t"));
        // b read back its padding a moment ago. Gaining a child must turn that answer into "",
        // although the padding is still in the document.
        EXPECT_EQ(doc.GetElementText().str(), "") << "an element with a child has no text: " << text;
        ASSERT_TRUE(doc.LeaveToParent());
        ASSERT_TRUE(doc.FindNextChild("c"));
        // c lies behind both edits, so its positions were moved twice before this read.
        EXPECT_EQ(doc.GetChildText().str(), decoded) << text;
    }
}

// ---------------------------------------------------------------------------
// Damaged input: every result is a clean parse or a named failure.

void CheckLoad(IndexedDoc& doc, const std::string& text, bool mayLeadWithEndTag)
{
    // The object is shared by many calls and keeps old messages, so without this an unnamed
    // failure would show the message of an earlier text.
    doc.ClearParseError();
    if (doc.LoadText(text.c_str())) {
        EXPECT_EQ(doc.CheckIndex(), "") << text;
        EXPECT_TRUE(doc.FindNext(nullptr));
        // Public navigation and the index have to agree: the root plus everything below it must
        // equal the used entries without entry 0. An element that is indexed but can't be reached
        // by navigation makes the two sides differ.
        EXPECT_EQ(1 + WalkChildren(doc), doc.FreeIndex() - 1) << text;
    } else {
        const std::string error = doc.GetParseError().str();
        // A failure without a message is accepted for an empty text, or where the caller says that
        // the text may begin with an end tag. Otherwise the message must be one of the known ones.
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
    // The upper bound is included so that the whole listing is tried as well as each shorter start
    // of it. The same object is used for all lengths, which also tests loading over the remains of
    // the previous attempt.
    for (size_t length = 0; length <= listing.size(); ++length) {
        const std::string text = listing.substr(0, length);
        CheckLoad(doc, text, false);
        if (doc.HasRoot())
            ++parsed;
        // The root's ">" is the third byte from the end, in front of the final line end. A cut
        // that leaves out more than the last two bytes also removes that ">", so no root can be
        // complete.
        if (length > 0 && length < listing.size() - 2) {
            EXPECT_FALSE(doc.HasRoot()) << "a cut listing lacks the end of its root: " << length;
        }
    }
    EXPECT_EQ(parsed, 3) << "the whole text, and without one or both bytes of the last line end";

    ASSERT_TRUE(doc.LoadText(kListing));
    ASSERT_TRUE(doc.FindNextChild("programme"));
    ASSERT_TRUE(doc.EnterChild());
    ASSERT_TRUE(doc.FindNextChild("desc"));
    // The reader decodes entities but passes other bytes on as they are. The second description
    // below comes from a CDATA section, so its "&" and "<" were never written as entities.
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
    // Every round starts again from the undamaged listing, so damage doesn't build up and a
    // failing text can be understood from at most four edits.
    const std::string listing = kListing;
    // The root's start tag is left whole, so a failure always names its cause.
    const size_t keep = listing.find("<channel");
    ASSERT_NE(keep, std::string::npos);
    static const char kMarkup[] = "<>/?!\"'=[]&;- \t\r\n-ax";

    // A fixed seed makes the rounds repeatable, since the standard defines the number sequence of
    // mt19937.
    std::mt19937 random(20240101u);
    IndexedDoc doc;
    int parsed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = listing;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < edits; ++i) {
            // Picks an offset at or behind the kept part. At most four bytes are erased in a round
            // and the listing is far longer than that, so the divisor can't reach 0.
            const size_t at = keep + random() % (text.size() - keep);
            // The size of the array counts the terminating zero, which is left out here. A zero in
            // the text would end it early when it is passed on as a C string, and for the same
            // reason the next line draws from 1 to 255.
            char ch = kMarkup[random() % (sizeof kMarkup - 1)];
            if (random() % 4 == 0)
                ch = static_cast<char>(1 + random() % 255);
            switch (random() % 4) {
            case 0: text[at] = ch; break;
            case 1: text.insert(at, 1, ch); break;
            case 2: text.erase(at, 1); break;
            // Copies up to 39 bytes in front of themselves, which doubles tags or parts of them.
            // Near the end substr returns fewer bytes.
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
    // Some of these fragments begin with an end tag, which fails without a message, so the check
    // is told to accept that.
    IndexedDoc doc;
    for (const std::string& text : texts)
        CheckLoad(doc, text, true);
}

// ---------------------------------------------------------------------------
// Building

// Every building step must leave an index that a fresh parse of the text
// confirms.
#define EXPECT_INDEX_TRUE(doc) EXPECT_EQ((doc).CompareWithReparse(), "") << (doc).GetText().c_str()

TEST(XmlBuild, TheSettingsExampleGivesItsExactBytes)
{
    IndexedDoc doc;
    ASSERT_TRUE(doc.AddElement("settings", nullptr));
    // A new element without text is written as an empty tag with a line end behind it.
    EXPECT_STREQ(doc.GetText().c_str(), "<settings/>\r\n");
    EXPECT_INDEX_TRUE(doc);

    // The first child forces the empty root tag open: the "/" goes, and a line end, the child and
    // a new end tag follow. The index marks of the root change their form as well, which the
    // reparse confirms.
    ASSERT_TRUE(doc.AddChild("channel", nullptr));
    EXPECT_INDEX_TRUE(doc);
    // AddChild leaves the parent current and only moves the child position to the new element. It
    // has to be entered before SetAttribute can act on it.
    ASSERT_TRUE(doc.EnterChild());
    ASSERT_TRUE(doc.SetAttribute("id", "a"));
    EXPECT_INDEX_TRUE(doc);
    ASSERT_TRUE(doc.SetAttribute("on", "1"));
    EXPECT_INDEX_TRUE(doc);
    ASSERT_TRUE(doc.LeaveToParent());
    // After leaving channel the child position is still on it, so server is placed behind it.
    ASSERT_TRUE(doc.AddChild("server", nullptr));
    EXPECT_INDEX_TRUE(doc);
    ASSERT_TRUE(doc.EnterChild());
    ASSERT_TRUE(doc.SetAttribute("url", "x&y"));
    EXPECT_INDEX_TRUE(doc);
    ASSERT_TRUE(doc.LeaveToParent());
    EXPECT_STREQ(doc.GetText().c_str(),
                 "<settings>\r\n"
                 "<channel id=\"a\" on=\"1\"/>\r\n"
                 "<server url=\"x&amp;y\"/>\r\n"
                 "</settings>\r\n");

    // In element text the quotes stay as they are, while "<" and "&" are replaced. In attribute
    // values quotes are replaced too.
    ASSERT_TRUE(doc.AddChild("t", "x<y&\"z\""));
    EXPECT_INDEX_TRUE(doc);
    EXPECT_STREQ(doc.GetText().c_str(),
                 "<settings>\r\n"
                 "<channel id=\"a\" on=\"1\"/>\r\n"
                 "<server url=\"x&amp;y\"/>\r\n"
                 "<t>x&lt;y&amp;\"z\"</t>\r\n"
                 "</settings>\r\n");
    EXPECT_STREQ(doc.GetChildText().c_str(), "x<y&\"z\"");

    // What was written reads back through the ordinary calling pattern.
    CXmlDoc reader;
    ASSERT_TRUE(reader.LoadText(doc.GetText()));
    ASSERT_TRUE(reader.FindNextChild("channel"));
    ASSERT_TRUE(reader.EnterChild());
    EXPECT_STREQ(reader.GetAttribute("id").c_str(), "a");
    EXPECT_STREQ(reader.GetAttribute("on").c_str(), "1");
    ASSERT_TRUE(reader.LeaveToParent());
    ASSERT_TRUE(reader.FindNextChild("server"));
    ASSERT_TRUE(reader.EnterChild());
    EXPECT_STREQ(reader.GetAttribute("url").c_str(), "x&y");
}

TEST(XmlBuild, OneRootAndThePositionsEachStepLeaves)
{
    IndexedDoc doc;
    EXPECT_FALSE(doc.AddChild("c", nullptr)) << "no current element";
    EXPECT_FALSE(doc.SetAttribute("a", "1")) << "no current element";
    EXPECT_STREQ(doc.GetText().c_str(), "");

    ASSERT_TRUE(doc.AddElement("r", nullptr));
    EXPECT_STREQ(doc.GetText().c_str(), "<r/>\r\n");
    EXPECT_TRUE(doc.HasRoot());
    // For a new root the parent is entry 0, the current element is entry 1 and there is no child
    // position.
    EXPECT_EQ(doc.ParentPos(), 0);
    EXPECT_EQ(doc.CurrentPos(), 1);
    EXPECT_EQ(doc.ChildPos(), 0);
    // The refusal must use up no entry, which the unchanged free index below shows.
    EXPECT_FALSE(doc.AddElement("s", nullptr)) << "a document has one root";
    EXPECT_STREQ(doc.GetText().c_str(), "<r/>\r\n");
    EXPECT_EQ(doc.FreeIndex(), 2);

    ASSERT_TRUE(doc.AddChild("c", nullptr));
    EXPECT_STREQ(doc.GetText().c_str(), "<r>\r\n<c/>\r\n</r>\r\n");
    EXPECT_INDEX_TRUE(doc);
    EXPECT_EQ(doc.CurrentPos(), 1);
    EXPECT_EQ(doc.ChildPos(), 2);

    // AddElement from inside appends a sibling after the current element and
    // selects it.
    ASSERT_TRUE(doc.EnterChild());
    // c is current here, so the new element becomes its next sibling under r and takes entry
    // number 3. Unlike AddChild, this call makes the new element current itself.
    ASSERT_TRUE(doc.AddElement("d", "1"));
    EXPECT_STREQ(doc.GetText().c_str(), "<r>\r\n<c/>\r\n<d>1</d>\r\n</r>\r\n");
    EXPECT_INDEX_TRUE(doc);
    EXPECT_EQ(doc.ParentPos(), 1);
    EXPECT_EQ(doc.CurrentPos(), 3);
    EXPECT_EQ(doc.ChildPos(), 0);
    EXPECT_STREQ(doc.GetElementText().c_str(), "1");

    // Building never touches the parse error.
    EXPECT_STREQ(doc.GetParseError().c_str(), "");
    // The load fails but its text stays, so the new root is appended directly behind "no markup".
    // The message remains from the load, as adding a root neither clears nor replaces it.
    EXPECT_FALSE(doc.LoadText("no markup"));
    ASSERT_TRUE(doc.AddElement("r", nullptr));
    EXPECT_STREQ(doc.GetText().c_str(), "no markup<r/>\r\n");
    EXPECT_STREQ(doc.GetParseError().c_str(), "Element tag not found");
}

struct LoadedChildCase {
    const char* loaded;
    bool afterFirst;   // after the root's first child, else after its last
    const char* text;  // of the new child <b>
    const char* built;
};

TEST(XmlBuild, ChildrenJoinLoadedElementsOfEveryShape)
{
    // With a child position the new element goes behind that child and any blanks after it, but
    // before other text or a comment. Without one it goes in front of the parent's end tag. A line
    // end is put before it when the parent was empty, not when there was content. An end tag made
    // for a loaded empty tag has just the name: "< a x="1" />" gets "</a>".
    const LoadedChildCase cases[] = {
        {"<a></a>", false, nullptr, "<a>\r\n<b/>\r\n</a>"},
        {"<a/>", false, nullptr, "<a>\r\n<b/>\r\n</a>"},
        {"< a x=\"1\" />\r\n", false, nullptr, "< a x=\"1\" >\r\n<b/>\r\n</a>\r\n"},
        {"<a>text</a>", false, "t", "<a>text<b>t</b>\r\n</a>"},
        {"<a>\r\n  <x/>\r\n</a>", false, nullptr, "<a>\r\n  <x/>\r\n<b/>\r\n</a>"},
        {"<a><x/>tail</a>", false, nullptr, "<a><x/>tail<b/>\r\n</a>"},
        {"<a><x/>tail</a>", true, nullptr, "<a><x/><b/>\r\ntail</a>"},
        {"<a><x/>  <!-- c --></a>", true, nullptr, "<a><x/>  <b/>\r\n<!-- c --></a>"},
        {"<a><x/>\r\n  <y/></a>", true, nullptr, "<a><x/>\r\n  <b/>\r\n<y/></a>"},
        {"<a><x></x ></a  >", false, "&", "<a><x></x ><b>&amp;</b>\r\n</a  >"},
        {"<?xml version=\"1.0\"?>\r\n<a/>\r\n<!-- after -->", false, nullptr,
         "<?xml version=\"1.0\"?>\r\n<a>\r\n<b/>\r\n</a>\r\n<!-- after -->"},
    };
    for (const LoadedChildCase& c : cases) {
        IndexedDoc doc;
        ASSERT_TRUE(doc.LoadText(c.loaded)) << c.loaded;
        ASSERT_TRUE(doc.FindNext(nullptr));
        if (c.afterFirst) {
            // Sets the child position that decides where the new element goes. Without this call
            // AddChild appends at the end.
            ASSERT_TRUE(doc.FindNextChild(nullptr));
        }
        ASSERT_TRUE(doc.AddChild("b", c.text)) << c.loaded;
        EXPECT_STREQ(doc.GetText().c_str(), c.built) << c.loaded;
        EXPECT_INDEX_TRUE(doc);
        // The next child follows the one just added.
        ASSERT_TRUE(doc.AddChild("z", nullptr)) << c.loaded;
        EXPECT_INDEX_TRUE(doc);
        const std::string built = doc.GetText().str();
        // The second call needs no search in between, because the first one left its child
        // position on b.
        EXPECT_LT(built.find("<b"), built.find("<z/>\r\n")) << built;
    }
}

TEST(XmlBuild, InsertingBetweenElementsMovesEverythingAfter)
{
    IndexedDoc doc;
    ASSERT_TRUE(doc.LoadText("<r><a k=\"1\"><x id=\"x\">tx</x></a>\r\n<b id=\"b\"><y id=\"y\">ty</y></b></r>"));
    ASSERT_TRUE(doc.FindNextChild("a"));
    // The child position is on a, so the new element lands between a and b. All marks of b and y
    // have to move by the inserted length, while those of a and x stay.
    ASSERT_TRUE(doc.AddChild("n", "v"));
    EXPECT_STREQ(doc.GetText().c_str(),
                 "<r><a k=\"1\"><x id=\"x\">tx</x></a>\r\n<n>v</n>\r\n<b id=\"b\"><y id=\"y\">ty</y></b></r>");
    EXPECT_INDEX_TRUE(doc);

    // An attribute that grows, then shrinks, on an element with children and
    // with siblings after it.
    doc.RewindChildren();
    ASSERT_TRUE(doc.FindNextChild("a"));
    ASSERT_TRUE(doc.EnterChild());
    // The element has a child inside, siblings behind it and a parent around it. Its own start tag
    // must stretch, the child and the siblings must move whole, and of the parent only the end tag
    // moves.
    ASSERT_TRUE(doc.SetAttribute("k", "a much longer value"));
    EXPECT_INDEX_TRUE(doc);
    ASSERT_TRUE(doc.SetAttribute("k", ""));
    EXPECT_INDEX_TRUE(doc);
    ASSERT_TRUE(doc.SetAttribute("j", "2"));
    EXPECT_INDEX_TRUE(doc);
    EXPECT_STREQ(doc.GetText().c_str(),
                 "<r><a k=\"\" j=\"2\"><x id=\"x\">tx</x></a>\r\n<n>v</n>\r\n<b id=\"b\"><y id=\"y\">ty</y></b></r>");

    // A sibling between a and n.
    ASSERT_TRUE(doc.AddElement("m", nullptr));
    EXPECT_INDEX_TRUE(doc);
    EXPECT_NE(doc.GetText().str().find("</a>\r\n<m/>\r\n<n>v</n>"), std::string::npos) << doc.GetText().c_str();

    // Everything still reads where it stands.
    ASSERT_TRUE(doc.LeaveToParent());
    doc.RewindChildren();
    std::string ids;
    while (doc.FindNextChild(nullptr)) {
        ASSERT_TRUE(doc.EnterChild());
        // Collects the texts one level below the children. The elements n and m have no children
        // of their own and add nothing, so only the texts of x and y appear.
        while (doc.FindNextChild(nullptr))
            ids += doc.GetChildText().str() + ",";
        ASSERT_TRUE(doc.LeaveToParent());
    }
    EXPECT_EQ(ids, "tx,ty,");
}

TEST(XmlBuild, AttributesAreReplacedInPlaceOrAppendedInOrder)
{
    IndexedDoc doc;
    ASSERT_TRUE(doc.AddElement("r", nullptr));
    ASSERT_TRUE(doc.SetAttribute("a", "1"));
    ASSERT_TRUE(doc.SetAttribute("b", "2"));
    // The value changes where it stands, so a stays in front of b although it was set last.
    ASSERT_TRUE(doc.SetAttribute("a", "xyz"));
    EXPECT_STREQ(doc.GetText().c_str(), "<r a=\"xyz\" b=\"2\"/>\r\n");
    EXPECT_INDEX_TRUE(doc);
    ASSERT_TRUE(doc.SetAttribute("q", "it's \"so\" <&>"));
    EXPECT_STREQ(doc.GetText().c_str(), "<r a=\"xyz\" b=\"2\" q=\"it&apos;s &quot;so&quot; &lt;&amp;&gt;\"/>\r\n");
    EXPECT_STREQ(doc.GetAttribute("q").c_str(), "it's \"so\" <&>");
    // A null value is written as an empty one, and the attribute then reads the same as one that
    // is missing.
    ASSERT_TRUE(doc.SetAttribute("n", nullptr));
    EXPECT_STREQ(doc.GetAttribute("n").c_str(), "");
    EXPECT_INDEX_TRUE(doc);

    IndexedDoc text;
    ASSERT_TRUE(text.AddElement("r", "hello"));
    ASSERT_TRUE(text.SetAttribute("a", "1"));
    EXPECT_STREQ(text.GetText().c_str(), "<r a=\"1\">hello</r>\r\n");
    EXPECT_INDEX_TRUE(text);
    EXPECT_STREQ(text.GetElementText().c_str(), "hello");

    // A loaded value keeps its own quote characters.
    IndexedDoc loaded;
    ASSERT_TRUE(loaded.LoadText("<r a='old' b = \"2\"><c/></r>"));
    ASSERT_TRUE(loaded.FindNext(nullptr));
    // Both kinds of quote are replaced, whichever encloses the value, so neither can end it early.
    // The enclosing quotes and the blanks around "=" stay as they were loaded.
    ASSERT_TRUE(loaded.SetAttribute("a", "n'e\"w"));
    ASSERT_TRUE(loaded.SetAttribute("b", "3"));
    EXPECT_STREQ(loaded.GetText().c_str(), "<r a='n&apos;e&quot;w' b = \"3\"><c/></r>");
    EXPECT_INDEX_TRUE(loaded);
    EXPECT_STREQ(loaded.GetAttribute("a").c_str(), "n'e\"w");
}

struct EscapeCase {
    const char* text;
    const char* element;
    const char* attribute;
};

TEST(XmlBuild, EscapeReplacesMarkupCharacters)
{
    // An "&" is replaced even where it already begins an entity, so "&amp;" becomes "&amp;amp;"
    // and one decoding gives back exactly what went in. Text that is already escaped must not be
    // passed in again.
    const EscapeCase cases[] = {
        {"", "", ""},
        {"plain", "plain", "plain"},
        {"<&>", "&lt;&amp;&gt;", "&lt;&amp;&gt;"},
        {"'\"", "'\"", "&apos;&quot;"},
        {"&amp;", "&amp;amp;", "&amp;amp;"},
        {"R\xe5" "d & r\xf6r", "R\xe5" "d &amp; r\xf6r", "R\xe5" "d &amp; r\xf6r"},
        {"\r\n\t", "\r\n\t", "\r\n\t"},
    };
    for (const EscapeCase& c : cases) {
        EXPECT_STREQ(CXmlDoc::Escape(c.text, false).c_str(), c.element) << c.text;
        EXPECT_STREQ(CXmlDoc::Escape(c.text, true).c_str(), c.attribute) << c.text;
    }
    EXPECT_STREQ(CXmlDoc::Escape(nullptr, true).c_str(), "");
    // Long runs of markup grow the buffer past its first guess.
    EXPECT_EQ(CXmlDoc::Escape(std::string(1000, '&').c_str(), false).str().size(), 5000u);
}

TEST(XmlBuild, NestedBuilding)
{
    IndexedDoc doc;
    ASSERT_TRUE(doc.AddElement("r", nullptr));
    ASSERT_TRUE(doc.AddChild("b", nullptr));
    EXPECT_INDEX_TRUE(doc);
    ASSERT_TRUE(doc.EnterChild());
    ASSERT_TRUE(doc.AddChild("c", nullptr));
    EXPECT_INDEX_TRUE(doc);
    ASSERT_TRUE(doc.EnterChild());
    ASSERT_TRUE(doc.SetAttribute("k", "v"));
    EXPECT_INDEX_TRUE(doc);
    ASSERT_TRUE(doc.LeaveToParent());
    ASSERT_TRUE(doc.LeaveToParent());
    ASSERT_TRUE(doc.AddChild("e", "txt"));
    EXPECT_INDEX_TRUE(doc);
    EXPECT_STREQ(doc.GetText().c_str(), "<r>\r\n<b>\r\n<c k=\"v\"/>\r\n</b>\r\n<e>txt</e>\r\n</r>\r\n");

    // Nesting stops where a reader would refuse the text.
    IndexedDoc deep;
    ASSERT_TRUE(deep.AddElement("a", nullptr));
    // Level 1 is the root, so the loop starts at 2 and ends with the element at the limit as the
    // current one.
    for (int level = 2; level <= CXmlDoc::kMaxNesting; ++level) {
        ASSERT_TRUE(deep.AddChild("a", nullptr)) << level;
        ASSERT_TRUE(deep.EnterChild());
    }
    const std::string before = deep.GetText().str();
    // The refused child would be one level too deep, and a later load of that text would fail. A
    // sibling keeps the same depth, which is why the AddElement below succeeds.
    EXPECT_FALSE(deep.AddChild("a", nullptr));
    EXPECT_EQ(deep.GetText().str(), before);
    EXPECT_TRUE(deep.AddElement("a", nullptr)) << "a sibling at the deepest level is fine";
    EXPECT_INDEX_TRUE(deep);
}

// Runs one step that must be refused and checks that it changed nothing.
void ExpectRefused(IndexedDoc& doc, bool done, const char* what)
{
    // The step has already run when this function is entered, as its result is an argument. The
    // index is therefore checked after the step. The text itself is compared by the callers.
    EXPECT_FALSE(done) << what;
    EXPECT_INDEX_TRUE(doc);
}

TEST(XmlBuild, RefusedStepsChangeNothing)
{
    // These names would be cut short or read as something else in a tag: blanks, quotes, "/", "=",
    // "<", ">" and "[" end a name, and a leading "?" or "!" marks another kind of node.
    const char* const badNames[] = {nullptr, "", "a b", "a>b", "\"q\"", "a/b", "?x", "!x", "a=b", "<a", "a\tb", "x'", "a[1]"};
    for (const char* name : badNames) {
        IndexedDoc doc;
        EXPECT_FALSE(doc.AddElement(name, nullptr)) << (name ? name : "(null)");
        EXPECT_STREQ(doc.GetText().c_str(), "");
        // Adds a root first, so that the two calls below are refused because of the name and not
        // because there is no current element.
        ASSERT_TRUE(doc.AddElement("r", nullptr));
        ExpectRefused(doc, doc.AddChild(name, "t"), name ? name : "(null)");
        ExpectRefused(doc, doc.SetAttribute(name, "v"), name ? name : "(null)");
        EXPECT_STREQ(doc.GetText().c_str(), "<r/>\r\n") << (name ? name : "(null)");
    }

    // Loaded start tags whose attributes the reader could not give back.
    const struct {
        const char* text;
        const char* name;
    } odd[] = {
        {"<a t=\"1>2\">x</a>", "t"},  // the parser ends the tag inside the quotes
        {"<a t=\"1>2\">x</a>", "u"},
        {"<a t=\"/>x\">y</a>", "u"},
        {"<a x y=\"1\"/>", "x"},      // x has no value: a second x would stay hidden
        {"<a x=\"1\"/ >x</a>", "y"},  // the reader stops at the lone "/"
    };
    // Being readable is not enough for an edit: in the first text t reads as "1>2", yet its
    // closing quote lies outside the tag, so writing to it is refused. A new attribute is refused
    // as well if the reader would stop before reaching it.
    for (const auto& c : odd) {
        IndexedDoc doc;
        ASSERT_TRUE(doc.LoadText(c.text)) << c.text;
        ASSERT_TRUE(doc.FindNext(nullptr));
        ExpectRefused(doc, doc.SetAttribute(c.name, "v"), c.text);
        EXPECT_STREQ(doc.GetText().c_str(), c.text);
    }

    // An empty element whose "/" follows another "/" cannot take a child:
    // the tag would read as empty again.
    for (const char* text : {"<a//>", "<a x=\"1\"//>", "<?x\"?><a<//>r"}) {
        IndexedDoc doc;
        ASSERT_TRUE(doc.LoadText(text)) << text;
        ASSERT_TRUE(doc.FindNext(nullptr));
        // For "<a//>" the end mark is on the second "/". Taking it away to open the tag would
        // leave "<a/>", which is empty again, so the child would end up outside its parent.
        ExpectRefused(doc, doc.AddChild("b", "t"), text);
        EXPECT_STREQ(doc.GetText().c_str(), text);
    }

    // A root after text without an element, only where a reader finds it.
    IndexedDoc prolog;
    // The load fails for want of an element, but the prolog stays in the buffer and the root can
    // be added behind it.
    EXPECT_FALSE(prolog.LoadText("<?xml version=\"1.0\"?>\r\n"));
    ASSERT_TRUE(prolog.AddElement("r", nullptr));
    EXPECT_STREQ(prolog.GetText().c_str(), "<?xml version=\"1.0\"?>\r\n<r/>\r\n");
    EXPECT_INDEX_TRUE(prolog);
    // Behind each of these a new root would not be read as one: it would fall into an unfinished
    // tag or comment, follow a stray end tag, or lie inside an open element.
    const char* const garbage[] = {"<a", "<a b=\"", "<!-- open", "</x>", "<a><b>"};
    for (const char* text : garbage) {
        IndexedDoc doc;
        EXPECT_FALSE(doc.LoadText(text));
        EXPECT_FALSE(doc.AddElement("r", nullptr)) << text;
        EXPECT_STREQ(doc.GetText().c_str(), text);
        EXPECT_FALSE(doc.HasRoot());
    }
}

TEST(XmlBuild, ReplaceTextClampsItsRange)
{
    struct {
        int at, count;
        const char* result;
    } const cases[] = {
        {1, 1, "aXc"}, {-5, 1, "Xbc"}, {2, 10, "abX"}, {9, 2, "abcX"}, {1, -3, "aXbc"}, {0, 3, "X"},
    };
    for (const auto& c : cases) {
        IndexedDoc doc;
        // This load fails because there is no element, which doesn't matter here: the text stays,
        // and that is what the edit works on.
        doc.LoadText("abc");
        // A negative start counts as 0 and one past the end as the end, so 9 appends. A negative
        // count removes nothing, so {1, -3} inserts. The result is the change in length, for
        // example -2 when all three bytes become one.
        const int delta = doc.ReplaceText(c.at, c.count, "X");
        EXPECT_STREQ(doc.GetText().c_str(), c.result) << c.at << "," << c.count;
        EXPECT_EQ(delta, static_cast<int>(std::strlen(c.result)) - 3);
    }
}

// A model of what was built, to check that every value reads back.
struct BuiltNode {
    std::string name;
    std::string text;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<BuiltNode> children;

    // Follows the rule of SetAttribute: a known key keeps its place and gets the new value, a new
    // one goes to the end. Otherwise the model would expect the first of two values set under the
    // same key.
    void Set(const std::string& key, const std::string& value)
    {
        for (auto& a : attributes) {
            if (a.first == key) {
                a.second = value;
                return;
            }
        }
        attributes.emplace_back(key, value);
    }
};

class RandomBuilder {
public:
    // All choices come from this one generator, so the seed alone determines the document and a
    // failing seed can be run again.
    explicit RandomBuilder(unsigned seed) : random_(seed) {}

    std::string Value()
    {
        static const char kBytes[] = "<>&'\"=/?! \t\r\n[]-;ax\xe5\xf6";
        std::string v;
        // Values have 0 to 9 characters, so empty ones occur as well.
        const int length = static_cast<int>(random_() % 10);
        // About two in three characters come from the list of markup, blanks and high bytes, and
        // the rest from 1 to 255. Zero is left out because the values are passed on as C strings.
        for (int i = 0; i < length; ++i)
            v += random_() % 3 ? kBytes[random_() % (sizeof kBytes - 1)] : static_cast<char>(1 + random_() % 255);
        return v;
    }
    std::string Name()
    {
        // Some names begin with another one ("a" and "ab") and one has only non-ASCII bytes. The
        // closing bracket in the last one is allowed in a name, while an opening one is refused.
        static const char* const kNames[] = {"a", "ab", "channel", "x-y", "n1", "\xe5\xe4", "a]"};
        return kNames[random_() % (sizeof kNames / sizeof kNames[0])];
    }
    unsigned Next(unsigned bound) { return random_() % bound; }

    void SetSome(IndexedDoc& doc, BuiltNode& node)
    {
        const unsigned count = Next(3);
        for (unsigned i = 0; i < count; ++i) {
            const std::string key = Name(), value = Value();
            ASSERT_TRUE(doc.SetAttribute(key.c_str(), value.c_str()));
            node.Set(key, value);
            // The same key can come up twice in this loop, so the value is read back right after
            // each step as well as at the end.
            ASSERT_EQ(doc.GetAttribute(key.c_str()).str(), value);
            ASSERT_EQ(doc.CompareWithReparse(), "") << doc.GetText().c_str();
        }
    }

    // The document's current element is `node`.
    void Grow(IndexedDoc& doc, BuiltNode& node, int depth)
    {
        SetSome(doc, node);
        // Elements at depth 4 get no children, which bounds the recursion. Above that each gets
        // zero to three rounds, and a round may also add a sibling.
        const unsigned additions = depth < 4 ? Next(4) : 0;
        for (unsigned i = 0; i < additions; ++i) {
            // After the j-th child, or (j = 0) after the last one.
            const unsigned j = Next(static_cast<unsigned>(node.children.size()) + 1);
            // Earlier rounds leave a child position behind. It is cleared first, so that j
            // searches lead to exactly the j-th child and j = 0 leaves none, which makes AddChild
            // append.
            doc.RewindChildren();
            for (unsigned k = 0; k < j; ++k)
                ASSERT_TRUE(doc.FindNextChild(nullptr));
            // The parts of a braced list are evaluated from left to right, so the name is drawn
            // before the text. This keeps the document for a given seed the same everywhere.
            BuiltNode child{Name(), Next(2) ? Value() : std::string(), {}, {}};
            ASSERT_TRUE(doc.AddChild(child.name.c_str(), child.text.c_str()));
            ASSERT_EQ(doc.CompareWithReparse(), "") << doc.GetText().c_str();
            ASSERT_EQ(doc.GetChildText().str(), child.text);
            // Being behind the j-th child means index j, counted from 0. With three children, j =
            // 1 gives index 1, between the first and the second, and j = 0 gives index 3, the end.
            size_t at = j == 0 ? node.children.size() : j;
            node.children.insert(node.children.begin() + static_cast<long>(at), child);

            ASSERT_TRUE(doc.EnterChild());
            // The child is passed as the vector's element and not as the local copy, so whatever
            // grows below it ends up in the model. The reference stays valid because the nested
            // call changes only that child's own lists.
            Grow(doc, node.children[at], depth + 1);
            if (Next(3) == 0) {
                BuiltNode sibling{Name(), Next(2) ? Value() : std::string(), {}, {}};
                // The child is current again after its own growth, so the sibling goes directly
                // behind it, at index at + 1, and becomes the current element for the next call.
                ASSERT_TRUE(doc.AddElement(sibling.name.c_str(), sibling.text.c_str()));
                ASSERT_EQ(doc.CompareWithReparse(), "") << doc.GetText().c_str();
                // This can move the elements in memory, which is why the child and the sibling are
                // reached by index and no reference is kept across the insertion.
                node.children.insert(node.children.begin() + static_cast<long>(at + 1), sibling);
                Grow(doc, node.children[at + 1], depth + 1);
            }
            ASSERT_TRUE(doc.LeaveToParent());
            // Sets attributes again now that the element has children, so each round also tests an
            // edit that has to move everything below the element.
            SetSome(doc, node);
        }
    }

private:
    std::mt19937 random_;
};

// The reader's current element is `node`.
void ExpectReadsBack(CXmlDoc& reader, const BuiltNode& node)
{
    for (const auto& a : node.attributes)
        EXPECT_EQ(reader.GetAttribute(a.first.c_str()).str(), a.second) << node.name << "@" << a.first;
    // The text of an element that later got children is still in the document but is no longer
    // reported, so the model's text counts only for elements without children.
    EXPECT_EQ(reader.GetElementText().str(), node.children.empty() ? node.text : std::string()) << node.name;
    reader.RewindChildren();
    for (const BuiltNode& child : node.children) {
        // Each search goes on behind the child that was just left, so the children have to come in
        // the order of the model, including those that share a name.
        ASSERT_TRUE(reader.FindNextChild(child.name.c_str())) << child.name;
        ASSERT_TRUE(reader.EnterChild());
        ExpectReadsBack(reader, child);
        ASSERT_TRUE(reader.LeaveToParent());
    }
    // A null name matches any element, so this fails if a child is left behind the last one
    // expected.
    EXPECT_FALSE(reader.FindNextChild(nullptr)) << "more children than were built under " << node.name;
}

TEST(XmlBuild, RandomDocumentsKeepTheirIndexAndGiveTheirValuesBack)
{
    for (unsigned seed = 1; seed <= 150; ++seed) {
        RandomBuilder builder(seed);
        IndexedDoc doc;
        // The root gets a text in about one of three documents. If children are added later, they
        // are placed behind that text.
        BuiltNode root{builder.Name(), builder.Next(3) == 0 ? builder.Value() : std::string(), {}, {}};
        ASSERT_TRUE(doc.AddElement(root.name.c_str(), root.text.c_str()));
        builder.Grow(doc, root, 1);
        // A failing ASSERT leaves only the function it stands in, so the builder's callers would
        // go on. This stops the test before it compares a model that no longer fits the document.
        if (HasFatalFailure())
            return;

        CXmlDoc reader;
        // A separate object reads the finished text, so the comparison depends on the text alone
        // and not on the index that grew during building.
        ASSERT_TRUE(reader.LoadText(doc.GetText())) << "seed " << seed;
        ASSERT_TRUE(reader.FindNext(root.name.c_str()));
        ExpectReadsBack(reader, root);
    }
}

}  // namespace
