#include "listings/ListingsXml.h"

#include "xml/TextEncoding.h"

bool LoadListingsXml(CXmlDoc& doc, const CString& text)
{
    doc.SetDecodeCharacterReferences(true);
    return doc.LoadText(DocumentToWindows1252(text));
}
