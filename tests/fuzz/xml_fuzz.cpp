// libFuzzer target for the XML reader: load any bytes, then walk every
// element with the public navigation, reading text and every attribute name
// that appears in its start tag. Traps when the index disagrees with the walk.
//
//   clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//       tests/fuzz/xml_fuzz.cpp xml/XmlDoc.cpp framework/String.cpp -o xml_fuzz

#include "xml/XmlDoc.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class FuzzDoc : public CXmlDoc {
public:
    int Allocated() const { return m_freeIndex - 1; }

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
        doc.GetAttribute(name.c_str());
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
        doc.GetElementText();
        count += Walk(doc);
        if (!doc.LeaveToParent())
            __builtin_trap();
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    FuzzDoc doc;
    if (!doc.LoadText(text.c_str())) {
        if (doc.HasRoot() || doc.FindNext(nullptr) || doc.FindNextChild(nullptr))
            __builtin_trap();
        return 0;
    }
    if (!doc.FindNext(nullptr))
        __builtin_trap();
    ReadAttributes(doc);
    doc.GetElementText();
    const int visited = 1 + Walk(doc);
    if (visited != doc.Allocated())
        __builtin_trap();

    // A second load into the same object reuses its index.
    if (!doc.LoadText(text.c_str()))
        __builtin_trap();
    return 0;
}
