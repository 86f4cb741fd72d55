/*
 * Judges a body in memory by unpacking it if gzipped, cutting it at the first NUL, parsing it and
 * looking for the expected elements. The first step that fails refuses it, and so does running out
 * of memory.
 */
#include "listings/ListingsFileCheck.h"

#include <new>
#include <string>

#include "listings/GzipReader.h"
#include "listings/ListingsXml.h"
#include "xml/XmlDoc.h"

bool IsChannelListName(const CString& fileName)
{
    return fileName == "channels.xml.gz";
}

bool IsGoodListingsFile(const char* data, size_t length, bool channelList)
{
    if (length > static_cast<size_t>(CGzipReader::maxText))
        return false;
    try {
        std::string text;
        // The length test comes first so that a body of 0 or 1 bytes is not read past its end.
        const bool gzip = length >= 2 && static_cast<unsigned char>(data[0]) == 0x1F
            && static_cast<unsigned char>(data[1]) == 0x8B;
        if (gzip) {
            CGzipReader reader(reinterpret_cast<const unsigned char*>(data), static_cast<int>(length));
            reader.Decode();
            if (!reader.whole || reader.failed)
                return false;
            text.assign(reader.data, static_cast<size_t>(reader.length));
        } else {
            text.assign(data, length);
        }
        // Read back from the cache, the text ends at its first NUL, and a
        // text of less than half the file's size is taken for a damaged one.
        if (const char* nul = FindByteIn(text.data(), text.size(), '\0'))
            text.resize(static_cast<size_t>(nul - text.data()));
        // Signed, because the bound goes negative for small files: 1000 bytes need at least 480 of
        // text, 10 bytes give -15 and pass.
        if (static_cast<long long>(text.size()) < static_cast<long long>(length) / 2 - 20)
            return false;
        CXmlDoc doc;
        if (!LoadListingsXml(doc, CString(std::move(text))) || !doc.FindNext("tv"))
            return false;
        // Searches from the "tv" element found just above, so the order matters.
        return !channelList || doc.FindNextChild("channel");
    } catch (const std::bad_alloc&) {
        return false;
    }
}
