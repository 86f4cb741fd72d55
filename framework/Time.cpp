#include "framework/Time.h"

#include <cstring>

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int dst)
{
    struct tm t;
    std::memset(&t, 0, sizeof t);
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = dst;
    time_ = mktime(&t);
}

CTime CTime::GetCurrentTime()
{
    return CTime(time(nullptr));
}

struct tm CTime::Local() const
{
    struct tm t;
    std::memset(&t, 0, sizeof t);
    time_t copy = time_;
    if (const struct tm* local = localtime(&copy))
        t = *local;
    return t;
}

CString CTime::Format(const char* pattern) const
{
    time_t copy = time_;
    const struct tm* local = localtime(&copy);
    if (!local || !pattern)
        return CString();
    char buffer[256];
    size_t n = strftime(buffer, sizeof buffer, pattern, local);
    return CString(buffer, static_cast<int>(n));
}
