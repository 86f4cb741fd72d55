// FILETIME, the system's 100-nanosecond steps since 1601 (UTC), as the
// seconds since 1970 that CTime counts.
#pragma once

#include "framework/Win.h"

// FALSE for a time before 1970, which no CTime holds.
bool FileTimeToSeconds(const FILETIME& time, long long& seconds);
// The FILETIME of seconds since 1970 (not negative).
FILETIME SecondsToFileTime(long long seconds);
