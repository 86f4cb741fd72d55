// CXmlDoc: a small non-validating XML reader over one text buffer.
//
// The document is kept as a single string; beside it an index records where
// each element's tags stand. Readers walk the index by element name with a
// parent, a current and a child position and copy out attribute values and
// element text on request. No node tree is built.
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
    bool quoted;
};

class CXmlDoc {
public:
    CXmlDoc();
    virtual ~CXmlDoc();

    // Replaces the text (null means empty) and indexes its first element with
    // its descendants. False when no root was indexed; the text stays loaded.
    bool LoadText(const char* text);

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
    CString GetElementText() const;
    CString GetChildText() const;
    CString GetParseError() const;

    // Deeper nesting than this fails the load: the parser recurses once per
    // level and the program runs on a 1 MiB stack.
    static constexpr int kMaxNesting = 1024;

protected:
    // Scanner primitives over a NUL-terminated text; no position ever passes
    // the terminator.
    static bool SkipSpace(const char* text, int& pos);
    static bool ScanTo(const char* text, int& pos, char ch);
    static bool NextToken(XmlTokenCursor& cursor);
    static CString TokenText(const XmlTokenCursor& cursor);
    // True when the token names `name`: its bytes are the first bytes of the
    // name, and the name ends there or goes on with " ", "=", "/" or "[".
    static bool NameMatches(const XmlTokenCursor& token, const char* name, int nameLength);
    static bool NameMatches(const XmlTokenCursor& token, const char* name);

    int AllocEntry();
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
    CString ReadText(int entry) const;
    static CString Unescape(const char* text, int first, int last);

    CString m_text;
    CString m_parseError;
    std::vector<XmlElementSpan> m_entries;
    int m_parentPos;
    int m_currentPos;
    int m_childPos;
    int m_freeIndex;
    int m_currentValid;
};
