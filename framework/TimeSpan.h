// CTimeSpan: a length of time in whole seconds.
#pragma once

#include <ctime>

// Holds one signed count of seconds, so a span can be negative, and works out larger units from it
// when asked.
class CTimeSpan {
public:
    CTimeSpan() = default;
    explicit CTimeSpan(time_t seconds) : span_(seconds) {}
    CTimeSpan(long days, int hours, int minutes, int seconds)
        : span_(((static_cast<time_t>(days) * 24 + hours) * 60 + minutes) * 60 + seconds) {}

    time_t GetTotalSeconds() const { return span_; }
    long GetTotalMinutes() const { return static_cast<long>(span_ / 60); }
    // Division drops the rest towards zero: 90000 seconds give 1 day, and -90000 give -1.
    long GetDays() const { return static_cast<long>(span_ / (24 * 3600)); }

    friend bool operator==(CTimeSpan a, CTimeSpan b) { return a.span_ == b.span_; }
    friend bool operator<(CTimeSpan a, CTimeSpan b) { return a.span_ < b.span_; }

private:
    time_t span_ = 0;
};
