#include "standin/ServiceClock.h"

#include <cstdio>
#include <ctime>

namespace standin {

long long serviceSecondsNow() { return static_cast<long long>(std::time(nullptr)); }

std::string httpDate(long long secondsSince1970) {
    // Spelled out rather than through strftime, whose names follow the locale.
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t seconds = static_cast<std::time_t>(secondsSince1970);
    std::tm parts{};
    // Returns an empty string for a time gmtime_r cannot convert. An input of 0 gives "Thu, 01 Jan
    // 1970 00:00:00 GMT".
    if (gmtime_r(&seconds, &parts) == nullptr) return {};
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[parts.tm_wday], parts.tm_mday,
                  kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

}  // namespace standin
