#include "listings/ListingsXml.h"

#include "xml/TextEncoding.h"

bool LoadListingsXml(CXmlDoc& doc, const CString& text)
{
    doc.SetDecodeCharacterReferences(true);
    return doc.LoadText(DocumentToWindows1252(text));
}

bool LoadListingsXml(CXmlDoc& doc, CString&& text)
{
    doc.SetDecodeCharacterReferences(true);
    if (IsUtf8Document(text.c_str(), static_cast<size_t>(text.GetLength())))
        return doc.LoadText(DocumentToWindows1252(text));
    return doc.LoadText(std::move(text));
}
