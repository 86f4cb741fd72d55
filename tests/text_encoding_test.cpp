// Listings documents in Windows-1252: which documents are UTF-8, the bytes a
// conversion gives, and numeric character references. Runs natively (with
// the best-fit table) and under Wine (with the system's conversion), with the
// same expected bytes; under Wine it also checks the table against the system.
//
// Expected texts are written as Windows-1252 bytes in escapes, inputs in
// UTF-8 as u8 literals, so that the test means the same in both builds.
#include <gtest/gtest.h>

#include <string>

#include "xml/TextEncoding.h"
#include "xml/XmlDoc.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Printable ASCII stays readable and each other byte becomes \x and two upper-case digits, so a
// failed comparison shows the exact bytes whatever encoding the terminal uses. 0xE5 takes
// digits[14] and digits[5] and prints as \xE5.
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Going through unsigned char keeps bytes from 0x80 up positive; as a signed char, 0xE5 would
    // be negative and c >> 4 would index before digits.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string Converted(const std::string& document)
{
    return DocumentToWindows1252(CString(document)).str();
}

const char kUtf8Declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const char kLatin1Declaration[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

// A conversion leaves the declaration's own words alone, even where it still says UTF-8
// afterwards, and drops a byte-order mark. Input not taken as UTF-8 must come back byte for byte;
// in a document declared UTF-8, bytes that form no valid sequence are kept singly while the valid
// ones around them are converted.
TEST(TextEncoding, DocumentsGiveTheseWindows1252Bytes)
{
    // A hex escape takes in each hex digit that follows it, so a literal is split where such a
    // letter comes next: "\xF3" "dz" gives 0xF3 and then d, while "\xF3dz" would read F3D as one
    // number.
    struct Case {
        const char* what;
        std::string document;
        std::string expected;
    } cases[] = {
        {"UTF-8 declared", std::string(kUtf8Declaration) + u8"<t>På väg hem, Öland</t>",
         std::string(kUtf8Declaration) + "<t>P\xE5 v\xE4g hem, \xD6land</t>"},
        {"UTF-8 declared in lower case, single quotes", u8"<?xml version='1.0' encoding='utf-8' ?><t>å</t>",
         "<?xml version='1.0' encoding='utf-8' ?><t>\xE5</t>"},
        {"UTF-8 without a declaration", u8"<t>Fjällbacka ånyo</t>", "<t>Fj\xE4llbacka \xE5nyo</t>"},
        {"UTF-8 with a declaration naming no encoding", u8"<?xml version=\"1.0\"?><t>ö</t>",
         "<?xml version=\"1.0\"?><t>\xF6</t>"},
        {"byte-order mark, dropped", u8"\uFEFF<t>Ägget</t>", "<t>\xC4gget</t>"},
        {"byte-order mark before a Latin-1 declaration", std::string(u8"\uFEFF") + kLatin1Declaration + u8"<t>ä</t>",
         std::string(kLatin1Declaration) + "<t>\xE4</t>"},
        {"Latin-1 declared", std::string(kLatin1Declaration) + "<t>P\xE5 v\xE4g</t>",
         std::string(kLatin1Declaration) + "<t>P\xE5 v\xE4g</t>"},
        {"Latin-1 declared, bytes that would be UTF-8", std::string(kLatin1Declaration) + "<t>\xC3\xA5</t>",
         std::string(kLatin1Declaration) + "<t>\xC3\xA5</t>"},
        {"Windows-1252 declared", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><t>\x80 \xE5</t>",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?><t>\x80 \xE5</t>"},
        {"other encoding declared", u8"<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><t>å</t>",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><t>\xC3\xA5</t>"},
        {"Latin-1 without a declaration", "<t>P\xE5 v\xE4g hem</t>", "<t>P\xE5 v\xE4g hem</t>"},
        {"ASCII without a declaration", "<t>Rapport &amp; v&#228;der</t>", "<t>Rapport &amp; v&#228;der</t>"},
        {"undeclared, UTF-8 but for one Latin-1 byte", std::string(u8"<t>å") + "\xE4</t>", "<t>\xC3\xA5\xE4</t>"},
        {"declared UTF-8 with a Latin-1 byte: kept as it is",
         std::string(kUtf8Declaration) + u8"<t>å" + "\xE4" + u8"ö</t>",
         std::string(kUtf8Declaration) + "<t>\xE5\xE4\xF6</t>"},
        {"declared UTF-8, overlong, surrogate and cut-off sequences kept byte by byte",
         std::string(kUtf8Declaration) + "<t>\xC0\xAF \xED\xA0\x80 \xE2\x82</t>",
         std::string(kUtf8Declaration) + "<t>\xC0\xAF \xED\xA0\x80 \xE2\x82</t>"},
        {"best fit outside Windows-1252", u8"<t>Łódź, Wałęsa, Dvořák, Škoda</t>",
         "<t>L\xF3" "dz, Walesa, Dvor\xE1k, \x8Akoda</t>"},
        {"Windows-1252 letters above U+00FF", u8"<t>100 € – “citat” …</t>", "<t>100 \x80 \x96 \x93" "citat\x94 \x85</t>"},
        {"no best fit: question marks, one per character", u8"<t>日本 😀 ☃</t>", "<t>?? ? ?</t>"},
        {"C1 characters read as Windows-1252 does", u8"<t>\u0096</t>", "<t>\x96</t>"},
    };
    for (const Case& c : cases) {
        const std::string got = Converted(c.document);
        EXPECT_EQ(Hex(c.expected), Hex(got)) << c.what;
        // One character takes at least one byte in UTF-8 and gives one byte here, and kept bytes
        // count the same, so the result can't outgrow its input. The emoji shrinks from four bytes
        // to one question mark.
        EXPECT_LE(got.size(), c.document.size()) << c.what;
    }
}

TEST(TextEncoding, WhichDocumentsAreUtf8)
{
    // A declaration that names an encoding settles the answer, which is why declared UTF-8 holds
    // for plain ASCII and declared ISO-8859-1 fails even over valid UTF-8 bytes. Without a name
    // the bytes decide, and pure ASCII or an empty document then counts as not UTF-8.
    struct Case {
        const char* document;
        bool utf8;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF8\"?><t/>", true},
        {"  <?xml version=\"1.0\" encoding = \"UTF-8\"?><t/>", true},  // blanks before and around
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><t>plain ASCII</t>", true},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>\xC3\xA5</t>", false},
        {"<?xml version=\"1.0\" encoding=\"latin1\"?><t/>", false},
        {"<?xml-stylesheet href=\"a\"?><t>\xC3\xA5</t>", true},  // no declaration: the bytes decide
        {"<?xml version=\"1.0\" encoding=\"UTF-8", false},        // cut off: names nothing, and it is ASCII
        {"<t>plain ASCII</t>", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.utf8, IsUtf8Document(c.document, std::string(c.document).size())) << c.document;
}

// Element text and an attribute value of one element with the option on.
void ExpectDecoded(const char* text, const char* expected, const char* what)
{
    // One text serves as a double-quoted value and as content, so a case may hold neither a double
    // quote nor a bare "<"; either would change the markup around it.
    const std::string element = std::string("<a v=\"") + text + "\">" + text + "</a>";
    CXmlDoc doc;
    doc.SetDecodeCharacterReferences(true);
    ASSERT_TRUE(doc.LoadText(element.c_str())) << what;
    ASSERT_TRUE(doc.FindNext(nullptr));
    EXPECT_EQ(Hex(expected), Hex(doc.GetAttribute("v").str())) << what << ": attribute";
    EXPECT_EQ(Hex(expected), Hex(doc.GetElementText().str())) << what << ": text";
}

TEST(CharacterReferences, DecodeIntoWindows1252)
{
    // Decoding is a single pass: &amp;#229; becomes &#229; and the result isn't scanned again.
    // &#150; is U+0096, which gives 0x96, in line with the C1 case of the document conversion.
    struct Case {
        const char* text;
        const char* expected;
        const char* what;
    } cases[] = {
        {"P&#229; v&#228;g", "P\xE5 v\xE4g", "decimal"},
        {"&#xE5;&#xe4;&#xD6;", "\xE5\xE4\xD6", "hex in either case"},
        {"&#00229;&#x00e5;", "\xE5\xE5", "leading zeros"},
        {"&#8364; &#x142; &#150;", "\x80 l \x96", "euro, best fit, a C1 number as Windows-1252 has it"},
        {"&#x1F600;&#x65E5;", "??", "no best fit"},
        {"&amp;#229; &#38;#229;", "&#229; &#229;", "a reference to a reference is decoded once"},
        {"&lt;&#229;&gt;", "<\xE5>", "beside named entities"},
    };
    for (const Case& c : cases)
        ExpectDecoded(c.text, c.expected, c.what);
}

TEST(CharacterReferences, MalformedOnesStayAsTheyStand)
{
    // The text is also the expected result. The range ends at 0x10FFFF, which is 1114111, so
    // 1114112 is refused; the twenty-digit number would overflow even 64 bits. Zero, a surrogate,
    // a capital X and a missing semicolon are refused as well.
    for (const char* text : {"&#;", "&#x;", "&#xZZ;", "&#12a;", "&#XE5;", "&# 229;", "&#229", "&#x110000;",
                             "&#1114112;", "&#99999999999999999999;", "&#0;", "&#xD800;", "&#", "&"})
        ExpectDecoded(text, text, text);
    ExpectDecoded("&#1114111;", "?", "the last character there is");
}

TEST(CharacterReferences, OffByDefaultAndNeverInsideCdata)
{
    CXmlDoc doc;
    ASSERT_TRUE(doc.LoadText("<r><a v=\"&#229;\">&#xE5;</a><b><![CDATA[&#229;]]></b></r>"));
    ASSERT_TRUE(doc.FindNextChild("a"));
    ASSERT_TRUE(doc.EnterChild());
    EXPECT_STREQ("&#229;", doc.GetAttribute("v"));
    EXPECT_STREQ("&#xE5;", doc.GetElementText());

    // The option takes effect on an already loaded document, so references are decoded when a
    // value is read, not during the parse.
    doc.SetDecodeCharacterReferences(true);
    EXPECT_STREQ("\xE5", doc.GetAttribute("v"));
    ASSERT_TRUE(doc.LeaveToParent());
    ASSERT_TRUE(doc.FindNextChild("b"));
    EXPECT_STREQ("&#229;", doc.GetChildText());
}

#ifdef _WIN32
// The native build reads with the table; the program with the system's
// conversion. Both must give the same byte for every character.
TEST(TextEncoding, TableAgreesWithTheSystemOnEveryCharacter)
{
    std::string everything;
    std::string fromTable;
    int differences = 0;
    for (unsigned u = 0x100; u <= 0xFFFF; ++u) {
        // A surrogate is half of a pair and has neither a character nor a UTF-8 form of its own.
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        const wchar_t unit = static_cast<wchar_t>(u);
        char byte = 0;
        BOOL usedDefault = FALSE;
        // Flags of 0 leave the system's best fit on, and "?" is its byte where there is none, the
        // same answer the table is expected to give.
        ASSERT_EQ(1, WideCharToMultiByte(1252, 0, &unit, 1, &byte, 1, "?", &usedDefault));
        // The count takes in each mismatch, but just the first ten are reported, so a wrong table
        // doesn't flood the output.
        if (byte != BestFit1252(static_cast<uint16_t>(u)) && ++differences <= 10)
            ADD_FAILURE() << "U+" << std::hex << u << ": the system gives 0x" << (byte & 0xFF) << ", the table 0x"
                          << (BestFit1252(static_cast<uint16_t>(u)) & 0xFF);
        EXPECT_EQ(byte, UnicodeToWindows1252(u));
        // Below U+0800 two bytes are enough and the third, though computed, is not appended.
        // U+0142 gives 0xC0 | 5 and 0x80 | 2, that is C5 82.
        char utf8[3] = {static_cast<char>(u < 0x800 ? 0xC0 | (u >> 6) : 0xE0 | (u >> 12)),
                        static_cast<char>(u < 0x800 ? 0x80 | (u & 0x3F) : 0x80 | ((u >> 6) & 0x3F)),
                        static_cast<char>(0x80 | (u & 0x3F))};
        everything.append(utf8, u < 0x800 ? 2 : 3);
        fromTable += BestFit1252(static_cast<uint16_t>(u));
    }
    EXPECT_EQ(0, differences);
    // The whole plane in one text goes through the system in one call.
    EXPECT_TRUE(Utf8ToWindows1252(everything.data(), everything.size()) == fromTable);
}
#endif

}  // namespace
