#pragma once

#include <string>

#include <nlohmann/json.hpp>

// The texts lists show for the service's timestamps (seconds since 1970 UTC):
// a date, a time of day, or an age. Dates are taken in the process's local
// time zone; "now" is the main run loop's clock, so tests choose it.
//
// Date patterns come from the localisation tables and use these tokens:
//   yyyy  four-digit year        yy  two-digit year
//   MM    month 01-12            M   month 1-12
//   dd    day of month 01-31     d   day 1-31
//   HH    hour 00-23             H   hour 0-23
//   mm    minute 00-59           ss  second 00-59
// Text between single quotes is copied as is ('' is a quote); any other
// character, including letters, is copied unchanged.
//
// Age texts ("label_minute_ago" and friends) are printf-style formats with
// exactly one "%d" (and "%%" for a percent sign); a table text of any other
// shape is not used as a format and the number is shown on its own.
class TimeUtils {
public:
    // The timestamp's date, with the pattern of "label_mm_dd".
    static std::string changeTimeStampToDateFormated(double timestamp);

    // "HH:mm" for a time today, the "label_mm_dd" date for another day of
    // this year, the "label_yyyy_mm_dd" date otherwise.
    static std::string changeTimeStampToAutoStyle1Time(double timestamp);

    // Age in whole minutes below an hour, whole hours below a day, whole days
    // beyond; negative ages (a time in the future) count as minutes.
    // The argument is a number or a text of a number (as the service sends
    // it); anything else gives the empty text.
    static std::string changeTimeStampToAutoStyle2Time(const nlohmann::json& timestamp);

    // Now as whole seconds since 1970, e.g. "1700000000".
    static std::string getCurrentTime();

    // Both timestamps on the same local calendar day / in the same local year.
    static bool isSameDay(double date1, double date2);
    static bool isSameYear(double date1, double date2);

    // Formats a timestamp with a pattern of the tokens above, in local time;
    // the empty text when the timestamp is not a representable date.
    static std::string format(double timestamp, const std::string& pattern);

    // Fills a one-"%d" format; see the class comment for other shapes.
    static std::string formatCount(const std::string& format, long long count);
};
