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

// The channel list's name in the cache and on the server.
bool IsChannelListName(const CString& fileName);

// Whether a fetched file is one the cache may take: it unpacks whole (or is
// plain text), parses, its root is "tv", and a channel list holds at least
// one channel (a schedule file without programmes is a valid empty day). An
// HTML error page, a cut body or some other document is none.
bool IsGoodListingsFile(const char* data, size_t length, bool channelList);
