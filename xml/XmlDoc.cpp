#include "xml/XmlDoc.h"

#include <cstring>
#include <string>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsDelimiter(char c)
{
    return IsBlank(c) || c == '<' || c == '>' || c == '=' || c == '\\' || c == '/' || c == '?' || c == '!';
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

}  // namespace

CXmlDoc::CXmlDoc()
    : m_entries(kInitialEntries),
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

bool CXmlDoc::SkipSpace(const char* text, int& pos)
{
    while (IsBlank(text[pos]))
        ++pos;
    return text[pos] != '\0';
}

bool CXmlDoc::ScanTo(const char* text, int& pos, char ch)
{
    while (text[pos] != '\0' && text[pos] != ch)
        ++pos;
    return text[pos] != '\0';
}

bool CXmlDoc::NextToken(XmlTokenCursor& cursor)
{
    cursor.quoted = false;
    int pos = cursor.next;
    if (!SkipSpace(cursor.text, pos)) {
        cursor.begin = cursor.end = cursor.next = pos;
        return false;
    }
    const char c = cursor.text[pos];
    if (c == '"' || c == '\'') {
        cursor.quoted = true;
        cursor.begin = pos + 1;
        int close = cursor.begin;
        const bool closed = ScanTo(cursor.text, close, c);
        cursor.end = close - 1;
        cursor.next = closed ? close + 1 : close;
        return true;
    }
    cursor.begin = pos;
    if (IsDelimiter(c)) {
        ++pos;
    } else {
        while (cursor.text[pos] != '\0' && !IsDelimiter(cursor.text[pos]))
            ++pos;
    }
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
    m_freeIndex = 1;
    m_parentPos = m_currentPos = m_childPos = 0;
    m_currentValid = 0;
    m_text = text;

    const size_t wanted = static_cast<size_t>(m_text.GetLength() / 64) + kInitialEntries;
    if (m_entries.size() < wanted)
        m_entries.resize(wanted);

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
        m_entries.resize(m_entries.size() + m_entries.size() / 2);
    return m_freeIndex++;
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
    XmlTokenCursor name;
    name.begin = nameBegin;
    name.end = nameEnd;
    name.next = nameEnd + 1;
    name.text = m_text.c_str();
    name.quoted = false;
    return FailParse(format, TokenText(name));
}

// Returns the new entry, 0 when the next tag is the parent's end tag, or -1.
// While the parent's content is parsed, its endTagOpen is the scan position.
int CXmlDoc::ParseElement(int parentIndex, int depth)
{
    const int e = AllocEntry();
    m_entries[e] = XmlElementSpan();
    m_entries[e].parent = parentIndex;

    XmlTokenCursor cursor;
    cursor.text = m_text.c_str();
    cursor.next = m_entries[parentIndex].endTagOpen;
    cursor.begin = cursor.end = cursor.next;
    cursor.quoted = false;

    int nameBegin = 0;
    int nameEnd = -1;
    int close = 0;
    // Step over "<?...>" and "<!...>" nodes until a start tag gives a name.
    while (nameEnd < nameBegin) {
        int open = cursor.next;
        if (!ScanTo(cursor.text, open, '<'))
            return FailParse("Element tag not found");
        m_entries[e].startTagOpen = open;
        m_entries[parentIndex].endTagOpen = open;
        cursor.next = open + 1;

        if (!NextToken(cursor))
            return FailParse("Abrupt end within tag");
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

        nameBegin = cursor.begin;
        nameEnd = cursor.end;
        close = nameEnd;
        if (!ScanTo(cursor.text, close, '>'))
            return FailParse("End of tag not found");
    }
    if (depth > kMaxNesting)
        return FailParse("Elements nested too deeply");

    m_entries[e].startTagClose = close;
    if (cursor.text[close - 1] == '/') {
        m_entries[e].endTagOpen = close - 1;
        m_entries[e].endTagClose = close;
        return e;
    }

    m_entries[e].endTagOpen = close + 1;
    int previous = 0;
    for (;;) {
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
    XmlTokenCursor cursor;
    cursor.text = m_text.c_str();
    int open = m_entries[e].endTagOpen;
    if (!ScanTo(cursor.text, open, '<'))
        return FailParseNamed("End tag of %s element not found", nameBegin, nameEnd);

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
        if (cursor.quoted)
            continue;
        if (count == 1 && !IsSingle(cursor, '/'))
            return FailParseNamed("Expecting end tag of element %s", nameBegin, nameEnd);
        if (count == 2 && !NameMatches(cursor, cursor.text + nameBegin, nameEnd - nameBegin + 1))
            return FailParseNamed("End tag does not correspond to %s", nameBegin, nameEnd);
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
    if (name == nullptr || *name == '\0')
        return entry;

    const int nameLength = static_cast<int>(std::strlen(name));
    XmlTokenCursor cursor;
    cursor.text = m_text.c_str();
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

bool CXmlDoc::FindNextChild(const char* name)
{
    if (m_currentPos == 0 && !FindNext(nullptr))
        return false;
    const int found = FindNamedElement(m_currentPos, m_childPos, name);
    if (found == 0)
        return false;
    m_childPos = found;
    m_currentPos = m_entries[found].parent;
    m_parentPos = m_entries[m_currentPos].parent;
    m_currentValid = 1;
    return true;
}

bool CXmlDoc::EnterChild()
{
    if (m_currentPos == 0 || m_currentValid != 1)
        return false;
    m_parentPos = m_currentPos;
    m_currentPos = m_childPos;
    m_childPos = 0;
    m_currentValid = m_currentPos != 0 ? 1 : 0;
    return true;
}

bool CXmlDoc::LeaveToParent()
{
    if (m_parentPos == 0)
        return false;
    m_childPos = m_currentPos;
    m_currentPos = m_parentPos;
    m_parentPos = m_entries[m_currentPos].parent;
    m_currentValid = 1;
    return true;
}

void CXmlDoc::RewindChildren()
{
    m_childPos = 0;
    m_currentValid = m_currentPos != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Reading

// Only quoted values are found, as the second token after the name.
bool CXmlDoc::FindAttribute(XmlTokenCursor& cursor, const char* name) const
{
    if (!NextToken(cursor))
        return false;  // no tag name

    const int nameLength = static_cast<int>(std::strlen(name));
    int count = 0;
    int nameAt = 0;
    while (NextToken(cursor)) {
        ++count;
        if (cursor.quoted) {
            if (nameAt != 0 && count == nameAt + 2)
                return true;
            continue;
        }
        if (IsSingle(cursor, '>') || IsSingle(cursor, '/') || IsSingle(cursor, '?'))
            return false;
        if (IsSingle(cursor, '=') || nameAt != 0)
            continue;
        if (NameMatches(cursor, name, nameLength))
            nameAt = count;
    }
    return false;
}

CString CXmlDoc::GetAttribute(const char* name) const
{
    if (m_currentPos == 0 || m_currentValid != 1 || name == nullptr)
        return CString();
    XmlTokenCursor cursor;
    cursor.text = m_text.c_str();
    cursor.next = m_entries[m_currentPos].startTagOpen + 1;
    if (!FindAttribute(cursor, name))
        return CString();
    return Unescape(cursor.text, cursor.begin, cursor.end);
}

CString CXmlDoc::ReadText(int entry) const
{
    if (entry == 0)
        return CString();
    const XmlElementSpan& span = m_entries[entry];
    if (span.firstChild != 0 || span.startTagClose == span.endTagOpen + 1)
        return CString();

    const char* text = m_text.c_str();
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
    return Unescape(text, span.startTagClose + 1, span.endTagOpen - 1);
}

CString CXmlDoc::GetElementText() const
{
    return ReadText(m_currentPos);
}

CString CXmlDoc::GetChildText() const
{
    return ReadText(m_childPos);
}

// Decodes the five predefined entities; anything else after "&" stays as is.
CString CXmlDoc::Unescape(const char* text, int first, int last)
{
    static const struct {
        const char* name;
        int length;
        char ch;
    } kEntities[] = {
        {"lt;", 3, '<'}, {"amp;", 4, '&'}, {"gt;", 3, '>'}, {"apos;", 5, '\''}, {"quot;", 5, '"'},
    };

    std::string out;
    if (last >= first)
        out.reserve(static_cast<size_t>(last - first + 1));
    for (int i = first; i <= last; ++i) {
        if (text[i] == '&') {
            bool decoded = false;
            for (const auto& entity : kEntities) {
                if (i + entity.length <= last && std::memcmp(text + i + 1, entity.name, static_cast<size_t>(entity.length)) == 0) {
                    out += entity.ch;
                    i += entity.length;
                    decoded = true;
                    break;
                }
            }
            if (decoded)
                continue;
        }
        out += text[i];
    }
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
