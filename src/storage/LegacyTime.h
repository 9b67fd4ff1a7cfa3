#pragma once

#include <string>

// Times of the earlier schemas and of the previous generation's file: a date
// and a time of day stored apart, "yyyy-MM-dd" and "HH:mm:ss.SSS", in local
// time. The history tables want seconds since 1970 in "%f" form.
class LegacyTime {
public:
    // The two parts joined by one blank and read as "yyyy-MM-dd HH:mm:ss.SSS";
    // a text that does not read that way gives "0.000000".
    static std::string secondsTextFromDate(const std::string& date, const std::string& time);
};
