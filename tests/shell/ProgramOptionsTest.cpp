/*
 * Checks ProgramOptions::parse: known flags fill their fields with an empty error, each malformed
 * list yields error text, and a script runs headless unless --window is given.
 */
#include <gtest/gtest.h>

#include "shell/ProgramOptions.h"

TEST(ProgramOptionsTest, ReadsKnownOptionsAndRefusesTheRest) {
    auto options = ProgramOptions::parse({"--home", "/tmp/x", "--language", "en", "--network-type", "5",
                                          "--settings", "s.json", "--run-seconds", "0.5"});
    EXPECT_TRUE(options.error.empty());
    EXPECT_EQ(options.home, "/tmp/x");
    EXPECT_EQ(options.language, "en");
    EXPECT_EQ(options.networkType, 5);
    EXPECT_EQ(options.settingsFile, "s.json");
    EXPECT_EQ(options.runSeconds, 0.5);

    // A flag missing its value, a non-numeric or out-of-range network type (9, where 5 passes), an
    // unknown flag and negative seconds each set the error.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--home"}, {"--network-type", "wifi"},
                                         {"--network-type", "9"}, {"--bogus"}, {"--run-seconds", "-1"}})
        EXPECT_FALSE(ProgramOptions::parse(bad).error.empty()) << bad[0];
}

TEST(ProgramOptionsTest, AScriptRunsHeadlessUnlessToldToUseTheWindow) {
    EXPECT_TRUE(ProgramOptions::parse({"--script", "s.txt"}).headless);
    auto windowed = ProgramOptions::parse({"--script", "s.txt", "--window"});
    EXPECT_TRUE(windowed.error.empty()) << windowed.error;
    EXPECT_FALSE(windowed.headless);
    EXPECT_TRUE(windowed.window);
    // --window alone is refused, since it only applies alongside a script.
    EXPECT_FALSE(ProgramOptions::parse({"--window"}).error.empty()) << "a window without a script has nothing to run";
}
