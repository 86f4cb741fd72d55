// CXmlDoc: a small non-validating XML reader and writer over one text buffer.
//
// The document is kept as a single string; beside it an index records where
// each element's tags stand. Readers walk the index by element name with a
// parent, a current and a child position and copy out attribute values and
// element text on request. No node tree is built. Building edits the text in
// place and moves the positions in the index, so that the index always says
// what a fresh LoadText of the text would find.
//
// Text is 8-bit Windows-1252 and is scanned one byte at a time; double-byte
// code pages are not handled. Only ASCII markup bytes are ever compared, so
// the sign of `char` does not matter.
#pragma once

#include "framework/String.h"

#include <cstdint>
#include <vector>

// One element of the index. Positions are byte offsets into the text; links
// are entry indexes with 0 meaning none. Entry 0 stands for the document.
struct XmlElementSpan {
    int32_t startTagOpen;   // the "<" of the start tag
    int32_t startTagClose;  // the ">" of the start tag
    int32_t endTagOpen;     // the "<" of the end tag; the "/" of "<a/>"
    int32_t endTagClose;    // the ">" of the end tag; startTagClose for "<a/>"
    int32_t reserved;       // always zero
    int32_t parent;
    int32_t firstChild;
    int32_t nextSibling;
};

// Scanner state. begin > end means an empty token; for a quoted string
// begin..end exclude the quotes.
struct XmlTokenCursor {
    int begin;
    int end;
    int next;          // where the next scan starts
    const char* text;  // NUL-terminated text being scanned
    int length;        // where its NUL stands; it holds no other
    bool quoted;
};

class CXmlDoc {
public:
    CXmlDoc();
    virtual ~CXmlDoc();

    // Replaces the text (null means empty) and indexes its first element with
    // its descendants. False when no root was indexed; the text stays loaded.
    bool LoadText(const char* text);
    // The same, taking the text over instead of copying it.
    bool LoadText(CString&& text);

    CString GetText() const;
    bool HasRoot() const;

    // Navigation. Names are compared by the first token of a start tag; null
    // or "" matches any element.
    bool FindNext(const char* name);
    bool FindNextChild(const char* name);
    bool EnterChild();
    bool LeaveToParent();
    void RewindChildren();

    CString GetAttribute(const char* name) const;
    // GetAttribute of each of count names into values, reading the start tag
    // once.
    void GetAttributes(const char* const* names, int count, CString* values) const;
    CString GetElementText() const;
    CString GetChildText() const;
    CString GetParseError() const;

    // Numeric character references ("&#229;", "&#xE5;") in attribute values
    // and element text are decoded into Windows-1252 (best fit, else "?") in
    // the same pass as the five named entities, so "&amp;#229;" reads as
    // "&#229;". A malformed reference stays as it stands. Off by default:
    // the settings file reads as it always has.
    void SetDecodeCharacterReferences(bool decode) { m_decodeReferences = decode; }

    // Building. Every element is written on a line of its own; attributes
    // follow the name in the order they were set, values in double quotes.
    // A null or empty text gives an empty element ("<name/>"). Names must
    // stand as one tag token (no blanks, quotes or markup characters); an
    // element nested deeper than kMaxNesting is refused, since it could not
    // be read back.
    //
    // AddElement appends after the current element, at its level; in a
    // document without a root it creates the root. The new element becomes
    // the current element.
    bool AddElement(const char* name, const char* text = nullptr);
    // AddChild appends inside the current element, after the child position
    // (after the last child when there is none). The new element becomes the
    // child position.
    bool AddChild(const char* name, const char* text = nullptr);
    // Replaces the value of the current element's attribute, or appends the
    // attribute. False, with nothing changed, when the value would not read
    // back through GetAttribute (a start tag of a loaded text whose ">" stands
    // inside quotes, or whose attributes the reader cannot pair up).
    bool SetAttribute(const char* name, const char* value);

    // Markup characters as entities; quotes only for attribute values.
    static CString Escape(const char* text, bool forAttribute);

    // Deeper nesting than this fails the load: the parser recurses once per
    // level and the program runs on a 1 MiB stack.
    static constexpr int kMaxNesting = 1024;

protected:
    // Scanner primitives over a NUL-terminated text; no position ever passes
    // the terminator.
    XmlTokenCursor CursorAt(int next) const;
    static bool SkipSpace(const char* text, int& pos);
    static bool ScanTo(const XmlTokenCursor& cursor, int& pos, char ch);
    static bool NextToken(XmlTokenCursor& cursor);
    static CString TokenText(const XmlTokenCursor& cursor);
    // True when the token names `name`: its bytes are the first bytes of the
    // name, and the name ends there or goes on with " ", "=", "/" or "[".
    static bool NameMatches(const XmlTokenCursor& token, const char* name, int nameLength);
    static bool NameMatches(const XmlTokenCursor& token, const char* name);

    // Builds the index of m_text (LoadText).
    bool Index();
    int AllocEntry();
    void GrowEntries();
    int ReleaseEntry();
    int FailParse(const char* format, const char* argument = nullptr);
    int FailParseNamed(const char* format, int nameBegin, int nameEnd);

    int ParseElement(int parentIndex, int depth);
    int ReadEndTag(int entry, int nameBegin, int nameEnd);
    bool SkipMarkup(XmlTokenCursor& cursor) const;

    int FindNamedElement(int parent, int after, const char* name) const;
    // The cursor's `next` must stand on the character after a start tag's "<".
    // On success begin..end hold the attribute's quoted value.
    bool FindAttribute(XmlTokenCursor& cursor, const char* name) const;
    // The same for up to 8 names at once: bit i of the result is set when
    // names[i] was found, its value then in values[i]. Bit i of *plain, when
    // asked for, tells that value i holds no "&".
    int FindAttributes(XmlTokenCursor& cursor, const char* const* names, int count, XmlTokenCursor* values,
                       unsigned* plain = nullptr) const;
    CString ReadText(int entry) const;
    static CString Unescape(const char* text, int first, int last, bool decodeReferences);
    // The reference "&#...;" at `at`, its ";" at or before `last`: its
    // character and its length in bytes, or false when it is malformed.
    static bool ReadCharacterReference(const char* text, int at, int last, uint32_t& codePoint, int& length);

    // Building steps. ReplaceText clamps its range to the text and returns
    // the change in length. ShiftAfter moves every position that lies after
    // an edit inside or after the start tag of `entry`, whose own positions
    // the caller has corrected. PlaceNew gives where a new element under
    // `parent` goes and which sibling it follows.
    int ReplaceText(int at, int count, const char* insertion);
    void ShiftAfter(int entry, int delta);
    int PlaceNew(int parent, int after, int& predecessor) const;
    // Writes a new element under `parent` after `after`; its entry or 0.
    int InsertElement(int parent, int after, const char* name, const char* text);
    bool IsEmptyElement(int entry) const;
    bool StartTagEndsInQuotes(int entry) const;
    int Depth(int entry) const;
    void ShiftSubtree(int entry, int delta);
    static bool IsTagName(const char* name);

    CString m_text;
    CString m_parseError;
    std::vector<XmlElementSpan> m_entries;
    // Beside each entry, a digest of its element's name and whether its
    // text is plain (see NameKey).
    std::vector<uint32_t> m_nameKeys;
    int m_parentPos;
    int m_currentPos;
    int m_childPos;
    int m_freeIndex;
    int m_currentValid;
    bool m_decodeReferences = false;
};

// The steps of a walk, which readers take many of, inline.

inline bool CXmlDoc::FindNextChild(const char* name)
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

inline bool CXmlDoc::EnterChild()
{
    if (m_currentPos == 0 || m_currentValid != 1)
        return false;
    m_parentPos = m_currentPos;
    m_currentPos = m_childPos;
    m_childPos = 0;
    m_currentValid = m_currentPos != 0 ? 1 : 0;
    return true;
}

inline bool CXmlDoc::LeaveToParent()
{
    if (m_parentPos == 0)
        return false;
    m_childPos = m_currentPos;
    m_currentPos = m_parentPos;
    m_parentPos = m_entries[m_currentPos].parent;
    m_currentValid = 1;
    return true;
}

inline void CXmlDoc::RewindChildren()
{
    m_childPos = 0;
    m_currentValid = m_currentPos != 0 ? 1 : 0;
}

inline CString CXmlDoc::GetElementText() const
{
    return ReadText(m_currentPos);
}

inline CString CXmlDoc::GetChildText() const
{
    return ReadText(m_childPos);
}
