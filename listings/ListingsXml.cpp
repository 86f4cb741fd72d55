#include "listings/ListingsXml.h"

#include <new>
#include <string>

#include "listings/GzipReader.h"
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
        if (static_cast<long long>(text.size()) < static_cast<long long>(length) / 2 - 20)
            return false;
        CXmlDoc doc;
        if (!LoadListingsXml(doc, CString(std::move(text))) || !doc.FindNext("tv"))
            return false;
        return !channelList || doc.FindNextChild("channel");
    } catch (const std::bad_alloc&) {
        return false;
    }
}
