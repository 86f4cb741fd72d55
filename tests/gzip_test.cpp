/*
 * Builds gzip inputs in memory, some written whole by zlib and some put together by hand from a
 * header, raw deflate data and a trailer, and checks what CGzipReader makes of them. Most tests
 * pass their input to DecodeBytes, which decodes it twice, once into the reader's own buffer and
 * once into a caller's string, checks the rules both results must keep and returns the text for
 * comparison. The verdict flags whole and failed, and CheckWhole, are tested on readers made
 * directly in the tests. The sample texts come from a seeded generator and no test leaves state
 * for another, so the tests can run in any order.
 */
#include "listings/GzipReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

// Header flag bits as they stand in a gzip file.
const int FTEXT = 0x01;
const int FHCRC = 0x02;
const int FEXTRA = 0x04;
const int FNAME = 0x08;
const int FCOMMENT = 0x10;

// The inner call with Z_NULL returns zlib's starting value for a CRC, which the outer call then
// carries over the bytes. The result serves both the trailer, which takes all 32 bits, and the
// header CRC, which takes the low 16.
std::uint32_t Crc(const std::string& bytes)
{
    return static_cast<std::uint32_t>(
        crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Puts the lowest byte first, as gzip stores its numbers, whatever the byte order of the machine.
// The value 5 gives the bytes 05 00 00 00, and 12345 (0x3039) gives 39 30 00 00.
std::string Le32(std::uint32_t value)
{
    std::string out;
    for (int i = 0; i < 4; i++)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// windowBits -15 gives raw deflate, 16 + 15 a complete gzip member made by zlib.
std::string Deflate(const std::string& text, int windowBits, int level = Z_DEFAULT_COMPRESSION)
{
    z_stream s{};
    // EXPECT rather than ASSERT, here and in the other helpers that return a value: a fatal
    // assertion returns without a value and so compiles only in a void function.
    EXPECT_EQ(deflateInit2(&s, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The whole text is compressed by one deflate call with Z_FINISH, which reaches Z_STREAM_END
    // only if the output has room for everything. deflateBound gives the worst case for these
    // settings, and the 32 bytes on top also keep the buffer from being empty.
    std::string out(deflateBound(&s, static_cast<uLong>(text.size())) + 32, '\0');
    // zlib declares next_in without const by default, but deflate only reads from it, so casting
    // the const away does not let the text be changed.
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    s.avail_in = static_cast<uInt>(text.size());
    s.next_out = reinterpret_cast<Bytef*>(&out[0]);
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    // Cuts the buffer from its worst-case size to the bytes written; otherwise the unused zeros
    // would stand between the deflate data and the trailer that Member appends.
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

std::string StandardMember(const std::string& text)
{
    return Deflate(text, 16 + MAX_WBITS);
}

// The defaults describe a plain 10-byte header for deflate data, which is method 8. A string is
// written only when its bit is set in flags, so a test must set both; a bit without its string
// gives an empty field.
struct HeaderFields {
    int flags = 0;
    int method = 8;
    std::string extra;
    std::string name;
    std::string comment;
};

// Writes the fixed 10 bytes and then the optional fields in the order gzip lays down: extra, name,
// comment, CRC. Method and flags go in unchecked, so that a test can also build headers a reader
// must reject; FTEXT and the reserved bits add no bytes of their own.
std::string Header(const HeaderFields& f)
{
    std::string h;
    h += '\x1F';
    h += '\x8B';
    h += static_cast<char>(f.method);
    h += static_cast<char>(f.flags);
    h += Le32(1711100000); // modification time
    h += '\0';             // extra flags
    h += '\x0B';           // operating system
    if (f.flags & FEXTRA) {
        // The length takes two bytes, low byte first: 9000 is 0x2328 and is stored as 28 23. An
        // extra field must stay below 65536 bytes, or the stored length would no longer match what
        // follows.
        h += static_cast<char>(f.extra.size() & 0xFF);
        h += static_cast<char>((f.extra.size() >> 8) & 0xFF);
        h += f.extra;
    }
    if (f.flags & FNAME) {
        h += f.name;
        // The name has no length field and ends at its first NUL, so a name given here must not
        // contain one. The same holds for the comment.
        h += '\0';
    }
    if (f.flags & FCOMMENT) {
        h += f.comment;
        h += '\0';
    }
    if (f.flags & FHCRC) {
        // Must come last, because this CRC covers every header byte before it, the optional fields
        // included. Only its low 16 bits are stored.
        const std::uint32_t c = Crc(h);
        h += static_cast<char>(c & 0xFF);
        h += static_cast<char>((c >> 8) & 0xFF);
    }
    return h;
}

// The trailer is eight bytes, the CRC of the uncompressed text and then its length, so a member
// with the default header is 18 bytes longer than its deflate data.
std::string Member(const std::string& text, const HeaderFields& f = HeaderFields())
{
    return Header(f) + Deflate(text, -MAX_WBITS) + Le32(Crc(text)) + Le32(static_cast<std::uint32_t>(text.size()));
}

// A member whose trailer carries the given CRC and size fields.
std::string MemberWithTrailer(const std::string& text, std::uint32_t crc, std::uint32_t size)
{
    return Header(HeaderFields()) + Deflate(text, -MAX_WBITS) + Le32(crc) + Le32(size);
}

// XMLTV-like schedule text with Windows-1252 letters; deterministic for a seed.
std::string XmltvText(int programmes, unsigned seed = 1)
{
    // Some literals are split after a hex escape because the escape takes in every hex digit that
    // follows. Unsplit, the d of "dret" would be read as part of the number.
    static const char* const titles[] = {"Rapport", "Sm\xE5" "landsnytt", "Det s\xE4" "nds i kv\xE4ll",
                                         "Fotboll: Allsvenskan", "V\xE4" "dret", "Kulturnyheterna"};
    static const char* const categories[] = {"Nyheter", "Sport", "Film", "Dokument\xE4r", "Serie"};
    std::string out = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<tv generator-info-name=\"test\">\n";
    unsigned r = seed;
    for (int i = 0; i < programmes; i++) {
        // Unsigned arithmetic wraps at 32 bits, which is well defined, so a seed gives the same
        // text everywhere. Different seeds give the different texts that tests need to tell one
        // member from another.
        r = r * 1103515245u + 12345u;
        // Programmes start 25 minutes apart and the clock wraps at midnight while the date stays.
        // For i = 57 that is minute 1425, so the start is 23:45 and the stop, minute 1450, is
        // 00:10.
        const int minutes = i * 25;
        char times[128];
        snprintf(times, sizeof times, "20240322%02d%02d00 +0100\" stop=\"20240322%02d%02d00 +0100",
                 (minutes / 60) % 24, minutes % 60, ((minutes + 25) / 60) % 24, (minutes + 25) % 60);
        out += "  <programme start=\"";
        out += times;
        out += "\" channel=\"svt" + std::to_string(1 + r % 4) + ".svt.se\">\n";
        out += "    <title lang=\"sv\">";
        out += titles[(r >> 8) % 6];
        out += "</title>\n    <desc lang=\"sv\">Avsnitt " + std::to_string((r >> 4) % 300) +
               ". Ett program om " + std::to_string(r % 100000) + " saker och mycket mer.</desc>\n";
        out += "    <category lang=\"sv\">";
        out += categories[(r >> 12) % 5];
        out += "</category>\n  </programme>\n";
    }
    out += "</tv>\n";
    return out;
}

// Gives exactly size bytes. A programme takes more than 200 bytes, so size / 200 + 1 of them
// always reach the wanted length and resize only cuts, never padding with NUL bytes. The cut can
// fall in the middle of a tag, which does not matter to the reader.
std::string TextOfSize(size_t size)
{
    std::string text = XmltvText(static_cast<int>(size / 200 + 1));
    text.resize(size);
    return text;
}

// Holds copies, because the reader and its buffers are gone when DecodeBytes returns. If the
// reader gave no data, the defaults stay.
struct Decoded {
    std::string text;
    bool inlineUsed = false;
    int capacity = 0;
};

::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected);

// Runs the reader and checks what must hold after every decode of a non-null input.
Decoded DecodeBytes(const std::string& input)
{
    CGzipReader reader(reinterpret_cast<const unsigned char*>(input.data()), static_cast<int>(input.size()));
    reader.Decode();
    Decoded d;
    EXPECT_NE(reader.data, nullptr);
    // A failed EXPECT does not stop the function, so this return keeps the checks below from
    // reading through a null pointer.
    if (reader.data == nullptr)
        return d;
    EXPECT_GE(reader.length, 0);
    EXPECT_LE(reader.length, reader.capacity);
    EXPECT_EQ(reader.capacity % 1024, 0);
    // The length may equal the capacity, and the terminator must be there even then. The capacity
    // therefore counts text bytes only and the buffer needs one byte more: 1024 bytes of text in
    // the inline buffer put the NUL at index 1024.
    EXPECT_EQ(reader.data[reader.length], 0);
    d.text.assign(reader.data, static_cast<size_t>(reader.length));
    // Comparing the addresses tells whether the text stayed in the buffer inside the reader or was
    // moved to a larger one.
    d.inlineUsed = reader.data == reader.inlineBuffer;
    d.capacity = reader.capacity;

    // Kept in a string of the caller's, the text and the failed verdict are the
    // same; whether the input was whole is not worked out there.
    std::string kept = "left over";
    // A second reader over the same bytes, so that nothing left from the first decode can
    // influence this one. The string starts with old contents to prove that Decode replaces them
    // instead of appending.
    CGzipReader into(reinterpret_cast<const unsigned char*>(input.data()), static_cast<int>(input.size()));
    into.Decode(kept);
    EXPECT_TRUE(SameBytes(kept, d.text));
    EXPECT_EQ(into.length, reader.length);
    EXPECT_EQ(std::string(into.data, static_cast<size_t>(into.length)), kept);
    EXPECT_EQ(into.failed, reader.failed);
    // Expected even for a complete file, so a caller who needs this verdict must use Decode
    // without a string, or CheckWhole.
    EXPECT_FALSE(into.whole);
    return d;
}

// Byte comparison that names the first difference instead of printing megabytes.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    size_t i = 0;
    // When one string is a prefix of the other, the loop ends at the shorter length: "abc" against
    // "abcd" is reported as a difference at byte 3.
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        i++;
    return ::testing::AssertionFailure() << "lengths " << actual.size() << " and " << expected.size()
                                         << ", first difference at byte " << i;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    // A text shorter than the prefix compares as unequal, so it gives false without a separate
    // length check.
    return text.compare(0, prefix.size(), prefix) == 0;
}

TEST(GzipReader, NullInputGivesNoText)
{
    CGzipReader reader(nullptr, 0);
    reader.Decode();
    EXPECT_EQ(reader.data, nullptr);
    EXPECT_EQ(reader.length, 0);

    // A null pointer must win over the length; trusting the 100 would read through it. Null data
    // sets this case apart from empty input, which gives an empty, terminated text.
    CGzipReader withLength(nullptr, 100);
    withLength.Decode();
    EXPECT_EQ(withLength.data, nullptr);
    EXPECT_EQ(withLength.length, 0);
}

TEST(GzipReader, EmptyInputGivesEmptyText)
{
    // The byte is the first half of the gzip magic, yet with length 0 it does not belong to the
    // input and must leave no trace in the result.
    const unsigned char byte = 0x1F;
    CGzipReader reader(&byte, 0);
    reader.Decode();
    // Fatal on failure because the last check reads through data.
    ASSERT_EQ(reader.data, reader.inlineBuffer);
    EXPECT_EQ(reader.length, 0);
    EXPECT_EQ(reader.capacity, 1024);
    EXPECT_EQ(reader.data[0], 0);
}

TEST(GzipReader, InputThatIsNotGzipIsCopiedThrough)
{
    const std::string xml = XmltvText(60); // well over two staging pieces
    ASSERT_GT(xml.size(), 8192u);
    // Only 0x1F 0x8B at the very start makes the input gzip, so the row with the pair one byte
    // later is plain text. Rows that hold NUL bytes give their length, since a string made from a
    // bare literal would stop at the first NUL.
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"one byte", "<"},
        {"short xml", "<?xml version=\"1.0\"?><tv/>"},
        {"long xml", xml},
        {"0x1F then a letter", std::string("\x1F" "A<tv/>")},
        {"0x1F 0x1F 0x8B", std::string("\x1F\x1F\x8B\x08rest")},
        {"0x8B 0x1F", std::string("\x8B\x1F\x08")},
        {"0x1F then NUL", std::string("\x1F\0\0x", 4)},
        {"NUL bytes inside", std::string("ab\0cd\0\0ef", 9)},
        {"0x1F then long xml", "\x1F" + xml},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(SameBytes(DecodeBytes(c.input).text, c.input));
    }
}

TEST(GzipReader, MemberDecodes)
{
    const std::string xml = XmltvText(200);
    // Level 0 makes zlib write stored blocks, which hold the text uncompressed, so that row takes
    // inflate through another kind of block than the rest. The empty text still has a complete
    // header, deflate stream and trailer.
    const struct {
        const char* name;
        std::string input;
        std::string text;
    } cases[] = {
        {"zlib member, short", StandardMember("<tv/>\n"), "<tv/>\n"},
        {"zlib member, empty text", StandardMember(""), ""},
        {"zlib member, xmltv", StandardMember(xml), xml},
        {"stored blocks", Deflate(xml, 16 + MAX_WBITS, 0), xml},
        {"own header, xmltv", Member(xml), xml},
        {"text with NUL bytes", Member(std::string("a\0b\0", 4)), std::string("a\0b\0", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(SameBytes(DecodeBytes(c.input).text, c.text));
    }
}

TEST(GzipReader, OptionalHeaderFieldsAreSkipped)
{
    const std::string text = XmltvText(30);
    auto fields = [](int flags, std::string extra, std::string name, std::string comment) {
        HeaderFields f;
        f.flags = flags;
        f.extra = std::move(extra);
        f.name = std::move(name);
        f.comment = std::move(comment);
        return f;
    };
    // The 8-byte extra field contains the gzip magic and must be skipped by its length, not
    // searched. The 9000-byte one passes the edges at 4096 and 8192, and the 5000-byte name passes
    // the first, so skipping has to carry on from piece to piece.
    const struct {
        const char* name;
        HeaderFields fields;
    } cases[] = {
        {"text flag", fields(FTEXT, "", "", "")},
        {"empty extra field", fields(FEXTRA, "", "", "")},
        {"extra field", fields(FEXTRA, std::string("AP\x04\0\x1F\x8B\0\0", 8), "", "")},
        {"extra field over two staging pieces", fields(FEXTRA, std::string(9000, '\x1F'), "", "")},
        {"file name", fields(FNAME, "", "svt1.svt.se_2024-03-22.xml", "")},
        {"file name over a staging piece", fields(FNAME, "", std::string(5000, 'n'), "")},
        {"comment", fields(FCOMMENT, "", "", "kommentar")},
        {"header crc", fields(FHCRC, "", "", "")},
        {"all fields", fields(FTEXT | FHCRC | FEXTRA | FNAME | FCOMMENT, "xx", "name.xml", "comment")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(SameBytes(DecodeBytes(Member(text, c.fields)).text, text));
    }
}

TEST(GzipReader, BadOrTruncatedHeaderGivesEmptyText)
{
    auto header = [](int method, int flags) {
        HeaderFields f;
        f.method = method;
        f.flags = flags;
        return f;
    };
    // Valid deflate data with a matching trailer, so in the rows that append it to a bad header
    // only the header can be the reason for the empty text.
    const std::string data = Deflate("<tv/>", -MAX_WBITS) + Le32(Crc("<tv/>")) + Le32(5);
    const std::string bare = Header(HeaderFields());
    HeaderFields named;
    named.flags = FNAME;
    named.name = "file.xml";
    // With both magic bytes present the input counts as gzip, so a bad header gives empty text and
    // the raw bytes are not copied through. The name row keeps 14 bytes, the fixed header and
    // "file" with no NUL. The last row replaces the flag byte at index 3 and claims an extra field
    // of 65535 bytes, far more than follow.
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"method 7", Header(header(7, 0)) + data},
        {"method 0", Header(header(0, 0)) + data},
        {"reserved flag 0x20", Header(header(8, 0x20)) + data},
        {"reserved flag 0x40", Header(header(8, 0x40)) + data},
        {"reserved flag 0x80", Header(header(8, 0x80)) + data},
        {"magic only", "\x1F\x8B"},
        {"magic and method", "\x1F\x8B\x08"},
        {"header cut in the time field", bare.substr(0, 6)},
        {"header without data", bare},
        {"file name without its end", Header(named).substr(0, bare.size() + 4)},
        {"extra field longer than the file", bare.substr(0, 3) + std::string(1, FEXTRA) + bare.substr(4) + "\xFF\xFF" + data},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeBytes(c.input).text, "");
    }
}

TEST(GzipReader, ConcatenatedMembersGiveTheirTextsInOrder)
{
    const std::string a = XmltvText(20, 1);
    const std::string b = XmltvText(25, 2);
    const std::string c = "<tv/>\n";
    HeaderFields named;
    named.flags = FNAME | FHCRC;
    named.name = "second.xml";
    EXPECT_TRUE(SameBytes(DecodeBytes(Member(a) + Member(b)).text, a + b));
    EXPECT_TRUE(SameBytes(DecodeBytes(StandardMember(a) + Member(b, named) + StandardMember(c)).text, a + b + c));
    // A member with empty text adds nothing, but it must not be taken for the end of the input.
    EXPECT_TRUE(SameBytes(DecodeBytes(Member(a) + Member("") + Member(c)).text, a + c));
}

TEST(GzipReader, WhatFollowsAMember)
{
    const std::string text = XmltvText(20);
    const std::string plain = XmltvText(50, 7); // longer than a staging piece
    HeaderFields badMethod;
    badMethod.method = 9;
    // After a good member, bytes that cannot begin another one are passed through as they are,
    // including a 0x1F whose next byte rules out the magic. Bytes that do begin like a member are
    // never shown as text, even if decoding them fails.
    const struct {
        const char* name;
        std::string after;
        std::string expected;
    } cases[] = {
        {"garbage", "garbage\n", text + "garbage\n"},
        {"NUL bytes", std::string("\0\0", 2), text + std::string("\0\0", 2)},
        {"0x1F and a letter", "\x1F" "Z", text + "\x1F" "Z"},
        {"0x1F 0x1F", "\x1F\x1F", text + "\x1F\x1F"},
        {"long plain text", plain, text + plain},
        // A lone 0x1F could start a member; inflate rejects it, nothing is added.
        {"lone 0x1F", "\x1F", text},
        // Looks like a member but is not a valid one: decoding stops after the first.
        {"member with bad method", Header(badMethod) + Deflate("x", -MAX_WBITS), text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(SameBytes(DecodeBytes(Member(text) + c.after).text, c.expected));
    }
}

// The reader feeds inflate and the header check from 4096-byte pieces of the
// input; a member that ends near a piece edge puts the trailer or the next
// header's magic bytes across two pieces.
TEST(GzipReader, MemberEndsAtStagingPieceEdges)
{
    const std::string first = XmltvText(5, 3);
    const std::string second = XmltvText(7, 4);
    HeaderFields padded;
    // With the flag set and no contents, the field already has its two length bytes. Each padding
    // byte added later makes the member exactly one byte longer and leaves its deflate data
    // unchanged.
    padded.flags = FEXTRA;
    const size_t bare = Member(first, padded).size();
    // The smallest end tried below is 4086. If the unpadded member were longer than that, end -
    // bare would wrap around to a huge unsigned number.
    ASSERT_LT(bare, 4000u);
    HeaderFields named;
    named.flags = FNAME;
    named.name = "b.xml";

    const struct {
        const char* name;
        std::string after;
        std::string expected;
    } followers[] = {
        {"0x1F and text", "\x1F" "A<tv/>", "\x1F" "A<tv/>"},
        {"plain text", "<tv/>", "<tv/>"},
        {"standard member", StandardMember(second), second},
        {"member with name", Member(second, named), second},
        {"lone 0x1F", "\x1F", ""},
        {"nothing", "", ""},
    };
    for (size_t edge : {4096u, 8192u}) {
        // Ten bytes to each side cover every split of the 8-byte trailer. With end = 4100 the
        // trailer lies at offsets 4092 to 4099 and is cut in half; with end = 4095 a following
        // header has 0x1F at offset 4095 and 0x8B in the next piece.
        for (size_t end = edge - 10; end <= edge + 10; end++) {
            padded.extra.assign(end - bare, 'p');
            const std::string member = Member(first, padded);
            ASSERT_EQ(member.size(), end);
            for (const auto& f : followers) {
                SCOPED_TRACE(::testing::Message() << "member ends at " << end << ", then " << f.name);
                EXPECT_TRUE(SameBytes(DecodeBytes(member + f.after).text, first + f.expected));
            }
        }
    }
}

TEST(GzipReader, CrcMismatchKeepsTheMemberAndStops)
{
    const std::string a = XmltvText(20, 1);
    const std::string b = XmltvText(20, 2);
    // Flips a single bit in the upper half of the CRC, so a comparison of the low 16 bits alone
    // would not notice.
    const std::string wrong = MemberWithTrailer(a, Crc(a) ^ 0x00010000u, static_cast<std::uint32_t>(a.size()));
    EXPECT_TRUE(SameBytes(DecodeBytes(wrong).text, a));
    // The CRC comes after the data, so the text is already out when the mismatch shows. It is
    // kept, but the intact member behind it is no longer decoded.
    EXPECT_TRUE(SameBytes(DecodeBytes(wrong + Member(b)).text, a));
    EXPECT_TRUE(SameBytes(DecodeBytes(Member(b) + wrong + Member(b)).text, b + a));
}

// The last member's size field gives the text its room at once; a figure
// that is wrong (or another member's) costs only growth, never text.
TEST(GzipReader, TrailerSizeFieldIsNotCompared)
{
    const std::string a = XmltvText(10, 1);
    const std::string b = XmltvText(10, 2);
    EXPECT_TRUE(SameBytes(DecodeBytes(MemberWithTrailer(a, Crc(a), 12345) + Member(b)).text, a + b));

    const std::string big = XmltvText(200, 3);
    // The text must span several blocks, or a size field that is too small would never force the
    // buffer to grow.
    ASSERT_GT(big.size(), 3u * CGzipReader::blockSize);
    const std::uint32_t real = static_cast<std::uint32_t>(big.size());
    // Covers too small, exact, too large, values around the cap and, with 0xFFFFFFFF, one that
    // does not fit a signed 32-bit integer.
    const std::uint32_t sizes[] = {0, 1, 12345, real - 1, real, real + 1, 2 * real, 0x7FFFFFFFu, 0xFFFFFFFFu,
                                   static_cast<std::uint32_t>(CGzipReader::maxText),
                                   static_cast<std::uint32_t>(CGzipReader::maxText) + 1};
    for (const std::uint32_t size : sizes) {
        SCOPED_TRACE(::testing::Message() << "size field " << size);
        const std::string alone = MemberWithTrailer(big, Crc(big), size);
        EXPECT_TRUE(SameBytes(DecodeBytes(alone).text, big));
        EXPECT_TRUE(SameBytes(DecodeBytes(Member(a) + alone).text, a + big));
        EXPECT_TRUE(SameBytes(DecodeBytes(alone + Member(b)).text, big + b));
        // DecodeBytes does not return the verdicts, so a reader is run here to see that a wrong
        // size field makes the file neither incomplete nor failed.
        CGzipReader reader(reinterpret_cast<const unsigned char*>(alone.data()), static_cast<int>(alone.size()));
        reader.Decode();
        EXPECT_TRUE(reader.whole);
        EXPECT_FALSE(reader.failed);
        // The size field must not be believed without limit: 0x7FFFFFFF would otherwise claim
        // about 2 GiB for a text of some tens of kilobytes.
        EXPECT_LE(reader.capacity, 2 * static_cast<int>(big.size()) + 4096);
    }
}

TEST(GzipReader, TruncatedInputEndsCleanlyWithAPrefix)
{
    const std::string a = XmltvText(60, 1);
    const std::string b = XmltvText(30, 2);
    HeaderFields f;
    f.flags = FEXTRA | FNAME | FCOMMENT | FHCRC;
    f.extra = "ex";
    f.name = "a.xml";
    f.comment = "c";
    const std::string headerA = Header(f);
    const std::string memberA = Member(a, f);
    const std::string full = memberA + Member(b);
    const std::string all = a + b;

    size_t previous = 0;
    // Tries every length from nothing to the complete file, so the cut falls once inside each
    // field of both members. One byte past the first member, a lone 0x1F is left over; copied as
    // plain text, it would break the prefix check.
    for (size_t cut = 0; cut <= full.size(); cut++) {
        SCOPED_TRACE(::testing::Message() << "cut at " << cut << " of " << full.size());
        const std::string text = DecodeBytes(full.substr(0, cut)).text;
        ASSERT_TRUE(StartsWith(all, text));
        ASSERT_GE(text.size(), previous); // more input never gives less text
        previous = text.size();
        if (cut < headerA.size()) {
            ASSERT_EQ(text, "");
        }
        // The trailer is the last 8 bytes, so from here on the first text must be complete even
        // though its CRC cannot be checked yet.
        if (cut >= memberA.size() - 8) { // the whole deflate stream of the first member is there
            ASSERT_GE(text.size(), a.size());
        }
    }
    // The last cut is the whole file, so the text must have grown to both texts in full; without
    // this, a reader that gave nothing would pass the loop.
    EXPECT_EQ(previous, all.size());
}

TEST(GzipReader, CapacityStaysInWholeKibibytesAboveTheText)
{
    const struct {
        size_t size;
        int capacity; // 0: only the invariants below are checked
        bool inlineUsed;
    } cases[] = {
        {0, 1024, true},
        {1, 1024, true},
        {1023, 1024, true},
        {1024, 1024, true},      // fills the inline buffer exactly
        {1025, 0, false},
        {4095, 0, false},
        {4096, 5120, false},     // the first full block
        {5120, 5120, false},     // fills that capacity exactly
        {5121, 0, false},
        {100000, 0, false},
        {3000000, 0, false},
    };
    for (const auto& c : cases) {
        const std::string text = TextOfSize(c.size);
        // The capacity rules must hold on both ways through the reader: plain text is copied and
        // has no size field to go by, while a gzip member goes through inflate and has one.
        for (int plain = 0; plain < 2; plain++) {
            SCOPED_TRACE(::testing::Message() << c.size << " bytes, " << (plain ? "plain" : "gzip"));
            const Decoded d = DecodeBytes(plain ? text : Member(text));
            EXPECT_TRUE(SameBytes(d.text, text));
            EXPECT_EQ(d.inlineUsed, c.inlineUsed);
            if (c.capacity != 0) {
                EXPECT_EQ(d.capacity, c.capacity);
            }
            // Whole KiB (DecodeBytes checks that), never less than the text
            // and, growing by doubling, never much more than twice it.
            EXPECT_GE(d.capacity, static_cast<int>(c.size));
            if (!c.inlineUsed) {
                EXPECT_LE(d.capacity, 2 * static_cast<int>(c.size) + 4096);
            }
        }
    }
}

// Growth in fixed steps copies the text once per step, so ten times the text
// took a hundred times as long. Measured in one run, so the machine's speed
// does not matter: the best of a few tries of each size.
TEST(GzipReader, DecodingTimeIsLinearInTheText)
{
    // The texts are 2 MiB and 20 MiB, and both are packed before the clock starts, so compression
    // does not count.
    const std::string small = StandardMember(TextOfSize(2u << 20));
    const std::string large = StandardMember(TextOfSize(20u << 20));
    auto best = [](const std::string& packed, int tries) {
        double fastest = 1e30;
        for (int i = 0; i < tries; i++) {
            const auto start = std::chrono::steady_clock::now();
            CGzipReader reader(reinterpret_cast<const unsigned char*>(packed.data()), static_cast<int>(packed.size()));
            reader.Decode();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            EXPECT_FALSE(reader.failed);
            // Other work on the machine can only add time, so the smallest of several measurements
            // is the nearest to the true cost.
            fastest = std::min(fastest, took.count());
        }
        return fastest;
    };
    const double smallTime = best(small, 5);
    const double largeTime = best(large, 2);
    RecordProperty("decode_2MB_ms", static_cast<int>(smallTime * 1000));
    RecordProperty("decode_20MB_ms", static_cast<int>(largeTime * 1000));
    // Linear gives about 10; fixed 1 KiB steps gave several hundred.
    EXPECT_LT(largeTime, 30 * smallTime) << "2 MB: " << smallTime << " s, 20 MB: " << largeTime << " s";
}

TEST(GzipReader, LargeOutputDecodes)
{
    const std::string xml = XmltvText(12000); // about 2.7 MB
    ASSERT_GT(xml.size(), 5u << 19);
    const std::string zeros(2u << 20, '\0'); // a thousandfold expansion
    EXPECT_TRUE(SameBytes(DecodeBytes(StandardMember(xml)).text, xml));
    const std::string packedZeros = StandardMember(zeros);
    // Makes sure the input is as dense as the test needs: 2 MiB of text from less than 4195 bytes,
    // so one piece of input must fill many blocks of output.
    ASSERT_LT(packedZeros.size(), zeros.size() / 500);
    // The small member at the end shows that the reader still finds where the dense one stops.
    EXPECT_TRUE(SameBytes(DecodeBytes(packedZeros + Member("<tv/>")).text, zeros + "<tv/>"));
}

// A gzip member of count MiB of NUL bytes: about a kilobyte per MiB packed.
std::string PackedZeros(int mebibytes)
{
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // One block of zeros is fed again and again, so the expanded text never has to be in memory.
    const std::vector<unsigned char> zeros(1u << 20, 0);
    std::string out;
    std::vector<unsigned char> piece(1u << 16);
    // Runs one pass more than there are blocks; the last has no input and uses Z_FINISH to write
    // out what zlib still holds, followed by the trailer.
    for (int i = 0; i <= mebibytes; i++) {
        const bool last = i == mebibytes;
        s.next_in = const_cast<Bytef*>(zeros.data());
        s.avail_in = last ? 0 : static_cast<uInt>(zeros.size());
        // A completely filled piece means zlib may have more to give for the same input, so the
        // loop calls it again. Space left over means this input has been used up.
        do {
            s.next_out = piece.data();
            s.avail_out = static_cast<uInt>(piece.size());
            deflate(&s, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(reinterpret_cast<const char*>(piece.data()), piece.size() - s.avail_out);
        } while (s.avail_out == 0);
    }
    deflateEnd(&s);
    return out;
}

TEST(GzipReader, TextBeyondTheCapIsRefused)
{
    // The shift rounds the cap down by less than 1 MiB, so with 8 added the text passes it by more
    // than 7 MiB.
    const int mebibytes = (CGzipReader::maxText >> 20) + 8;
    const std::string bomb = PackedZeros(mebibytes);
    ASSERT_LT(bomb.size(), 1u << 20);
    const auto* bytes = reinterpret_cast<const unsigned char*>(bomb.data());

    CGzipReader checked(bytes, static_cast<int>(bomb.size()));
    // The deflate data and trailer are intact, so it is the cap alone that makes this false. The
    // failed flag tells such a refusal from a damaged or cut-off file, which leaves it false.
    EXPECT_FALSE(checked.CheckWhole());
    EXPECT_TRUE(checked.failed);
    EXPECT_EQ(checked.data, nullptr); // nothing is kept while checking

    // Decoding stops at the cap (or earlier, where a 32-bit process runs out
    // of memory first); either way the text is marked as unusable.
    CGzipReader decoded(bytes, static_cast<int>(bomb.size()));
    decoded.Decode();
    EXPECT_TRUE(decoded.failed);
    EXPECT_FALSE(decoded.whole);
    EXPECT_LE(decoded.length, CGzipReader::maxText);
    ASSERT_NE(decoded.data, nullptr);
    // Text cut short by the cap is terminated like any other, so data can still be read up to its
    // NUL.
    EXPECT_EQ(decoded.data[decoded.length], 0);
    std::string kept;
    CGzipReader into(bytes, static_cast<int>(bomb.size()));
    into.Decode(kept);
    EXPECT_TRUE(into.failed);
    EXPECT_LE(kept.size(), static_cast<size_t>(CGzipReader::maxText));

    // A text below the cap is no failure.
    const std::string small = PackedZeros(3);
    CGzipReader fine(reinterpret_cast<const unsigned char*>(small.data()), static_cast<int>(small.size()));
    fine.Decode();
    EXPECT_FALSE(fine.failed);
    EXPECT_TRUE(fine.whole);
    // 3 << 20 is 3145728, the exact number of NUL bytes packed. The length has to come from the
    // reader, as the text itself is nothing but NUL bytes.
    EXPECT_EQ(fine.length, 3 << 20);
}

// What a download relies on to tell a gzip file that arrived whole from one
// that was cut off on the way.
TEST(GzipReader, WholeMeansEveryMemberEndedWithItsTrailer)
{
    const std::string a = XmltvText(200, 1);
    const std::string b = XmltvText(30, 2);
    const std::string member = StandardMember(a);
    // Plain bytes after a complete member do not count against it, but the start of another header
    // does, even if only 6 bytes of it arrived. With the trailer missing, the text is complete but
    // unconfirmed, so the answer is false. Input without a single member is not whole either.
    const struct {
        const char* name;
        std::string input;
        bool whole;
    } cases[] = {
        {"one member", member, true},
        {"two members", member + Member(b), true},
        {"empty text", StandardMember(""), true},
        {"plain bytes after the member", member + "trailing\n", true},
        {"size field not matching", MemberWithTrailer(b, Crc(b), 1), true},
        {"cut in the deflate data", member.substr(0, member.size() / 2), false},
        {"cut in the trailer", member.substr(0, member.size() - 3), false},
        {"trailer missing", member.substr(0, member.size() - 8), false},
        {"second member cut", member + Member(b).substr(0, 40), false},
        {"second header cut", member + Member(b).substr(0, 6), false},
        {"wrong CRC", MemberWithTrailer(b, Crc(b) ^ 1u, static_cast<std::uint32_t>(b.size())), false},
        {"header only", Header(HeaderFields()), false},
        {"plain text", a, false},
        {"empty input", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.input.data());
        CGzipReader checked(bytes, static_cast<int>(c.input.size()));
        EXPECT_EQ(checked.CheckWhole(), c.whole);
        // Being incomplete or having a wrong CRC is no failure: whole and failed answer different
        // questions, and a caller who needs a complete file has to look at whole.
        EXPECT_FALSE(checked.failed);
        // Decode comes to the same verdict and keeps its text as before.
        CGzipReader decoded(bytes, static_cast<int>(c.input.size()));
        decoded.Decode();
        EXPECT_EQ(decoded.whole, c.whole);
        EXPECT_FALSE(decoded.failed);
    }
}

// Bounded, seeded corruption of a realistic file: every variant must end with a
// terminated text; damage behind the first member must leave its text intact.
TEST(GzipReader, DamagedInputEndsCleanly)
{
    const std::string a = XmltvText(80, 5);
    const std::string b = XmltvText(80, 6);
    HeaderFields named;
    named.flags = FNAME;
    named.name = "svt1.svt.se_2024-03-22.xml";
    const std::string memberA = Member(a, named);
    const std::string original = memberA + StandardMember(b);

    // The seed must not be 0, because shifts and exclusive ors would then give 0 forever. The
    // bound passed to next must not be 0 either, as it is a divisor.
    std::uint32_t r = 12345;
    auto next = [&r](std::uint32_t bound) {
        r ^= r << 13;
        r ^= r >> 17;
        r ^= r << 5;
        return r % bound;
    };
    for (int round = 0; round < 3000; round++) {
        // Odd rounds damage only what lies behind the first member, even rounds the whole file.
        // For even rounds, the checks inside DecodeBytes are the whole test.
        const bool tailOnly = round % 2 == 1;
        const size_t low = tailOnly ? memberA.size() : 0;
        std::string input = original;
        const int edits = 1 + static_cast<int>(next(4));
        // An edit can shorten the input, even down to low, so the size is tested before each one.
        // This keeps span above 0 for next and pos inside the string.
        for (int e = 0; e < edits && input.size() > low; e++) {
            const size_t span = input.size() - low;
            const size_t pos = low + next(static_cast<std::uint32_t>(span));
            switch (next(6)) {
            case 0:
                input[pos] = static_cast<char>(input[pos] ^ (1 << next(8)));
                break;
            case 1:
                input[pos] = static_cast<char>(next(256));
                break;
            case 2:
                input.resize(pos);
                break;
            case 3:
                input.insert(pos, std::string(1 + next(16), static_cast<char>(next(256))));
                break;
            case 4:
                // The count may reach past the end; erase then stops there, as substr does in the
                // default case.
                input.erase(pos, 1 + next(64));
                break;
            default:
                // Copies a stretch from the damageable part to another place in it, which can
                // repeat pieces of a header or of deflate data that look valid by themselves.
                input.insert(pos, input.substr(low + next(static_cast<std::uint32_t>(span)), 1 + next(200)));
                break;
            }
        }
        SCOPED_TRACE(::testing::Message() << "round " << round);
        const std::string text = DecodeBytes(input).text;
        if (tailOnly) {
            // Only the beginning is compared, because what follows depends on the damage: part of
            // the second text, bytes passed through as plain, or nothing.
            ASSERT_TRUE(StartsWith(text, a));
        }
    }
}

} // namespace
