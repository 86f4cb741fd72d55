/*
 * Moves a FILETIME to the 1970 epoch in whole seconds: 15000000 steps past 1970 give 1.
 */
#include "framework/FileTime.h"

bool FileTimeToSeconds(const FILETIME& time, long long& seconds)
{
    ULARGE_INTEGER t;
    t.LowPart = time.dwLowDateTime;
    t.HighPart = time.dwHighDateTime;
    const unsigned long long from1601To1970 = 116444736000000000ULL;
    // Tested first, as the unsigned subtraction would wrap.
    if (t.QuadPart < from1601To1970)
        return false;
    seconds = static_cast<long long>((t.QuadPart - from1601To1970) / 10000000ULL);
    return true;
}
