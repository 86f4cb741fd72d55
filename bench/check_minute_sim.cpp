// How the hourly checks of many installations spread over the hour, from the
// program's own scheduling code (guide/HourlyCheck.h): each installation
// draws its minute once, starts at a random moment of the day, ticks once a
// second from then on, and checks at its first tick at or after the next
// check time, as the main window's timer does. Counted over one hour a day
// after the starts; the old rule (every installation at the full hour) is
// shown beside. Native:
//   g++ -std=c++17 -O2 -I. bench/check_minute_sim.cpp -o /tmp/sim && /tmp/sim [installations]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "guide/HourlyCheck.h"

namespace {

// The requests of each minute of the hour that starts at `from`.
std::vector<long long> Spread(long installations, bool ownMinute, long long from)
{
    std::mt19937 random(20270102);
    std::uniform_int_distribution<long long> startOf(0, 86399);
    std::uniform_real_distribution<double> phaseOf(0, 1);
    std::vector<long long> perMinute(60, 0);
    for (long i = 0; i < installations; ++i) {
        const int minute = ownMinute ? HourlyCheckMinute(static_cast<unsigned>(random())) : 0;
        // Started some time in the day before; ticks at start + phase + k.
        const double start = static_cast<double>(from - 86400 + startOf(random)) + phaseOf(random);
        double tick = start;
        long long next = NextHourlyCheck(static_cast<long long>(std::floor(start)), minute);
        for (;;) {
            tick = start + std::ceil(static_cast<double>(next) - start);
            if (tick >= static_cast<double>(from))
                break;
            next = NextHourlyCheck(static_cast<long long>(std::floor(tick)), minute);
        }
        if (tick < static_cast<double>(from + 3600))
            ++perMinute[static_cast<size_t>((static_cast<long long>(tick) - from) / 60)];
    }
    return perMinute;
}

void Report(const char* name, const std::vector<long long>& perMinute)
{
    long long total = 0, busiest = 0;
    size_t at = 0;
    for (size_t m = 0; m < perMinute.size(); ++m) {
        total += perMinute[m];
        if (perMinute[m] > busiest) {
            busiest = perMinute[m];
            at = m;
        }
    }
    const long long quietest = *std::min_element(perMinute.begin(), perMinute.end());
    std::printf("%s: %lld checks in the hour, busiest minute %zu with %lld (%.2f %%), quietest %lld\n", name, total, at,
                busiest, total ? 100.0 * busiest / total : 0.0, quietest);
    std::printf("RESULT %s_busiest_percent=%.2f\n", name, total ? 100.0 * busiest / total : 0.0);
}

}  // namespace

int main(int argc, char** argv)
{
    const long installations = argc > 1 ? std::atol(argv[1]) : 1000000;
    // An hour of 2 January 2027, 10:00 UTC.
    const long long from = 1798884000;
    Report("own_minute", Spread(installations, true, from));
    Report("full_hour", Spread(installations, false, from));
    return 0;
}
