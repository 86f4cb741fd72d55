// CTime: an instant in whole seconds since 1970 (UTC), shown in local time
// through the C runtime, so Format follows the locale set with setlocale.
#pragma once

#include <ctime>

#include "framework/String.h"
#include "framework/TimeSpan.h"

class CTime {
public:
    CTime() = default;
    explicit CTime(time_t t) : time_(t) {}
    // Local wall-clock time; dst -1 lets the C runtime decide daylight saving.
    CTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);

    static CTime GetCurrentTime();

    time_t GetTime() const { return time_; }
    int GetYear() const { return Local().tm_year + 1900; }
    int GetMonth() const { return Local().tm_mon + 1; }
    int GetDay() const { return Local().tm_mday; }
    int GetHour() const { return Local().tm_hour; }
    int GetMinute() const { return Local().tm_min; }
    int GetSecond() const { return Local().tm_sec; }
    int GetDayOfWeek() const { return Local().tm_wday + 1; }

    // strftime of the local time, however long; "" when the time or the
    // pattern cannot be shown.
    CString Format(const char* pattern) const;

    CTime operator+(CTimeSpan span) const { return CTime(time_ + span.GetTotalSeconds()); }
    CTime operator-(CTimeSpan span) const { return CTime(time_ - span.GetTotalSeconds()); }
    CTimeSpan operator-(CTime other) const { return CTimeSpan(time_ - other.time_); }

    friend bool operator==(CTime a, CTime b) { return a.time_ == b.time_; }
    friend bool operator!=(CTime a, CTime b) { return a.time_ != b.time_; }
    friend bool operator<(CTime a, CTime b) { return a.time_ < b.time_; }
    friend bool operator<=(CTime a, CTime b) { return a.time_ <= b.time_; }
    friend bool operator>(CTime a, CTime b) { return a.time_ > b.time_; }
    friend bool operator>=(CTime a, CTime b) { return a.time_ >= b.time_; }

private:
    struct tm Local() const;
    time_t time_ = 0;
};
