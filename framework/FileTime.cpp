#include "framework/FileTime.h"

static const unsigned long long kFrom1601To1970 = 116444736000000000ULL;

bool FileTimeToSeconds(const FILETIME& time, long long& seconds)
{
    ULARGE_INTEGER t;
    t.LowPart = time.dwLowDateTime;
    t.HighPart = time.dwHighDateTime;
    if (t.QuadPart < kFrom1601To1970)
        return false;
    seconds = static_cast<long long>((t.QuadPart - kFrom1601To1970) / 10000000ULL);
    return true;
}

FILETIME SecondsToFileTime(long long seconds)
{
    ULARGE_INTEGER t;
    t.QuadPart = static_cast<unsigned long long>(seconds) * 10000000ULL + kFrom1601To1970;
    return FILETIME{t.LowPart, t.HighPart};
}
