/*
 * Turns timestamps in seconds since 1970 into local date texts. It uses a small pattern formatter
 * of its own over localtime_r. Patterns come from the localization table, with fallbacks when a
 * key gives an empty text. Relative ages such as minutes, hours or days ago are filled into
 * translated texts by formatCount, which accepts exactly one "%d". Every entry point checks its
 * input first: a timestamp outside years 1 to 9999, not finite, or unreadable gives an empty text
 * or false, never a date.
 */
#include "common/TimeUtils.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>

#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"

namespace {

const char* const kKeyMonthDay = "label_mm_dd";
const char* const kKeyFullDate = "label_yyyy_mm_dd";
const char* const kKeyMinuteAgo = "label_minute_ago";
const char* const kKeyHourAgo = "label_hour_ago";
const char* const kKeyDayAgo = "label_day_ago";
const char* const kPatternTimeOfDay = "HH:mm";

// Used when a table has no pattern for a date key, so a list never shows an
// empty date.
const char* const kFallbackMonthDay = "MM-dd";
const char* const kFallbackFullDate = "yyyy-MM-dd";

// Dates from year 1 to 9999 only: beyond them a four-digit year pattern has
// no meaning and the platform's calendar conversion may fail.
constexpr double kEarliest = -62135596800.0;  // 0001-01-01 UTC
constexpr double kLatest = 253402300799.0;    // 9999-12-31 23:59:59 UTC

std::optional<std::tm> localDate(double timestamp) {
    if (!std::isfinite(timestamp) || timestamp < kEarliest || timestamp > kLatest) {
        return std::nullopt;
    }
    // Floored, so a fraction belongs to the second it falls in: −0.5 becomes −1, not 0.
    const auto seconds = static_cast<std::time_t>(std::floor(timestamp));
    std::tm parts{};
    if (localtime_r(&seconds, &parts) == nullptr) return std::nullopt;
    return parts;
}

double now() { return platform::RunLoop::main().clock()->secondsSince1970(); }

std::string localized(const char* key) { return platform::Localization::shared().string(key); }

std::string datePattern(const char* key, const char* fallback) {
    std::string pattern = localized(key);
    // An empty table entry is treated as missing.
    return pattern.empty() ? fallback : pattern;
}

std::string padded(int value, int width) {
    char buffer[16];
    // Zero-padded to width. Example: 7 with width 2 is "07"; with width 1 it is "7".
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

// The value of a run of one pattern letter, or nothing when the run is not a
// token (it is then copied as is).
std::optional<std::string> token(char letter, std::size_t run, const std::tm& t) {
    switch (letter) {
        case 'y':
            // Only "yyyy" and "yy" are years; "y" or "yyy" is copied as is.
            if (run == 4) return padded(t.tm_year + 1900, 4);
            if (run == 2) return padded((t.tm_year + 1900) % 100, 2);
            break;
        case 'M':
            // "M" and "MM" are tokens; "MMM" and longer are copied unchanged.
            if (run <= 2) return padded(t.tm_mon + 1, static_cast<int>(run));
            break;
        case 'd':
            if (run <= 2) return padded(t.tm_mday, static_cast<int>(run));
            break;
        case 'H':
            if (run <= 2) return padded(t.tm_hour, static_cast<int>(run));
            break;
        case 'm':
            // Minutes and seconds are tokens only as "mm" and "ss".
            if (run == 2) return padded(t.tm_min, 2);
            break;
        case 's':
            if (run == 2) return padded(t.tm_sec, 2);
            break;
        default:
            break;
    }
    return std::nullopt;
}

std::string formatDate(const std::tm& t, const std::string& pattern) {
    std::string out;
    std::size_t i = 0;
    // Each pass consumes a quoted part, a doubled quote, or one run of equal letters.
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '\'') {
            // Quoted literal; '' inside or outside quotes is one quote.
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                out += '\'';
                i += 2;
                continue;
            }
            ++i;
            // A quote left unclosed takes the rest of the pattern as literal text.
            while (i < pattern.size()) {
                if (pattern[i] == '\'') {
                    if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                        out += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += pattern[i++];
            }
            continue;
        }
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        // Example: "MM-dd HH:mm" on 5 March at 09:07 gives "03-05 09:07". The '-', ' ' and ':'
        // runs are not tokens and are copied.
        if (auto value = token(c, run, t)) {
            out += *value;
        } else {
            out.append(pattern, i, run);
        }
        i += run;
    }
    return out;
}

// A number, or a text holding one and nothing else (blanks around it allowed).
std::optional<double> timestampValue(const nlohmann::json& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    // strtod skips leading blanks itself; only blanks after the number are checked by hand.
    const double parsed = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE) return std::nullopt;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
    // Anything else after the number rejects the whole text. Example: "1500 " is read, "12abc" is
    // not, and "inf" or "nan" fail the finiteness test.
    if (end != begin + text.size() || !std::isfinite(parsed)) return std::nullopt;
    return parsed;
}

long long wholeUnits(double seconds, double unit) {
    // Truncated toward zero and clamped to the int range. Example: an age of 150 s in minutes
    // gives 2.
    const double units = std::trunc(seconds / unit);
    constexpr auto lo = static_cast<double>(std::numeric_limits<int>::min());
    constexpr auto hi = static_cast<double>(std::numeric_limits<int>::max());
    if (units < lo) return std::numeric_limits<int>::min();
    if (units > hi) return std::numeric_limits<int>::max();
    return static_cast<long long>(units);
}

}  // namespace

std::string TimeUtils::format(double timestamp, const std::string& pattern) {
    const auto date = localDate(timestamp);
    // An invalid timestamp gives an empty text rather than a date.
    return date ? formatDate(*date, pattern) : std::string();
}

std::string TimeUtils::formatCount(const std::string& format, long long count) {
    // Substituted here rather than handed to printf: a translation is data,
    // and a stray "%s" or "%n" in it must not reach a varargs call.
    std::string out;
    // Counts "%d" conversions; −1 marks any other conversion, which ends the scan.
    int conversions = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        // A '%' at the very end reads as '\0' and takes the rejecting branch.
        const char next = i + 1 < format.size() ? format[i + 1] : '\0';
        if (next == '%') {
            out += '%';
        } else if (next == 'd') {
            out += std::to_string(count);
            ++conversions;
        } else {
            conversions = -1;
            break;
        }
        ++i;
    }
    // Example: "%d min" with 5 gives "5 min". "%d of %d", a text with no "%d", or "%s" gives just
    // "5".
    return conversions == 1 ? out : std::to_string(count);
}

std::string TimeUtils::changeTimeStampToDateFormated(double timestamp) {
    return format(timestamp, datePattern(kKeyMonthDay, kFallbackMonthDay));
}

std::string TimeUtils::changeTimeStampToAutoStyle1Time(double timestamp) {
    const double current = now();
    // Same local day shows the time of day only; same year shows month and day; any other year
    // shows the full date.
    if (isSameDay(timestamp, current)) return format(timestamp, kPatternTimeOfDay);
    if (isSameYear(timestamp, current)) {
        return format(timestamp, datePattern(kKeyMonthDay, kFallbackMonthDay));
    }
    return format(timestamp, datePattern(kKeyFullDate, kFallbackFullDate));
}

std::string TimeUtils::changeTimeStampToAutoStyle2Time(const nlohmann::json& timestamp) {
    const auto value = timestampValue(timestamp);
    // An unreadable value gives an empty text.
    if (!value) return {};
    const double age = now() - *value;
    // Under an hour is counted in minutes, under a day in hours, otherwise in days. Example: an
    // age of 7200 s gives 2 hours.
    if (age < 3600) return formatCount(localized(kKeyMinuteAgo), wholeUnits(age, 60));
    if (age < 86400) return formatCount(localized(kKeyHourAgo), wholeUnits(age, 3600));
    return formatCount(localized(kKeyDayAgo), wholeUnits(age, 86400));
}

std::string TimeUtils::getCurrentTime() {
    char buffer[64];
    // Rounded to whole seconds, with no decimal point.
    std::snprintf(buffer, sizeof buffer, "%.0f", now());
    return buffer;
}

bool TimeUtils::isSameDay(double date1, double date2) {
    const auto a = localDate(date1);
    const auto b = localDate(date2);
    // Either date out of range makes the answer false.
    return a && b && a->tm_year == b->tm_year && a->tm_mon == b->tm_mon && a->tm_mday == b->tm_mday;
}

bool TimeUtils::isSameYear(double date1, double date2) {
    const auto a = localDate(date1);
    const auto b = localDate(date2);
    // Also false when either date is out of range.
    return a && b && a->tm_year == b->tm_year;
}
