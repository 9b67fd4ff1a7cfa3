/*
 * Tests TimeUtils' age and date texts under a fixed time zone, using a localisation table written
 * to a temporary directory. ScopedTimeZone sets TZ and calls tzset, then puts the earlier value
 * back, or unsets it, on destruction. The fixture holds one set to CST-8, which is UTC+8 in POSIX
 * notation, where the sign is reversed. SetUp writes an English table with dotted date patterns
 * and short count formats and points Localization at it. TearDown restores the shipped assets and
 * the device language and then deletes the directory.
 */
#include "common/TimeUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "platform/foundation/Localization.h"
#include "support/PlatformTest.h"

namespace {

namespace fs = std::filesystem;

// 2024-03-15 09:05:00 at UTC+8.
constexpr double kMidMarch = 1710464700;
// 2024-01-01 10:00:00 at UTC+8.
constexpr double kNewYear = 1704074400;

// Fixes the process's time zone for one test and puts the previous one back.
class ScopedTimeZone {
public:
    // TZ is remembered only if it was set, so the destructor can unset it rather than leave it set
    // to an empty value.
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        set(tz);
    }
    ~ScopedTimeZone() { set(previous_ ? previous_->c_str() : nullptr); }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

    static void set(const char* tz) {
        if (tz) {
            setenv("TZ", tz, 1);
        } else {
            unsetenv("TZ");
        }
        // tzset makes the C library's local-time conversions pick up the new TZ.
        tzset();
    }

private:
    // nullopt means TZ was unset when the object was built.
    std::optional<std::string> previous_;
};

// A manual clock, UTC+8, and a localisation table of our own so the tests
// do not depend on the shipped wording.
class TimeUtilsTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        auto& l10n = platform::Localization::shared();
        shippedAssets_ = l10n.assetsDirectory();
        std::random_device random;
        // A random suffix keeps separate runs from sharing one directory.
        assets_ = fs::temp_directory_path() / ("timeutils-test-" + std::to_string(random()));
        writeTable({{"label_mm_dd", "MM.dd"},
                    {"label_yyyy_mm_dd", "yyyy.MM.dd"},
                    {"label_minute_ago", "%d min"},
                    {"label_hour_ago", "%d h"},
                    {"label_day_ago", "%d d"}});
        l10n.setAssetsDirectory(assets_);
        l10n.setLanguage("en");
    }

    void TearDown() override {
        auto& l10n = platform::Localization::shared();
        l10n.setAssetsDirectory(shippedAssets_);
        l10n.setLanguage("");  // back to following the device
        std::error_code ignored;
        // The error_code overload means a failed removal does not throw out of TearDown.
        fs::remove_all(assets_, ignored);
        PlatformTest::TearDown();
    }

    // The whole file is replaced, so any key not given is missing from the table afterwards.
    void writeTable(const nlohmann::json& table) {
        fs::create_directories(assets_ / "l10n" / "en");
        std::ofstream(assets_ / "l10n" / "en" / "Localizable.json") << table.dump();
        platform::Localization::shared().setLanguage("en");  // drops the loaded table
    }

    // As a member, the zone is set before SetUp and restored after TearDown, so every test body
    // runs at UTC+8.
    ScopedTimeZone zone_{"CST-8"};
    fs::path shippedAssets_;
    fs::path assets_;
};

// Under an hour the age is in whole minutes, under a day in hours, otherwise in days; 59.9 s gives
// 0 min and 10.5 days give 10 d. Future ages truncate toward zero: -30 s gives 0 and -90 s gives
// -1, and -100000 / 60 = -1666.7 gives -1666.
TEST_F(TimeUtilsTest, AgeTextByRule) {
    clock->setSecondsSince1970(kMidMarch);
    const struct {
        const char* what;
        double age;
        std::string text;
    } cases[] = {
        {"30 seconds", 30, "0 min"},
        {"just under a minute", 59.9, "0 min"},
        {"one minute", 60, "1 min"},
        {"59 min 59 s", 3599, "59 min"},
        {"one hour", 3600, "1 h"},
        {"23 h 59 min", 86399, "23 h"},
        {"one day", 86400, "1 d"},
        {"ten and a half days", 10.5 * 86400, "10 d"},
        {"a little in the future", -30, "0 min"},
        {"90 s in the future", -90, "-1 min"},
        {"far in the future", -100000, "-1666 min"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimeUtils::changeTimeStampToAutoStyle2Time(kMidMarch - c.age), c.text) << c.what;
    }
}

// Numbers and numeric strings are read, and surrounding whitespace is allowed: 1710464670 is 30 s
// before kMidMarch and 1710461100 is 3600 s before it. Trailing junk, an embedded NUL, overflow,
// NaN, null, booleans, objects and arrays all give an empty string.
TEST_F(TimeUtilsTest, AgeTakesNumbersAndTextsOfNumbers) {
    clock->setSecondsSince1970(kMidMarch);
    const struct {
        nlohmann::json value;
        std::string text;
    } cases[] = {
        {1710464670, "0 min"},
        {1710464670u, "0 min"},
        {"1710461100", "1 h"},
        {" 1710461100\n", "1 h"},
        {"1710464669.5", "0 min"},
        {"abc", ""},
        {"", ""},
        {"12abc", ""},
        {std::string("1710464670\0junk", 15), ""},
        {"1e999", ""},
        {"nan", ""},
        {nullptr, ""},
        {true, ""},
        {nlohmann::json::object(), ""},
        {nlohmann::json::array({1}), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimeUtils::changeTimeStampToAutoStyle2Time(c.value), c.text) << c.value.dump();
    }
}

// Extreme ages are clamped to the int range: a huge past age ends as INT_MAX days, and a huge
// future one as INT_MIN minutes.
TEST_F(TimeUtilsTest, AgeOfExtremeTimestampsStaysInRange) {
    clock->setSecondsSince1970(kMidMarch);
    EXPECT_EQ(TimeUtils::changeTimeStampToAutoStyle2Time(-1e300), "2147483647 d");
    EXPECT_EQ(TimeUtils::changeTimeStampToAutoStyle2Time(1e300), "-2147483648 min");
}

// The same day gives HH:mm, the same year gives the table's MM.dd, and any other year gives
// yyyy.MM.dd. For example, kMidMarch - 32700 is 09:05 minus 9 h 5 min, which is 00:00, and
// kNewYear - 37800 is 23:30 on the previous day, in the previous year.
TEST_F(TimeUtilsTest, Style1ByDayAndYear) {
    const struct {
        const char* what;
        double now;
        double timestamp;
        std::string text;
    } cases[] = {
        {"a minute ago", kMidMarch, kMidMarch - 60, "09:04"},
        {"midnight today", kMidMarch, kMidMarch - 32700, "00:00"},
        {"later today", kMidMarch, kMidMarch + 3600, "10:05"},
        {"last second of yesterday", kMidMarch, kMidMarch - 32701, "03.14"},
        {"new year's day", kMidMarch, 1704038400, "01.01"},
        {"tomorrow", kMidMarch, kMidMarch + 86400, "03.16"},
        {"last second of last year", kMidMarch, 1704038399, "2023.12.31"},
        {"next year", kMidMarch, kMidMarch + 365 * 86400, "2025.03.15"},
        {"earlier on new year's day", kNewYear, kNewYear - 34200, "00:30"},
        {"31 December seen on 1 January", kNewYear, kNewYear - 37800, "2023.12.31"},
    };
    for (const auto& c : cases) {
        clock->setSecondsSince1970(c.now);
        EXPECT_EQ(TimeUtils::changeTimeStampToAutoStyle1Time(c.timestamp), c.text) << c.what;
    }
}

TEST_F(TimeUtilsTest, DateFormattedWithMonthDayPattern) {
    clock->setSecondsSince1970(kMidMarch);
    // The month-day pattern is used whatever the year, so the last second of 2023 gives 12.31.
    EXPECT_EQ(TimeUtils::changeTimeStampToDateFormated(kMidMarch), "03.15");
    EXPECT_EQ(TimeUtils::changeTimeStampToDateFormated(1704038399), "12.31");
}

TEST_F(TimeUtilsTest, DatesFollowTheDeviceTimeZone) {
    clock->setSecondsSince1970(kNewYear);  // 2024-01-01 02:00 UTC
    EXPECT_EQ(TimeUtils::changeTimeStampToAutoStyle1Time(kNewYear), "10:00");
    // This nested zone overrides the fixture's until the test ends. kNewYear is then 21:00 on 31
    // December, the same day as now, while four hours later is the next day and year.
    ScopedTimeZone newYork("EST5");
    EXPECT_EQ(TimeUtils::changeTimeStampToAutoStyle1Time(kNewYear), "21:00");
    EXPECT_EQ(TimeUtils::changeTimeStampToAutoStyle1Time(kNewYear + 4 * 3600), "2024.01.01");
    EXPECT_EQ(TimeUtils::changeTimeStampToDateFormated(kNewYear), "12.31");
}

TEST_F(TimeUtilsTest, SameDayAndSameYear) {
    const struct {
        const char* zone;
        double a;
        double b;
        bool sameDay;
        bool sameYear;
    } cases[] = {
        {"CST-8", kNewYear, kNewYear - 3 * 3600, true, true},
        {"CST-8", kNewYear, kNewYear + 4 * 3600, true, true},
        {"EST5", kNewYear, kNewYear + 4 * 3600, false, false},
        {"EST5", kNewYear, kNewYear - 3 * 3600, true, true},
        {"CST-8", kMidMarch, kMidMarch - 365 * 86400, false, false},  // 2023-03-16
        {"CST-8", kMidMarch, kMidMarch - 366 * 86400, false, false},  // 2023-03-15
        {"CST-8", kMidMarch, kMidMarch - 30 * 86400, false, true},
        {"CST-8", kMidMarch, std::nan(""), false, false},
        {"CST-8", kMidMarch, std::numeric_limits<double>::infinity(), false, false},
    };
    // Each case sets its own zone, and both argument orders are checked so the answer is
    // symmetric. NaN and infinity never match.
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(TimeUtils::isSameDay(c.a, c.b), c.sameDay) << c.zone << " " << c.b;
        EXPECT_EQ(TimeUtils::isSameDay(c.b, c.a), c.sameDay) << c.zone << " " << c.b;
        EXPECT_EQ(TimeUtils::isSameYear(c.a, c.b), c.sameYear) << c.zone << " " << c.b;
    }
}

TEST_F(TimeUtilsTest, CurrentTimeIsWholeSeconds) {
    const struct {
        double now;
        std::string text;
    } cases[] = {
        {1700000000.0, "1700000000"},
        {1700000000.4, "1700000000"},
        {1700000000.6, "1700000001"},
    };
    // Whole seconds come from rounding to the nearest: .4 goes down and .6 goes up. After
    // advancing 2 s from 1700000000.6, the result is 1700000003.
    for (const auto& c : cases) {
        clock->setSecondsSince1970(c.now);
        EXPECT_EQ(TimeUtils::getCurrentTime(), c.text);
    }
    clock->advance(platform::seconds(2));
    EXPECT_EQ(TimeUtils::getCurrentTime(), "1700000003");
}

// The tokens are yyyy, yy, MM, M, dd, d, HH, H, mm and ss. Text in single quotes is literal, two
// quotes give one quote, and an unterminated quote runs to the end. Other letters and lengths pass
// through unchanged, but a bare d after % is still the day. Non-finite or out-of-range times give
// an empty string.
TEST_F(TimeUtilsTest, PatternTokens) {
    const double stamp = 1709593689;  // 2024-03-05 07:08:09 at UTC+8
    const struct {
        std::string pattern;
        std::string text;
    } cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "2024-03-05 07:08:09"},
        {"yy/M/d H", "24/3/5 7"},
        {"MM\u6708dd\u65E5", "03\u670805\u65E5"},
        {"'Day' d", "Day 5"},
        {"'It''s' HH", "It's 07"},
        {"''HH''", "'07'"},
        {"'unterminated", "unterminated"},
        {"yyy MMM ddd HHH m s", "yyy MMM ddd HHH m s"},
        {"EEE, a z %d %s", "EEE, a z %5 %s"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimeUtils::format(stamp, c.pattern), c.text) << c.pattern;
    }
    EXPECT_EQ(TimeUtils::format(std::nan(""), "HH:mm"), "");
    EXPECT_EQ(TimeUtils::format(1e300, "HH:mm"), "");
    EXPECT_EQ(TimeUtils::format(-1e300, "HH:mm"), "");
}

// The format is used only when it holds exactly one %d and no other conversion apart from %%. A
// second %d, %s, %n, %@, %ld, a positional argument, a lone % or no %d at all gives just the
// number; "%%d" has no %d, only a literal d.
TEST_F(TimeUtilsTest, CountFormatsThatAreNotExactlyOneIntegerFallBackToTheNumber) {
    const struct {
        std::string format;
        std::string text;
    } cases[] = {
        {"%d min", "5 min"},
        {"%d%% done", "5% done"},
        {"in %d", "in 5"},
        {"%s ago", "5"},
        {"%n", "5"},
        {"%d %d", "5"},
        {"%@", "5"},
        {"%ld", "5"},
        {"%1$d", "5"},
        {"100%", "5"},
        {"%%d", "5"},
        {"no number", "5"},
        {"", "5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimeUtils::formatCount(c.format, 5), c.text) << c.format;
    }
}

TEST_F(TimeUtilsTest, HostileOrMissingTableTextsAreSafe) {
    // Neither table text holds exactly one %d, and the day key is absent, so all three ages fall
    // back to the bare number.
    writeTable({{"label_minute_ago", "%s%s%n"}, {"label_hour_ago", "%d h %d"}});
    clock->setSecondsSince1970(kMidMarch);
    EXPECT_EQ(TimeUtils::changeTimeStampToAutoStyle2Time(kMidMarch - 120), "2");
    EXPECT_EQ(TimeUtils::changeTimeStampToAutoStyle2Time(kMidMarch - 7200), "2");
    EXPECT_EQ(TimeUtils::changeTimeStampToAutoStyle2Time(kMidMarch - 3 * 86400), "3");
    // No date patterns in the table: the numeric fallback patterns.
    EXPECT_EQ(TimeUtils::changeTimeStampToDateFormated(kMidMarch), "03-15");
    EXPECT_EQ(TimeUtils::changeTimeStampToAutoStyle1Time(1704038399), "2023-12-31");
}

// For each shipped language, every count format must use the number rather than fall back to it,
// both date patterns must be present, and the rendered dates must contain the year or month.
TEST_F(TimeUtilsTest, ShippedTablesHaveUsablePatterns) {
    auto& l10n = platform::Localization::shared();
    l10n.setAssetsDirectory(shippedAssets_);
    clock->setSecondsSince1970(kMidMarch);
    for (const char* language : {"en", "zh-Hans"}) {
        l10n.setLanguage(language);
        EXPECT_EQ(l10n.language(), language);
        for (const char* key : {"label_minute_ago", "label_hour_ago", "label_day_ago"}) {
            const std::string format = l10n.string(key);
            EXPECT_NE(TimeUtils::formatCount(format, 7), "7") << language << " " << key;
            EXPECT_NE(TimeUtils::formatCount(format, 7).find('7'), std::string::npos);
        }
        for (const char* key : {"label_mm_dd", "label_yyyy_mm_dd"}) {
            EXPECT_FALSE(l10n.string(key).empty()) << language << " " << key;
        }
        EXPECT_NE(TimeUtils::changeTimeStampToAutoStyle1Time(1704038399).find("2023"),
                  std::string::npos)
            << language;
        EXPECT_NE(TimeUtils::changeTimeStampToDateFormated(kMidMarch).find("03"), std::string::npos)
            << language;
    }
}

}  // namespace
