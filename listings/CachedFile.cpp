#include "listings/CachedFile.h"

#include <climits>
#include <vector>

#include "framework/File.h"
#include "framework/MessageBox.h"
#include "listings/GzipReader.h"

CachedFileRead ReadCachedFile(const char* path, CString& text, CFileException* openError)
{
    text.Empty();
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::typeBinary, openError))
        return CachedFileRead::notOpened;

    // Listings files are small; anything beyond what an int counts is not one.
    unsigned long long size = file.GetLength();
    if (size > static_cast<unsigned long long>(INT_MAX / 2))
        size = INT_MAX / 2;
    std::vector<unsigned char> buffer(static_cast<size_t>(size) + 2, 0);
    unsigned n = 0;
    while (n < size) {
        unsigned got = file.Read(buffer.data() + n, static_cast<unsigned>(size) - n);
        if (got == 0)
            break;
        n += got;
    }
    buffer[n] = 0;
    file.Close();

    {
        CGzipReader reader(buffer.data(), static_cast<int>(n));
        reader.Decode();
        // The text ends at the first NUL of the output.
        text = CString(reader.data);
    }

    if (text.GetLength() < static_cast<int>(n) / 2 - 20) {
        text.Empty();
        AppMessageBox(nullptr, "Error converting file to string", "error", MB_OK);
        return CachedFileRead::rejected;
    }
    return CachedFileRead::ok;
}
