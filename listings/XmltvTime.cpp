#include "listings/XmltvTime.h"

#include <cstdlib>
#include <limits>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The offset in minutes east of UTC that follows the digits of the time:
// "+hhmm" or "-hhmm", blanks allowed before it. False when there is none or
// it is not of that form.
bool ReadZoneOffset(const char* text, int& minutes)
{
    const char* p = text;
    while (IsDigit(*p))
        ++p;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p != '+' && *p != '-')
        return false;
    const int sign = *p == '-' ? -1 : 1;
    ++p;
    for (int i = 0; i < 4; ++i)
        if (!IsDigit(p[i]))
            return false;
    if (p[4] != '\0' && p[4] != ' ' && p[4] != '\t')
        return false;
    const int hours = (p[0] - '0') * 10 + (p[1] - '0');
    const int mins = (p[2] - '0') * 10 + (p[3] - '0');
    if (hours > 23 || mins > 59)
        return false;
    minutes = sign * (hours * 60 + mins);
    return true;
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar;
// months and days outside their ranges carry over as in mktime.
long long DaysFromCivil(long long year, long long month, long long day)
{
    // The dates listings hold, in int arithmetic: a 64-bit division is a
    // library call on 32-bit x86, and this runs twice for every programme.
    if (year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 0 && day <= 99) {
        const int m = static_cast<int>(month);
        const int y = static_cast<int>(year) - (m <= 2 ? 1 : 0);
        const int era = y / 400;
        const int yearOfEra = y - era * 400;
        const int dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + static_cast<int>(day) - 1;
        const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
        return era * 146097LL + dayOfEra - 719468;
    }
    year += (month - 1 >= 0 ? (month - 1) / 12 : -((12 - month) / 12));
    month = ((month - 1) % 12 + 12) % 12 + 1;
    // Years counted from March, so that the leap day ends the year.
    if (month <= 2)
        --year;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// atoi of text.Mid(first, count). A piece of digits only, the usual case,
// is read in place: cutting it out and the runtime's atoi for each of the
// five pieces of thousands of times is a good part of reading a schedule.
int Piece(const CString& text, int first, int count)
{
    if (first + count <= text.GetLength()) {
        int value = 0;
        int i = 0;
        for (; i < count && IsDigit(text[first + i]); ++i)
            value = value * 10 + (text[first + i] - '0');
        if (i == count)
            return value;
    }
    return std::atoi(text.Mid(first, count));
}

}  // namespace

CTime ParseXmltvTime(const CString& text)
{
    // Each piece like atoi: missing or non-numeric counts as 0.
    auto piece = [&text](int first, int count) { return Piece(text, first, count); };
    const int year = piece(0, 4), month = piece(4, 2), day = piece(6, 2), hour = piece(8, 2), minute = piece(10, 2);

    int offset;
    if (!ReadZoneOffset(text, offset))
        return CTime(year, month, day, hour, minute, 0, -1);

    const long long seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600LL + minute * 60LL - offset * 60LL;
    // Beyond what the platform's time counts: failed, as mktime reports it.
    if (seconds < static_cast<long long>(std::numeric_limits<time_t>::min()) ||
        seconds > static_cast<long long>(std::numeric_limits<time_t>::max()))
        return CTime(static_cast<time_t>(-1));
    return CTime(static_cast<time_t>(seconds));
}
