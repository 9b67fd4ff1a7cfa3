/*
 * Turns a separately stored date and time of day, read as local time, into seconds since 1970 in
 * "%f" text, falling back to zero.
 */
#include "storage/LegacyTime.h"

#include <cstdio>
#include <ctime>

std::string LegacyTime::secondsTextFromDate(const std::string& date, const std::string& time) {
    const std::string text = date + " " + time;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0, consumed = 0;
    double seconds = 0;
    const int fields = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d%n", &year, &month, &day, &hour,
                                   &minute, &second, &millis, &consumed);
    // consumed must reach the end, so trailing text rejects it: "2015-03-04 05:06:07.089" gives 7
    // fields and consumes all 23 characters.
    const bool whole = fields == 7 && static_cast<std::size_t>(consumed) == text.size();
    if (whole && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59 && second <= 60) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = second;
        // -1 lets mktime decide from the local zone whether summer time applied.
        tm.tm_isdst = -1;
        const std::time_t t = std::mktime(&tm);
        // A date mktime cannot represent leaves seconds at 0.
        if (t != static_cast<std::time_t>(-1)) seconds = static_cast<double>(t) + millis / 1000.0;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", seconds);
    return buffer;
}
