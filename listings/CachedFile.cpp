#include "listings/CachedFile.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "framework/File.h"
#include "framework/MessageBox.h"
#include "listings/DownloadSession.h"
#include "listings/GzipReader.h"

namespace {

// Reads until count bytes are in or the file ends; the bytes read.
unsigned ReadUpTo(CFile& file, unsigned char* buffer, unsigned count)
{
    unsigned n = 0;
    while (n < count) {
        const unsigned got = file.Read(buffer + n, count - n);
        if (got == 0)
            break;
        n += got;
    }
    return n;
}

// The text of the n bytes in buffer; false when it cannot be had whole (too
// long, or no memory for it), so that no cut text is ever parsed.
bool Unpack(const unsigned char* buffer, unsigned n, CString& text)
{
    std::string decoded;
    CGzipReader reader(buffer, static_cast<int>(n));
    reader.Decode(decoded);
    if (reader.failed)
        return false;
    // The text ends at the first NUL of the output.
    if (const char* nul = FindByteIn(decoded.data(), decoded.size(), '\0'))
        decoded.resize(static_cast<size_t>(nul - decoded.data()));
    text = CString(std::move(decoded));
    return true;
}

}

CachedFileRead ReadCachedFileQuietly(const char* path, CString& text, CFileException* openError)
{
    text.Empty();
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::typeBinary, openError))
        return CachedFileRead::notOpened;

    bool usable = false;
    unsigned n = 0;
    try {
        // A schedule file is a few tens of KB: it is read whole into a first
        // buffer without asking for its size, which under Wine would cost a
        // request to the server of its own. Not zeroed: only the bytes read
        // are looked at.
        const unsigned firstPart = 64 << 10;
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[firstPart + 2]);
        n = ReadUpTo(file, buffer.get(), firstPart);
        bool fits = true;
        if (n == firstPart) {
            // No download stores a body larger than this: a larger file is
            // no listings file, and is rejected whole rather than read in part.
            const unsigned long long size = file.GetLength();
            fits = size <= static_cast<unsigned long long>(CDownloadSession::maxBody);
            if (fits && size > n) {
                std::unique_ptr<unsigned char[]> whole(new unsigned char[static_cast<size_t>(size) + 2]);
                std::memcpy(whole.get(), buffer.get(), n);
                buffer = std::move(whole);
                n += ReadUpTo(file, buffer.get() + n, static_cast<unsigned>(size) - n);
            }
        }
        if (fits) {
            buffer[n] = 0;
            usable = Unpack(buffer.get(), n, text);
        }
    } catch (const std::bad_alloc&) {
        // A file too big for this process is rejected like any implausible one.
        usable = false;
    }
    file.Close();

    if (!usable || text.GetLength() < static_cast<int>(n) / 2 - 20) {
        text.Empty();
        return CachedFileRead::rejected;
    }
    return CachedFileRead::ok;
}

CachedFileRead ReadCachedFile(const char* path, CString& text, CFileException* openError,
                              const std::function<void()>& beforeMessage)
{
    const CachedFileRead read = ReadCachedFileQuietly(path, text, openError);
    if (read == CachedFileRead::rejected) {
        if (beforeMessage)
            beforeMessage();
        AppMessageBox(nullptr, "Error converting file to string", "error", MB_OK);
    }
    return read;
}
