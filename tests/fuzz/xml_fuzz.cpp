// libFuzzer target for the XML reader: load any bytes, then walk every
// element with the public navigation, reading text and every attribute name
// that appears in its start tag. Traps when the index disagrees with the walk.
// The same bytes then go the way of a listings file: converted to
// Windows-1252 (never growing) and read with character references decoded
// (never longer than the text read without).
//
//   clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//       tests/fuzz/xml_fuzz.cpp xml/XmlDoc.cpp xml/TextEncoding.cpp xml/BestFit1252.cpp \
//       listings/ListingsXml.cpp framework/String.cpp -o xml_fuzz

#include "listings/ListingsXml.h"
#include "xml/TextEncoding.h"
#include "xml/XmlDoc.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class FuzzDoc : public CXmlDoc {
public:
    int Allocated() const { return m_freeIndex - 1; }
    bool DecodesReferences() const { return m_decodeReferences; }

    // Start tag of the current element, up to its ">".
    std::string CurrentStartTag() const
    {
        if (m_currentPos == 0)
            return std::string();
        const XmlElementSpan& e = m_entries[static_cast<size_t>(m_currentPos)];
        if (e.startTagOpen < 0 || e.startTagClose >= m_text.GetLength() || e.startTagOpen >= e.startTagClose)
            __builtin_trap();
        return m_text.str().substr(static_cast<size_t>(e.startTagOpen),
                                   static_cast<size_t>(e.startTagClose - e.startTagOpen + 1));
    }
};

// Texts read with references decoded are never longer than without.
void ReadElementText(FuzzDoc& doc)
{
    const CString decoded = doc.GetElementText();
    if (!doc.DecodesReferences())
        return;
    doc.SetDecodeCharacterReferences(false);
    const CString raw = doc.GetElementText();
    doc.SetDecodeCharacterReferences(true);
    if (decoded.GetLength() > raw.GetLength())
        __builtin_trap();
}

void ReadAttributes(FuzzDoc& doc)
{
    const std::string tag = doc.CurrentStartTag();
    size_t pos = 1;
    while (pos < tag.size()) {
        const size_t begin = tag.find_first_not_of(" \t\r\n<>=/\\?!\"'", pos);
        if (begin == std::string::npos)
            break;
        const size_t end = tag.find_first_of(" \t\r\n<>=/\\?!\"'", begin);
        const std::string name = tag.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        const CString value = doc.GetAttribute(name.c_str());
        if (doc.DecodesReferences()) {
            doc.SetDecodeCharacterReferences(false);
            if (value.GetLength() > doc.GetAttribute(name.c_str()).GetLength())
                __builtin_trap();
            doc.SetDecodeCharacterReferences(true);
        }
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
}

int Walk(FuzzDoc& doc)
{
    int count = 0;
    while (doc.FindNextChild(nullptr)) {
        ++count;
        doc.GetChildText();
        if (!doc.EnterChild())
            __builtin_trap();
        ReadAttributes(doc);
        ReadElementText(doc);
        count += Walk(doc);
        if (!doc.LeaveToParent())
            __builtin_trap();
    }
    return count;
}

// Loads and walks the text; traps on any disagreement.
void Check(const std::string& text, bool listings)
{
    FuzzDoc doc;
    const bool loaded = listings ? LoadListingsXml(doc, CString(text)) : doc.LoadText(text.c_str());
    if (!loaded) {
        if (doc.HasRoot() || doc.FindNext(nullptr) || doc.FindNextChild(nullptr))
            __builtin_trap();
        return;
    }
    if (!doc.FindNext(nullptr))
        __builtin_trap();
    ReadAttributes(doc);
    ReadElementText(doc);
    const int visited = 1 + Walk(doc);
    if (visited != doc.Allocated())
        __builtin_trap();

    // A second load into the same object reuses its index.
    if (!doc.LoadText(doc.GetText()))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Check(text, false);

    const CString converted = DocumentToWindows1252(CString(text));
    if (converted.GetLength() > static_cast<int>(text.size()))
        __builtin_trap();
    if (!IsUtf8Document(text.data(), text.size()) && converted.str() != text)
        __builtin_trap();
    Check(text, true);
    return 0;
}
