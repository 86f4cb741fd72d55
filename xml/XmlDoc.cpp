#include "xml/XmlDoc.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "xml/TextEncoding.h"

namespace {

// Byte classes for the scanner: the blanks, the delimiters that end a token
// (the blanks among them), and what ends a name (a delimiter or the NUL).
// kNotInName marks what IsTagName refuses in a name: the delimiters, the
// quotes, "[" and the NUL.
enum : unsigned char { kBlank = 1, kDelimiter = 2, kEndsToken = 4, kNotInName = 8 };

struct ByteClasses {
    unsigned char of[256];
    constexpr ByteClasses() : of()
    {
        of[0] = kEndsToken | kNotInName;
        for (const char* p = " \t\n\r"; *p; ++p)
            of[static_cast<unsigned char>(*p)] = kBlank | kDelimiter | kEndsToken | kNotInName;
        for (const char* p = "<>=\\/?!"; *p; ++p)
            of[static_cast<unsigned char>(*p)] = kDelimiter | kEndsToken | kNotInName;
        for (const char* p = "\"'["; *p; ++p)
            of[static_cast<unsigned char>(*p)] = kNotInName;
    }
};

constexpr ByteClasses kClasses;

inline unsigned char ClassOf(char c)
{
    return kClasses.of[static_cast<unsigned char>(c)];
}

inline bool IsBlank(char c)
{
    return (ClassOf(c) & kBlank) != 0;
}

inline bool IsDelimiter(char c)
{
    return (ClassOf(c) & kDelimiter) != 0;
}

// The first byte equal to ch in [p, end), or end. Sixteen bytes at a time
// where SSE2 is there, else a word at a time, and only inside the range:
// texts run long between markup characters, and the C runtime's memchr under
// Wine goes byte by byte. Inlined where values and texts are read, which
// are short and many; the parser calls it.
inline __attribute__((always_inline)) const char* FindByteInline(const char* p, const char* end, char ch)
{
#if defined(__SSE2__)
    const __m128i pattern16 = _mm_set1_epi8(ch);
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(block, pattern16));
        if (hits != 0)
            return p + __builtin_ctz(static_cast<unsigned>(hits));
        p += 16;
    }
#endif
    typedef size_t Word;
    const Word ones = ~Word(0) / 0xFF;
    const Word highs = ones << 7;
    const Word pattern = ones * static_cast<unsigned char>(ch);
    while (end - p >= static_cast<std::ptrdiff_t>(sizeof(Word))) {
        Word w;
        std::memcpy(&w, p, sizeof w);
        w ^= pattern;  // a byte equal to ch is now zero
        if (((w - ones) & ~w & highs) != 0)
            break;
        p += sizeof w;
    }
    while (p < end && *p != ch)
        ++p;
    return p;
}

const char* FindByte(const char* p, const char* end, char ch)
{
    return FindByteInline(p, end, ch);
}

// The first byte from `pos` on whose class has one of the bits of `mask`;
// every class mask here includes the NUL, so the search ends there at the
// latest. Four bytes a step, each read only after the one before it proved
// not to be the end, so the scan never passes the terminator.
inline int FirstOfClass(const char* text, int pos, unsigned char mask)
{
    for (;; pos += 4) {
        if (ClassOf(text[pos]) & mask)
            return pos;
        if (ClassOf(text[pos + 1]) & mask)
            return pos + 1;
        if (ClassOf(text[pos + 2]) & mask)
            return pos + 2;
        if (ClassOf(text[pos + 3]) & mask)
            return pos + 3;
    }
}

// Where the name at `pos` ends: the first delimiter or the NUL after it.
inline int EndOfName(const char* text, int pos)
{
    return FirstOfClass(text, pos, kEndsToken);
}

// How many bytes at `name` may stand in a tag name: up to the first that
// IsTagName refuses, the NUL at the latest.
inline int TagNameLength(const char* name)
{
    return FirstOfClass(name, 0, kNotInName);
}

// Whether the n bytes at a and b agree, a word at a time: both ranges must
// be readable for n bytes. Overlapping loads cover the tail, so a name of
// any length takes at most a few compares.
inline bool SameBytes(const char* a, const char* b, int n)
{
    if (n >= 8) {
        uint64_t x, y;
        int i = 0;
        for (; i + 8 < n; i += 8) {
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y)
                return false;
        }
        std::memcpy(&x, a + n - 8, 8);
        std::memcpy(&y, b + n - 8, 8);
        return x == y;
    }
    if (n >= 4) {
        uint32_t x, y, u, v;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        std::memcpy(&u, a + n - 4, 4);
        std::memcpy(&v, b + n - 4, 4);
        return x == y && u == v;
    }
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// True when "</name>" stands at `open` for the name at nameBegin..nameEnd:
// the usual end tag, which needs no tokens, as a name of ordinary characters
// is a whole token there and the ">" right after it the third. The name
// holds no NUL, so an end tag too near the end of the text (length bytes)
// to hold it differs from it there.
inline bool IsPlainEndTag(const char* text, int length, int open, int nameBegin, int nameEnd)
{
    if (text[open + 1] != '/' || (ClassOf(text[nameBegin]) & kDelimiter) != 0)
        return false;
    const int nameLength = nameEnd - nameBegin + 1;
    if (open + 2 + nameLength > length)
        return false;
    const char* tag = text + open + 2;
    return SameBytes(tag, text + nameBegin, nameLength) && tag[nameLength] == '>';
}

// A one-character, unquoted token equal to `ch`.
bool IsSingle(const XmlTokenCursor& cursor, char ch)
{
    return !cursor.quoted && cursor.begin == cursor.end && cursor.text[cursor.begin] == ch;
}

// Plain substring search from `from`; the position of the match or -1.
int FindFrom(const char* text, int from, const char* what)
{
    const char* hit = std::strstr(text + from, what);
    return hit ? static_cast<int>(hit - text) : -1;
}

const int kInitialEntries = 8;

// A digest of an element name, kept beside each entry so that a search by
// name passes most siblings without reading their tags. Equal names give
// equal keys; a key that agrees is confirmed on the text. The top bit is not
// part of it: kPlainText marks an element whose content up to its end tag
// holds neither "<" nor "&", so that its text is read as it stands.
const uint32_t kPlainText = 0x80000000u;

inline uint32_t NameKey(const char* name, int length)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name);
    return ((static_cast<uint32_t>(length) << 24) ^ (static_cast<uint32_t>(bytes[length >> 1]) << 16) ^
            (static_cast<uint32_t>(bytes[length - 1]) << 8) ^ bytes[0]) &
           ~kPlainText;
}

// The first byte equal to ch in [p, end), or end, as FindByte; `amp` tells
// whether a "&" stands before it. The parser reads an element's content so,
// and the attribute search a value, once: a text without "&" needs no second
// look for entities.
inline const char* FindByteNotingAmp(const char* p, const char* end, char ch, bool& amp)
{
    bool seen = false;
#if defined(__SSE2__)
    const __m128i pattern = _mm_set1_epi8(ch);
    const __m128i ampersand = _mm_set1_epi8('&');
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, pattern)));
        const unsigned amps = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, ampersand)));
        if (hits != 0) {
            const unsigned at = static_cast<unsigned>(__builtin_ctz(hits));
            amp = seen || (amps & ((1u << at) - 1)) != 0;
            return p + at;
        }
        seen = seen || amps != 0;
        p += 16;
    }
#endif
    // A word at a time up to the word that holds ch, as FindByteInline.
    typedef size_t Word;
    const Word ones = ~Word(0) / 0xFF;
    const Word highs = ones << 7;
    const Word chs = ones * static_cast<unsigned char>(ch);
    const Word ampersands = ones * static_cast<unsigned char>('&');
    while (end - p >= static_cast<std::ptrdiff_t>(sizeof(Word))) {
        Word w;
        std::memcpy(&w, p, sizeof w);
        const Word hits = w ^ chs;  // a byte equal to ch is now zero
        if (((hits - ones) & ~hits & highs) != 0)
            break;
        const Word amps = w ^ ampersands;
        seen = seen || ((amps - ones) & ~amps & highs) != 0;
        p += sizeof w;
    }
    while (p < end && *p != ch) {
        seen = seen || *p == '&';
        ++p;
    }
    amp = seen;
    return p;
}

// The names among `candidates` (bits of names[]) that the token
// [token, tokenEnd) names: its bytes begin the name, which ends there or goes
// on with " ", "=", "/" or "[". A NUL in the name stops the compare, as no
// token holds one.
inline unsigned MatchToken(const char* const* names, unsigned candidates, const char* token, const char* tokenEnd)
{
    unsigned matched = 0;
    for (; candidates != 0; candidates &= candidates - 1) {
        const int i = __builtin_ctz(candidates);
        const char* n = names[i];
        if (*n != *token)
            continue;
        const char* t = token + 1;
        ++n;
        while (t != tokenEnd && *n == *t) {
            ++n;
            ++t;
        }
        if (t != tokenEnd)
            continue;
        if (*n == '\0' || *n == ' ' || *n == '=' || *n == '/' || *n == '[')
            matched |= 1u << i;
    }
    return matched;
}

}  // namespace

CXmlDoc::CXmlDoc()
    : m_entries(kInitialEntries),
      m_nameKeys(kInitialEntries),
      m_parentPos(0),
      m_currentPos(0),
      m_childPos(0),
      m_freeIndex(1),
      m_currentValid(0)
{
}

CXmlDoc::~CXmlDoc() = default;

// ---------------------------------------------------------------------------
// Scanner

XmlTokenCursor CXmlDoc::CursorAt(int next) const
{
    XmlTokenCursor cursor;
    cursor.text = m_text.c_str();
    cursor.length = m_text.GetLength();
    cursor.begin = cursor.end = cursor.next = next;
    cursor.quoted = false;
    return cursor;
}

bool CXmlDoc::SkipSpace(const char* text, int& pos)
{
    while (IsBlank(text[pos]))
        ++pos;
    return text[pos] != '\0';
}

bool CXmlDoc::ScanTo(const XmlTokenCursor& cursor, int& pos, char ch)
{
    // The text holds no NUL before its end, so not finding ch means ending
    // on the terminator.
    const char* end = cursor.text + cursor.length;
    const char* hit = FindByte(cursor.text + pos, end, ch);
    pos = static_cast<int>(hit - cursor.text);
    return hit != end;
}

bool CXmlDoc::NextToken(XmlTokenCursor& cursor)
{
    cursor.quoted = false;
    const char* text = cursor.text;
    int pos = cursor.next;
    if (!SkipSpace(text, pos)) {
        cursor.begin = cursor.end = cursor.next = pos;
        return false;
    }
    const char c = text[pos];
    if (c == '"' || c == '\'') {
        cursor.quoted = true;
        cursor.begin = pos + 1;
        int close = cursor.begin;
        const bool closed = ScanTo(cursor, close, c);
        cursor.end = close - 1;
        cursor.next = closed ? close + 1 : close;
        return true;
    }
    cursor.begin = pos;
    if (IsDelimiter(c))
        ++pos;
    else
        pos = EndOfName(text, pos);
    cursor.end = pos - 1;
    cursor.next = pos;
    return true;
}

CString CXmlDoc::TokenText(const XmlTokenCursor& cursor)
{
    if (cursor.begin > cursor.end)
        return CString();
    return CString(cursor.text + cursor.begin, cursor.end - cursor.begin + 1);
}

bool CXmlDoc::NameMatches(const XmlTokenCursor& token, const char* name, int nameLength)
{
    const int length = token.end - token.begin + 1;
    if (length < 0 || length > nameLength)
        return false;
    if (length > 0 && token.text[token.begin] != name[0])
        return false;
    if (std::memcmp(token.text + token.begin, name, static_cast<size_t>(length)) != 0)
        return false;
    if (length == nameLength)
        return true;
    const char after = name[length];
    return after == ' ' || after == '=' || after == '/' || after == '[';
}

bool CXmlDoc::NameMatches(const XmlTokenCursor& token, const char* name)
{
    return NameMatches(token, name, static_cast<int>(std::strlen(name)));
}

// ---------------------------------------------------------------------------
// Loading

bool CXmlDoc::LoadText(const char* text)
{
    m_text = text;
    return Index();
}

bool CXmlDoc::LoadText(CString&& text)
{
    // Read as far as its first NUL, as the text would be through a pointer.
    const int nul = text.Find('\0');
    if (nul >= 0)
        text = text.Left(nul);
    m_text = std::move(text);
    return Index();
}

bool CXmlDoc::Index()
{
    m_freeIndex = 1;
    m_parentPos = m_currentPos = m_childPos = 0;
    m_currentValid = 0;

    const size_t wanted = static_cast<size_t>(m_text.GetLength() / 64) + kInitialEntries;
    if (m_entries.capacity() < wanted) {
        // Room for the first growth step too: listings run at about 60
        // bytes an element, and growing then moves nothing.
        m_entries.reserve(wanted + wanted / 2);
        m_nameKeys.reserve(wanted + wanted / 2);
    }

    if (!m_text.IsEmpty()) {
        m_entries[0] = XmlElementSpan();
        const int root = ParseElement(0, 1);
        if (root > 0) {
            m_entries[0].firstChild = root;
            return true;
        }
    }
    m_entries[0] = XmlElementSpan();
    m_freeIndex = 1;
    return false;
}

int CXmlDoc::AllocEntry()
{
    if (static_cast<size_t>(m_freeIndex) == m_entries.size())
        GrowEntries();
    return m_freeIndex++;
}

// A step at a time within the room reserved: what lies past the last entry
// taken is barely ever written.
void CXmlDoc::GrowEntries()
{
    const size_t kStep = 2048;
    if (m_entries.size() == m_entries.capacity()) {
        m_entries.reserve(m_entries.size() + m_entries.size() / 2);
        m_nameKeys.reserve(m_entries.capacity());
    }
    const size_t size = std::min(m_entries.capacity(), m_entries.size() + kStep);
    m_entries.resize(size);
    m_nameKeys.resize(size);
}

int CXmlDoc::ReleaseEntry()
{
    --m_freeIndex;
    return 0;
}

int CXmlDoc::FailParse(const char* format, const char* argument)
{
    std::string message = format;
    if (argument) {
        const size_t at = message.find("%s");
        if (at != std::string::npos)
            message.replace(at, 2, argument);
    }
    m_parseError = CString(std::move(message));
    ReleaseEntry();
    return -1;
}

// Kept out of ParseElement so the recursive frame holds no string.
int CXmlDoc::FailParseNamed(const char* format, int nameBegin, int nameEnd)
{
    XmlTokenCursor name = CursorAt(nameEnd + 1);
    name.begin = nameBegin;
    name.end = nameEnd;
    return FailParse(format, TokenText(name));
}

// Returns the new entry, 0 when the next tag is the parent's end tag, or -1.
// While the parent's content is parsed, its endTagOpen is the scan position.
int CXmlDoc::ParseElement(int parentIndex, int depth)
{
    const int e = AllocEntry();
    m_entries[e] = XmlElementSpan();
    m_entries[e].parent = parentIndex;

    XmlTokenCursor cursor = CursorAt(m_entries[parentIndex].endTagOpen);

    int nameBegin = 0;
    int nameEnd = -1;
    int close = 0;
    // Step over "<?...>" and "<!...>" nodes until a start tag gives a name.
    while (nameEnd < nameBegin) {
        int open = cursor.next;
        // The parent's loop leaves the scan on the "<" of a child.
        if (cursor.text[open] != '<' && !ScanTo(cursor, open, '<'))
            return FailParse("Element tag not found");
        m_entries[e].startTagOpen = open;
        m_entries[parentIndex].endTagOpen = open;
        cursor.next = open + 1;

        if (ClassOf(cursor.text[open + 1]) == 0) {
            // The usual tag: a name straight after the "<", read in place.
            cursor.begin = open + 1;
            cursor.next = EndOfName(cursor.text, open + 1);
            cursor.end = cursor.next - 1;
            cursor.quoted = false;
        } else if (!NextToken(cursor)) {
            return FailParse("Abrupt end within tag");
        }
        if (cursor.quoted)
            return FailParse("Tag starts with quote");
        if (IsSingle(cursor, '?') || IsSingle(cursor, '!')) {
            cursor.next = open;
            if (!SkipMarkup(cursor))
                return FailParse("Invalid node");
            continue;
        }
        if (IsSingle(cursor, '/'))
            return ReleaseEntry();
        // "<>" or "<=a>": a start tag must begin with a name. Taking the
        // delimiter for one would let the attribute search run on past the
        // tag's ">" into whatever follows it.
        if (IsDelimiter(cursor.text[cursor.begin]))
            return FailParse("Tag without name");

        nameBegin = cursor.begin;
        nameEnd = cursor.end;
        close = nameEnd;
        if (!ScanTo(cursor, close, '>'))
            return FailParse("End of tag not found");
    }
    if (depth > kMaxNesting)
        return FailParse("Elements nested too deeply");
    m_nameKeys[e] = NameKey(cursor.text + nameBegin, nameEnd - nameBegin + 1);

    m_entries[e].startTagClose = close;
    if (cursor.text[close - 1] == '/') {
        m_entries[e].endTagOpen = close - 1;
        m_entries[e].endTagClose = close;
        return e;
    }

    m_entries[e].endTagOpen = close + 1;
    int previous = 0;
    for (;;) {
        // A "<" with "/" right after it stops the children here, as the
        // call below would find; most elements end so, and need no call.
        const char* const end = cursor.text + cursor.length;
        bool amp = false;
        const char* hit = FindByteNotingAmp(cursor.text + m_entries[e].endTagOpen, end, '<', amp);
        const bool found = hit != end;
        const int open = static_cast<int>(hit - cursor.text);
        m_entries[e].endTagOpen = open;
        if (found && cursor.text[open + 1] == '/') {
            if (previous == 0 && !amp)
                m_nameKeys[e] |= kPlainText;
            if (IsPlainEndTag(cursor.text, cursor.length, open, nameBegin, nameEnd)) {
                m_entries[e].endTagClose = open + 2 + (nameEnd - nameBegin + 1);
                return e;
            }
            break;
        }
        const int child = ParseElement(e, depth + 1);
        if (child < 0)
            return -1;
        if (child == 0)
            break;
        if (previous == 0)
            m_entries[e].firstChild = child;
        else
            m_entries[previous].nextSibling = child;
        previous = child;
        m_entries[e].endTagOpen = m_entries[child].endTagClose + 1;
    }
    return ReadEndTag(e, nameBegin, nameEnd);
}

// The children loop stopped on the "<" of E's end tag, stored in endTagOpen.
int CXmlDoc::ReadEndTag(int e, int nameBegin, int nameEnd)
{
    XmlTokenCursor cursor = CursorAt(m_entries[e].endTagOpen);
    int open = m_entries[e].endTagOpen;
    if (cursor.text[open] != '<' && !ScanTo(cursor, open, '<'))
        return FailParseNamed("End tag of %s element not found", nameBegin, nameEnd);

    if (IsPlainEndTag(cursor.text, cursor.length, open, nameBegin, nameEnd)) {
        m_entries[e].endTagClose = open + 2 + (nameEnd - nameBegin + 1);
        return e;
    }

    cursor.next = open + 1;
    int count = 0;
    while (NextToken(cursor)) {
        if (count >= 1 && IsSingle(cursor, '>')) {
            if (count < 2)
                break;
            m_entries[e].endTagClose = cursor.begin;
            return e;
        }
        ++count;
        // A quoted name ("</"a">") names no element.
        if (count == 2 && (cursor.quoted || !NameMatches(cursor, cursor.text + nameBegin, nameEnd - nameBegin + 1)))
            return FailParseNamed("End tag does not correspond to %s", nameBegin, nameEnd);
        if (cursor.quoted)
            continue;
        if (count == 1 && !IsSingle(cursor, '/'))
            return FailParseNamed("Expecting end tag of element %s", nameBegin, nameEnd);
    }
    return FailParseNamed("End tag not completed for element %s", nameBegin, nameEnd);
}

// Steps over "<?...?>", "<![...]]>", "<!--...-->" or "<!...>" (with nested
// brackets) starting at the cursor's next. On success next is after the node.
bool CXmlDoc::SkipMarkup(XmlTokenCursor& cursor) const
{
    const char* text = cursor.text;
    const int open = cursor.next;
    if (text[open + 1] == '\0' || text[open + 2] == '\0')
        return false;

    const char kind = text[open + 1];
    const char second = text[open + 2];
    const char* terminator = nullptr;
    if (kind == '?')
        terminator = "?>";
    else if (kind == '!' && second == '[')
        terminator = "]]>";
    else if (kind == '!' && second == '-')
        terminator = "-->";
    else if (kind != '!')
        return false;  // "< ?" or "< !": not a form we step over

    if (terminator) {
        const int at = FindFrom(text, open, terminator);
        if (at < 0)
            return false;
        cursor.next = at + static_cast<int>(std::strlen(terminator));
        return true;
    }

    int depth = 0;
    while (NextToken(cursor)) {
        if (cursor.quoted)
            continue;
        if (IsSingle(cursor, '['))
            ++depth;
        else if (IsSingle(cursor, ']'))
            --depth;
        else if (depth == 0 && IsSingle(cursor, '>'))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Navigation

bool CXmlDoc::HasRoot() const
{
    return !m_entries.empty() && m_entries[0].firstChild != 0;
}

int CXmlDoc::FindNamedElement(int parent, int after, const char* name) const
{
    int entry = after != 0 ? m_entries[after].nextSibling : m_entries[parent].firstChild;
    if (name == nullptr || *name == '\0' || entry == 0)
        return entry;

    // Its length, and whether it is a tag name (see IsTagName), in one pass.
    const char* const stop = name + TagNameLength(name);
    const bool tagName = *stop == '\0';
    const int nameLength = static_cast<int>(tagName ? stop - name : std::strlen(name));
    const char* text = m_text.c_str();
    const int textLength = m_text.GetLength();
    if (tagName) {
        // A name of one whole token matches a tag whose first token is
        // exactly those bytes: compared in place, without reading the token.
        const char first = name[0];
        const uint32_t key = NameKey(name, nameLength);
        const uint32_t* keys = m_nameKeys.data();
        for (; entry != 0; entry = m_entries[entry].nextSibling) {
            if ((keys[entry] & ~kPlainText) != key)
                continue;
            const char* tag = text + m_entries[entry].startTagOpen + 1;
            while (IsBlank(*tag))
                ++tag;
            // A tag too near the end of the text to hold the name would
            // differ from it at the NUL; any other is compared word-wise.
            if (*tag != first || static_cast<int>(tag - text) + nameLength > textLength)
                continue;
            if (SameBytes(tag, name, nameLength) && (ClassOf(tag[nameLength]) & kEndsToken) != 0)
                return entry;
        }
        return 0;
    }
    XmlTokenCursor cursor = CursorAt(0);
    for (; entry != 0; entry = m_entries[entry].nextSibling) {
        cursor.next = m_entries[entry].startTagOpen + 1;
        if (NextToken(cursor) && !cursor.quoted && NameMatches(cursor, name, nameLength))
            return entry;
    }
    return 0;
}

bool CXmlDoc::FindNext(const char* name)
{
    const int found = FindNamedElement(m_parentPos, m_currentPos, name);
    if (found == 0)
        return false;
    m_currentPos = found;
    m_parentPos = m_entries[found].parent;
    m_childPos = 0;
    m_currentValid = 1;
    return true;
}

// ---------------------------------------------------------------------------
// Reading

// Only quoted values are found, as the second token after the name; the
// first token that matches a name decides for it. All names in one pass over
// the tag, its tokens read in place: a name="value" pair costs one look at
// each name's first byte and a compare only where that byte agrees.
int CXmlDoc::FindAttributes(XmlTokenCursor& cursor, const char* const* names, int count, XmlTokenCursor* values,
                            unsigned* plain) const
{
    const char* const text = cursor.text;
    int pos = cursor.next;
    if (ClassOf(text[pos]) == 0) {
        pos = EndOfName(text, pos);  // the usual tag name, right after the "<"
    } else {
        if (!NextToken(cursor))
            return 0;  // no tag name
        pos = cursor.next;
    }

    const int kMost = 8;
    if (count > kMost)
        count = kMost;
    if (count <= 0)
        return 0;

    const char* const end = text + cursor.length;
    const unsigned all = (1u << count) - 1;
    unsigned unmatched = all;  // names no token has matched yet
    unsigned found = 0;
    // Names matched by the last token and by the one before it; a quoted
    // token finds those matched two tokens back.
    unsigned matchedLast = 0;
    unsigned matchedBefore = 0;
    unsigned withoutAmp = 0;

    // The quoted value whose opening quote stands at pos goes to the names
    // in `owners`; pos moves past it.
    const auto take = [&](unsigned owners) __attribute__((always_inline)) {
        const char quote = text[pos];
        const int begin = pos + 1;
        bool amp;
        const char* close = FindByteNotingAmp(text + begin, end, quote, amp);
        pos = static_cast<int>(close - text);
        const int last = pos - 1;
        if (close != end)
            ++pos;
        for (unsigned bits = owners; bits != 0; bits &= bits - 1) {
            XmlTokenCursor& value = values[__builtin_ctz(bits)];
            value.begin = begin;
            value.end = last;
            value.next = pos;
            value.text = text;
            value.length = cursor.length;
            value.quoted = true;
        }
        found |= owners;
        if (!amp)
            withoutAmp |= owners;
    };

    for (;;) {
        while (IsBlank(text[pos]))
            ++pos;
        const char c = text[pos];
        if (ClassOf(c) == 0) {
            // A name, mostly with "=" and the quoted value right after it:
            // those three tokens are taken in one step.
            const int tokenBegin = pos;
            pos = EndOfName(text, pos);
            const unsigned matched = MatchToken(names, unmatched, text + tokenBegin, text + pos);
            unmatched &= ~matched;
            if (text[pos] == '=' && (text[pos + 1] == '"' || text[pos + 1] == '\'')) {
                ++pos;
                matchedBefore = matchedLast = 0;
                take(matched);
                if (found == all)
                    break;
                continue;
            }
            matchedBefore = matchedLast;
            matchedLast = matched;
            continue;
        }
        if (c == '\0')
            break;
        const unsigned twoBack = matchedBefore;
        matchedBefore = matchedLast;
        matchedLast = 0;
        if (c == '"' || c == '\'') {
            take(twoBack);
            if (found == all)
                break;
            continue;
        }
        const int tokenBegin = pos;
        if (IsDelimiter(c)) {
            if (c == '>' || c == '/' || c == '?')
                break;
            ++pos;
            if (c == '=')
                continue;
        } else {
            pos = EndOfName(text, pos);
        }
        matchedLast = MatchToken(names, unmatched, text + tokenBegin, text + pos);
        unmatched &= ~matchedLast;
    }
    if (plain)
        *plain = withoutAmp;
    return static_cast<int>(found);
}

bool CXmlDoc::FindAttribute(XmlTokenCursor& cursor, const char* name) const
{
    XmlTokenCursor value;
    if (FindAttributes(cursor, &name, 1, &value) == 0)
        return false;
    cursor = value;
    return true;
}

CString CXmlDoc::GetAttribute(const char* name) const
{
    if (name == nullptr || m_currentPos == 0 || m_currentValid != 1)
        return CString();
    XmlTokenCursor cursor = CursorAt(m_entries[m_currentPos].startTagOpen + 1);
    XmlTokenCursor value;
    unsigned plain = 0;
    if (FindAttributes(cursor, &name, 1, &value, &plain) == 0)
        return CString();
    if (plain)
        return CString(value.text + value.begin, value.end - value.begin + 1);
    return Unescape(value.text, value.begin, value.end, m_decodeReferences);
}

void CXmlDoc::GetAttributes(const char* const* names, int count, CString* values) const
{
    for (int i = 0; i < count; ++i)
        values[i].Empty();
    if (m_currentPos == 0 || m_currentValid != 1)
        return;
    // Null names find nothing; the others are looked up together.
    const int kMost = 8;
    for (int first = 0; first < count; first += kMost) {
        const char* asked[kMost];
        int slot[kMost];
        int n = 0;
        for (int i = first; i < count && i < first + kMost; ++i) {
            if (names[i] != nullptr) {
                asked[n] = names[i];
                slot[n++] = i;
            }
        }
        XmlTokenCursor cursor = CursorAt(m_entries[m_currentPos].startTagOpen + 1);
        XmlTokenCursor found[kMost];
        unsigned plain = 0;
        const int mask = n > 0 ? FindAttributes(cursor, asked, n, found, &plain) : 0;
        for (int k = 0; k < n; ++k) {
            if (!(mask & (1 << k)))
                continue;
            if (plain & (1u << k))
                values[slot[k]].SetString(found[k].text + found[k].begin, found[k].end - found[k].begin + 1);
            else
                values[slot[k]] = Unescape(found[k].text, found[k].begin, found[k].end, m_decodeReferences);
        }
    }
}

CString CXmlDoc::ReadText(int entry) const
{
    if (entry == 0)
        return CString();
    const XmlElementSpan& span = m_entries[entry];
    if (span.firstChild != 0 || span.startTagClose == span.endTagOpen + 1)
        return CString();

    const char* text = m_text.c_str();
    if (m_nameKeys[entry] & kPlainText)
        return CString(text + span.startTagClose + 1, span.endTagOpen - span.startTagClose - 1);
    int pos = span.startTagClose + 1;
    SkipSpace(text, pos);
    static const char kCdataOpen[] = "<![CDATA[";
    if (text[pos] == '<' && pos + 11 < span.endTagOpen && std::strncmp(text + pos, kCdataOpen, 9) == 0) {
        // The section's "]]>" must start before the end tag.
        for (int at = pos + 9; at < span.endTagOpen; ++at) {
            if (text[at] == ']' && text[at + 1] == ']' && text[at + 2] == '>')
                return CString(text + pos + 9, at - (pos + 9));
        }
    }
    return Unescape(text, span.startTagClose + 1, span.endTagOpen - 1, m_decodeReferences);
}

bool CXmlDoc::ReadCharacterReference(const char* text, int at, int last, uint32_t& codePoint, int& length)
{
    int i = at + 2;  // after "&#"
    const bool hex = i <= last && text[i] == 'x';
    if (hex)
        ++i;
    const int digits = i;
    uint32_t value = 0;
    for (; i <= last; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
        if (value > 0x10FFFF)
            return false;  // also keeps the sum from overflowing
    }
    if (i == digits || i > last || text[i] != ';')
        return false;
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF))
        return false;  // not characters
    codePoint = value;
    length = i - at + 1;
    return true;
}

// Decodes the five predefined entities and, when asked, numeric character
// references; anything else after "&" stays as is.
CString CXmlDoc::Unescape(const char* text, int first, int last, bool decodeReferences)
{
    static const struct {
        const char* name;
        int length;
        char ch;
    } kEntities[] = {
        {"lt;", 3, '<'}, {"amp;", 4, '&'}, {"gt;", 3, '>'}, {"apos;", 5, '\''}, {"quot;", 5, '"'},
    };

    if (last < first)
        return CString();
    const char* const end = text + last + 1;
    const char* const firstAmp = FindByteInline(text + first, end, '&');
    if (firstAmp == end)
        return CString(text + first, last - first + 1);  // the usual text: nothing to decode

    // Every entity and reference stands for one byte, so the decoded text
    // fits in the length of the raw one and is written in place.
    std::string out(static_cast<size_t>(last - first + 1), '\0');
    char* w = &out[0];
    const size_t prefix = static_cast<size_t>(firstAmp - (text + first));
    std::memcpy(w, text + first, prefix);
    w += prefix;
    for (const char* p = firstAmp; p != end;) {
        // p stands on a "&". The entities differ in their first letter but
        // for "amp;" and "apos;".
        const int i = static_cast<int>(p - text);
        int entity = -1;
        switch (i < last ? text[i + 1] : '\0') {
        case 'l': entity = 0; break;
        case 'a': entity = text[i + 2] == 'm' ? 1 : 3; break;
        case 'g': entity = 2; break;
        case 'q': entity = 4; break;
        default: break;
        }
        uint32_t codePoint;
        int length;
        if (entity >= 0 && i + kEntities[entity].length <= last &&
            std::memcmp(text + i + 1, kEntities[entity].name, static_cast<size_t>(kEntities[entity].length)) == 0) {
            *w++ = kEntities[entity].ch;
            p += kEntities[entity].length + 1;
        } else if (decodeReferences && i + 1 <= last && text[i + 1] == '#' &&
                   ReadCharacterReference(text, i, last, codePoint, length)) {
            *w++ = UnicodeToWindows1252(codePoint);
            p += length;
        } else {
            *w++ = '&';
            ++p;
        }
        // The run up to the next "&" as it stands, in one piece.
        const char* amp = FindByte(p, end, '&');
        std::memcpy(w, p, static_cast<size_t>(amp - p));
        w += amp - p;
        p = amp;
    }
    out.resize(static_cast<size_t>(w - out.data()));
    return CString(std::move(out));
}

CString CXmlDoc::GetText() const
{
    return m_text;
}

CString CXmlDoc::GetParseError() const
{
    return m_parseError;
}

// ---------------------------------------------------------------------------
// Building

namespace {

const char kLineEnd[] = "\r\n";

}  // namespace

// A name the reader takes as one whole token and finds only under that name:
// a "[" would let the lookup of "a[1]" match an "a" (see NameMatches).
bool CXmlDoc::IsTagName(const char* name)
{
    if (name == nullptr || *name == '\0')
        return false;
    while ((ClassOf(*name) & kNotInName) == 0)
        ++name;
    return *name == '\0';
}

bool CXmlDoc::IsEmptyElement(int entry) const
{
    const XmlElementSpan& span = m_entries[static_cast<size_t>(entry)];
    return entry != 0 && span.startTagClose == span.endTagOpen + 1;
}

int CXmlDoc::Depth(int entry) const
{
    int depth = 0;
    for (; entry != 0; entry = m_entries[static_cast<size_t>(entry)].parent)
        ++depth;
    return depth;
}

// True when the ">" the parser took as the end of the start tag lies inside a
// quoted value, as in <a t="1>2">. Editing such a tag would move its real end.
bool CXmlDoc::StartTagEndsInQuotes(int entry) const
{
    const XmlElementSpan& span = m_entries[static_cast<size_t>(entry)];
    XmlTokenCursor cursor = CursorAt(span.startTagOpen + 1);
    while (NextToken(cursor)) {
        if (cursor.quoted) {
            if (cursor.begin - 1 < span.startTagClose && cursor.next > span.startTagClose)
                return true;
        } else if (cursor.begin >= span.startTagClose) {
            return false;
        }
    }
    return false;
}

CString CXmlDoc::Escape(const char* text, bool forAttribute)
{
    if (text == nullptr)
        return CString();
    const size_t length = std::strlen(text);
    std::string out;
    out.reserve(length + length / 10 + 7);
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '<': out += "&lt;"; break;
        case '&': out += "&amp;"; break;
        case '>': out += "&gt;"; break;
        case '\'': out += forAttribute ? "&apos;" : "'"; break;
        case '"': out += forAttribute ? "&quot;" : "\""; break;
        default: out += *p; break;
        }
    }
    return CString(std::move(out));
}

int CXmlDoc::ReplaceText(int at, int count, const char* insertion)
{
    const int length = m_text.GetLength();
    if (at < 0)
        at = 0;
    if (at > length)
        at = length;
    if (count < 0)
        count = 0;
    if (count > length - at)
        count = length - at;
    m_text.Delete(at, count);
    m_text.Insert(at, insertion);
    return m_text.GetLength() - length;
}

// All four positions of `entry` and of everything below it.
void CXmlDoc::ShiftSubtree(int entry, int delta)
{
    int e = entry;
    for (;;) {
        XmlElementSpan& span = m_entries[static_cast<size_t>(e)];
        span.startTagOpen += delta;
        span.startTagClose += delta;
        span.endTagOpen += delta;
        span.endTagClose += delta;
        if (span.firstChild != 0) {
            e = span.firstChild;
            continue;
        }
        while (e != entry && m_entries[static_cast<size_t>(e)].nextSibling == 0)
            e = m_entries[static_cast<size_t>(e)].parent;
        if (e == entry)
            return;
        e = m_entries[static_cast<size_t>(e)].nextSibling;
    }
}

// The children of `entry` and every element after it in the text move as a
// whole; its ancestors, entry 0 included, only have their end tags moved.
void CXmlDoc::ShiftAfter(int entry, int delta)
{
    if (delta == 0)
        return;
    for (int c = m_entries[static_cast<size_t>(entry)].firstChild; c != 0; c = m_entries[static_cast<size_t>(c)].nextSibling)
        ShiftSubtree(c, delta);
    for (int e = entry; e != 0; e = m_entries[static_cast<size_t>(e)].parent) {
        for (int s = m_entries[static_cast<size_t>(e)].nextSibling; s != 0; s = m_entries[static_cast<size_t>(s)].nextSibling)
            ShiftSubtree(s, delta);
        XmlElementSpan& parent = m_entries[static_cast<size_t>(m_entries[static_cast<size_t>(e)].parent)];
        parent.endTagOpen += delta;
        parent.endTagClose += delta;
    }
}

int CXmlDoc::PlaceNew(int parent, int after, int& predecessor) const
{
    const char* text = m_text.c_str();
    const XmlElementSpan& p = m_entries[static_cast<size_t>(parent)];
    int pos;
    bool skipBlanks = true;
    if (after != 0) {
        pos = m_entries[static_cast<size_t>(after)].endTagClose + 1;
    } else if (parent == 0) {
        pos = m_text.GetLength();
    } else if (IsEmptyElement(parent)) {
        pos = p.startTagClose;
        skipBlanks = false;
    } else {
        pos = p.endTagOpen;
    }
    // A new sibling goes directly before the next tag, after the line end of
    // the element before it.
    if (skipBlanks) {
        int next = pos;
        SkipSpace(text, next);
        if (text[next] == '<' || text[next] == '\0')
            pos = next;
    }

    predecessor = after;
    if (after == 0) {
        for (int c = p.firstChild; c != 0; c = m_entries[static_cast<size_t>(c)].nextSibling)
            predecessor = c;
    }
    return pos;
}

int CXmlDoc::InsertElement(int parent, int after, const char* name, const char* text)
{
    if (!IsTagName(name) || Depth(parent) >= kMaxNesting)
        return 0;

    const XmlElementSpan& p = m_entries[static_cast<size_t>(parent)];
    const bool parentEmpty = IsEmptyElement(parent);
    // <p/> opens by its "/" turning into ">"; after another "/", as in
    // <p//>, the tag would still read as empty and the child be lost.
    if (parentEmpty && m_text[p.startTagClose - 2] == '/')
        return 0;
    const bool parentBare = parent != 0 && p.startTagClose + 1 == p.endTagOpen;  // <p></p>
    int predecessor = 0;
    int at = PlaceNew(parent, after, predecessor);
    if (parentEmpty || parentBare)
        at += 2;  // the line end put in front of the new element

    const int nameLength = static_cast<int>(std::strlen(name));
    XmlElementSpan span = XmlElementSpan();
    span.startTagOpen = at;
    span.parent = parent;
    span.nextSibling = predecessor != 0 ? m_entries[static_cast<size_t>(predecessor)].nextSibling : p.firstChild;

    std::string insert = "<";
    insert += name;
    if (text == nullptr || *text == '\0') {
        insert += "/>";
        span.startTagClose = at + nameLength + 2;
        span.endTagOpen = span.startTagClose - 1;
        span.endTagClose = span.startTagClose;
    } else {
        const CString escaped = Escape(text, false);
        insert += ">";
        insert += escaped.str();
        insert += "</";
        insert += name;
        insert += ">";
        span.startTagClose = at + nameLength + 1;
        span.endTagOpen = span.startTagClose + escaped.GetLength() + 1;
        span.endTagClose = span.endTagOpen + nameLength + 2;
    }
    insert += kLineEnd;

    int editAt = at;
    int replaced = 0;
    int parentNameLength = 0;
    if (parentEmpty) {
        // <p/> turns into <p>, line end, the new element, </p>: the insert
        // takes the place of the "/".
        XmlTokenCursor cursor = CursorAt(p.startTagOpen + 1);
        NextToken(cursor);
        parentNameLength = cursor.end - cursor.begin + 1;
        insert = ">" + std::string(kLineEnd) + insert + "</" + std::string(cursor.text + cursor.begin, static_cast<size_t>(parentNameLength));
        editAt = p.startTagClose - 1;
        replaced = 1;
    } else if (parentBare) {
        insert = kLineEnd + insert;
        editAt = p.startTagClose + 1;
    }

    if (parent == 0 && !m_text.IsEmpty()) {
        // A root appended to a text that holds no element: whatever stands
        // before it must leave the new element as the one a reader finds.
        std::string candidate = m_text.str();
        candidate.insert(static_cast<size_t>(editAt), insert);
        CXmlDoc trial;
        if (!trial.LoadText(candidate.c_str()) || trial.m_freeIndex != 2)
            return 0;
        const XmlElementSpan& root = trial.m_entries[1];
        if (root.startTagOpen != span.startTagOpen || root.startTagClose != span.startTagClose ||
            root.endTagOpen != span.endTagOpen || root.endTagClose != span.endTagClose)
            return 0;
    }

    const int added = AllocEntry();  // may move the array: no references past here
    m_entries[static_cast<size_t>(added)] = span;
    m_nameKeys[static_cast<size_t>(added)] = NameKey(name, nameLength);
    if (predecessor != 0)
        m_entries[static_cast<size_t>(predecessor)].nextSibling = added;
    else
        m_entries[static_cast<size_t>(parent)].firstChild = added;

    XmlElementSpan& owner = m_entries[static_cast<size_t>(parent)];
    if (parent == 0) {
        owner.endTagOpen = m_text.GetLength();
    } else if (parentEmpty) {
        // Moved so that the shift below lands them on ">" and on "</p>".
        owner.startTagClose -= 1;
        owner.endTagOpen -= parentNameLength + 1;
    }
    ShiftAfter(added, ReplaceText(editAt, replaced, insert.c_str()));
    return added;
}

bool CXmlDoc::AddElement(const char* name, const char* text)
{
    const int parent = m_parentPos;
    if (parent == 0 && HasRoot())
        return false;
    const int added = InsertElement(parent, m_currentPos, name, text);
    if (added == 0)
        return false;
    m_currentPos = added;
    m_childPos = 0;
    m_currentValid = 1;
    return true;
}

bool CXmlDoc::AddChild(const char* name, const char* text)
{
    if (m_currentPos == 0 || m_currentValid != 1)
        return false;
    const int added = InsertElement(m_currentPos, m_childPos, name, text);
    if (added == 0)
        return false;
    m_childPos = added;
    return true;
}

bool CXmlDoc::SetAttribute(const char* name, const char* value)
{
    if (m_currentPos == 0 || m_currentValid != 1 || !IsTagName(name))
        return false;
    const int c = m_currentPos;
    if (StartTagEndsInQuotes(c))
        return false;
    if (value == nullptr)
        value = "";

    const CString escaped = Escape(value, true);
    XmlTokenCursor cursor = CursorAt(m_entries[static_cast<size_t>(c)].startTagOpen + 1);
    int at;
    int count;
    std::string insert;
    if (FindAttribute(cursor, name)) {
        // Only the characters between the quotes change.
        at = cursor.begin;
        count = cursor.end - cursor.begin + 1;
        insert = escaped.str();
    } else {
        at = m_entries[static_cast<size_t>(c)].startTagClose - (IsEmptyElement(c) ? 1 : 0);
        count = 0;
        insert = std::string(" ") + name + "=\"" + escaped.str() + "\"";
    }
    const CString removed = m_text.Mid(at, count);

    const int delta = ReplaceText(at, count, insert.c_str());
    XmlElementSpan& span = m_entries[static_cast<size_t>(c)];
    span.startTagClose += delta;
    span.endTagOpen += delta;
    span.endTagClose += delta;
    ShiftAfter(c, delta);

    // A loaded start tag the reader cannot pair up (such as <a x y="1"/>)
    // would hide the value: take the edit back rather than report success.
    if (GetAttribute(name) != value) {
        ReplaceText(at, static_cast<int>(insert.size()), removed);
        XmlElementSpan& back = m_entries[static_cast<size_t>(c)];
        back.startTagClose -= delta;
        back.endTagOpen -= delta;
        back.endTagClose -= delta;
        ShiftAfter(c, -delta);
        return false;
    }
    return true;
}
