#include "listings/ListingsXml.h"

#include <new>

#include "xml/TextEncoding.h"

namespace {

// A server can send a small file that unpacks to a text of millions of empty
// elements, whose index does not fit in this process: such a text is refused
// like a damaged one rather than ending the program. Callers drop the
// document on false.
template <typename Load>
bool RefusingWhatDoesNotFit(Load load)
{
    try {
        return load();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

bool LoadListingsXml(CXmlDoc& doc, const CString& text)
{
    doc.SetDecodeCharacterReferences(true);
    return RefusingWhatDoesNotFit([&] { return doc.LoadText(DocumentToWindows1252(text)); });
}

bool LoadListingsXml(CXmlDoc& doc, CString&& text)
{
    doc.SetDecodeCharacterReferences(true);
    return RefusingWhatDoesNotFit([&] {
        if (IsUtf8Document(text.c_str(), static_cast<size_t>(text.GetLength())))
            return doc.LoadText(DocumentToWindows1252(text));
        return doc.LoadText(std::move(text));
    });
}
