/*
 * Checks a file name, then builds from it both a request name and a path in the cache.
 * CDownloadSession::Download runs the check first, sends the encoded name in the request and keeps
 * the plain one for the path. CachePath checks nothing itself, so a name from outside must pass
 * IsSafeCacheName before.
 */
#include "listings/CacheName.h"

#include <cstring>

namespace {

const char* const kDeviceNames[] = {"CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "COM5",
                                    "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5",
                                    "LPT6", "LPT7", "LPT8", "LPT9", "CONIN$", "CONOUT$"};

bool IsDeviceName(const CString& name)
{
    // Windows takes "nul.xml.gz" and "nul " for the device too.
    int end = 0;
    while (end < name.GetLength() && name[end] != '.')
        ++end;
    CString stem = name.Left(end);
    // "nul .xml" is cut to "nul " at the dot, so the blank must go before the comparison.
    stem.TrimRight();
    for (const char* device : kDeviceNames) {
        if (_stricmp(stem, device) == 0)
            return true;
    }
    return false;
}

}

bool IsSafeCacheName(const CString& name)
{
    if (name.IsEmpty() || name.Find("..") >= 0)
        return false;
    for (int i = 0; i < name.GetLength(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr)
            return false;
    }
    // The empty name was refused above, so this index is valid.
    char last = name[name.GetLength() - 1];
    if (last == '.' || last == ' ')
        return false;
    return !IsDeviceName(name);
}

CString EncodeRequestName(const CString& name)
{
    static const char kHex[] = "0123456789ABCDEF";
    CString encoded;
    for (int i = 0; i < name.GetLength(); ++i) {
        // Unsigned, so byte 0xE5 gives the indexes 14 and 5, hence "%E5"; a negative char would
        // index outside kHex.
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c <= 0x20 || c >= 0x7F || std::strchr("%?#\"<>", c) != nullptr) {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0x0F];
        } else {
            encoded += static_cast<char>(c);
        }
    }
    return encoded;
}

CString CacheFolder(const CString& programFolder)
{
    return programFolder + "data";
}

CString CachePath(const CString& programFolder, const CString& name)
{
    return CacheFolder(programFolder) + "\\" + name;
}
