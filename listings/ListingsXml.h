// Handing the text of a listings file (a schedule or the channel list) to the
// XML reader as XMLTV means it: a UTF-8 document is converted to the
// program's Windows-1252 first, and numeric character references in its
// texts are decoded. Portable: it needs only the XML reader.
#pragma once

#include "framework/String.h"
#include "xml/XmlDoc.h"

// LoadText of the converted text, with character references switched on.
bool LoadListingsXml(CXmlDoc& doc, const CString& text);
// The same, taking the text over: a text that needs no conversion is not copied.
bool LoadListingsXml(CXmlDoc& doc, CString&& text);
