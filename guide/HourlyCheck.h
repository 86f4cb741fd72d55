// When the hourly check for changed schedule files runs. Each installation
// checks at a minute of the hour of its own, drawn once, so that the
// machines of all users do not ask the server at the same moment. Portable:
// the simulation in bench/ uses it natively.
#pragma once

// The minute of the hour an installation checks at, from a random number.
inline int HourlyCheckMinute(unsigned random)
{
    return static_cast<int>(random % 60u);
}

// The first time after `after` (seconds since 1970) at which the clock shows
// `minute` minutes past the hour. Counted on the seconds since 1970, so the
// minute comes once every hour whatever daylight saving time does.
inline long long NextHourlyCheck(long long after, int minute)
{
    const long long offset = static_cast<long long>(minute) * 60;
    long long since = after - offset;
    long long hours = since / 3600;
    if (since % 3600 < 0)
        --hours;
    return (hours + 1) * 3600 + offset;
}
