#include "framework/Time.h"

#include <cstring>
#include <string>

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
    if (!local || !pattern || !*pattern)
        return CString();
    // strftime gives 0 both for a result that does not fit and for one that
    // cannot be made (an unknown code): grow the buffer up to a bound no
    // pattern of this length can reach, then give up with "". Patterns come
    // from the settings file too: past a megabyte no text is of use, and the
    // bound must neither overflow nor ask for more memory than there is.
    const size_t kLargestResult = 1 << 20;
    const size_t length = std::strlen(pattern);
    const size_t bound = length < kLargestResult / 128 ? 256 + length * 128 : kLargestResult;
    std::string buffer;
    for (size_t size = 256; size <= 2 * bound; size *= 2) {
        buffer.resize(size);
        const size_t n = strftime(&buffer[0], size, pattern, local);
        if (n > 0) {
            buffer.resize(n);
            return CString(std::move(buffer));
        }
    }
    return CString();
}
