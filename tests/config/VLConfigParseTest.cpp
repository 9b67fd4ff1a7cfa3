/*
 * Checks how VLConfig turns a server answer into stored settings and reads them back.
 * parseJsonIntoUserDefaults writes values from ios_record_conf and ios_view_or_funciton_conf into
 * UserDefaults. A newly built VLConfig then reads them, converts texts and numbers, and falls back
 * to built-in values for anything missing, out of range or unreadable. fromAnswer bundles the
 * parse-then-read order these tests rely on.
 */
#include "config/VLConfig.h"
#include "platform/foundation/UserDefaults.h"
#include "support/AppTest.h"

class VLConfigParseTest : public testsupport::AppTest {
protected:
    VLConfig fromAnswer(const char* json) {
        VLConfig::parseJsonIntoUserDefaults(nlohmann::json::parse(json));
        return VLConfig();
    }
    // The recording values the program is built with.
    static void expectBuiltInRecording(const VLConfig& config) {
        EXPECT_FLOAT_EQ(config.recordTime(), 15);
        EXPECT_FLOAT_EQ(config.preRecordTime(), 3);
        EXPECT_FLOAT_EQ(config.startTimeout(), 5);
        EXPECT_FLOAT_EQ(config.resumeTimeout(), 5);
        EXPECT_FLOAT_EQ(config.stopTimeout(), 15);
        EXPECT_EQ(config.speexParamWIFI(), 10);
        EXPECT_EQ(config.speexParam3G(), 8);
        EXPECT_EQ(config.speexParam2G(), 8);
        EXPECT_FLOAT_EQ(config.minStartStopInterval(), 6);
        EXPECT_FLOAT_EQ(config.configUpdateInterval(), 1);
    }
};

// With nothing stored every reader returns its default; alternateIP takes its default from
// AppSettings rather than from a fixed text.
TEST_F(VLConfigParseTest, WithNothingStoredEveryValueIsItsDefault) {
    VLConfig config;
    EXPECT_EQ(config.recordVersion(), "1");
    expectBuiltInRecording(config);
    EXPECT_EQ(config.alternateIP(), AppSettings::defaultAlternateIP());
    EXPECT_EQ(config.time(), "");
    EXPECT_EQ(config.lang(), "");
    EXPECT_EQ(config.vfVersion(), "1");
    EXPECT_TRUE(config.enableDownload());
}

TEST_F(VLConfigParseTest, ValuesAreConvertedAsTheReadersSay) {
    // Texts and numbers both convert: "9.8" and 7.9 are truncated to 9 and 7 rather than rounded,
    // and the number under vid becomes the text "3".
    auto config = fromAnswer(R"({"ios_record_conf": {"record_time": "12", "speex_param_wifi": "9.8",
        "speex_param_3g": 7.9, "vid": 3, "pre_record_time": "abc", "alternate_ip": "10.0.0.8"}})");
    EXPECT_FLOAT_EQ(config.recordTime(), 12);
    EXPECT_EQ(config.speexParamWIFI(), 9);
    EXPECT_EQ(config.speexParam3G(), 7);
    EXPECT_EQ(config.recordVersion(), "3");
    EXPECT_FLOAT_EQ(config.preRecordTime(), 3);  // a text that is no number: the built-in value
    EXPECT_EQ(config.alternateIP(), "10.0.0.8");

    struct Case {
        nlohmann::json value;
        bool expected;
    };
    // Flags accept numbers, true and texts. 0, "false" and "no" read as false, while "1", "YES",
    // true and even "007" read as true.
    for (const auto& c : {Case{0, false}, Case{"false", false}, Case{"no", false}, Case{"1", true}, Case{"YES", true},
                          Case{true, true}, Case{"007", true}}) {
        auto answer = nlohmann::json{{"ios_view_or_funciton_conf", {{"is_download", c.value}}}};
        VLConfig::parseJsonIntoUserDefaults(answer);
        EXPECT_EQ(VLConfig().enableDownload(), c.expected) << c.value.dump();
    }
}

// Every recording key gets the same text, and none may come through. That includes "-1" and
// "99999", which parse but lie outside what the readers accept.
TEST_F(VLConfigParseTest, NumbersOutOfRangeFallBackToTheBuiltInValues) {
    const char* const wild[] = {"1e10", "1e300", "-1e12", "1e39", "-1", "99999",
                                // texts that are no number at all, and would otherwise read as 0
                                "NaN", "nan", "inf", "-inf", "Infinity", "abc", ""};
    for (const char* text : wild) {
        SCOPED_TRACE(text);
        nlohmann::json section = nlohmann::json::object();
        for (const char* key : {"record_time", "pre_record_time", "start_timeout_time", "resume_timeout_time",
                                "stop_timeout_time", "speex_param_wifi", "speex_param_3g", "speex_param_2g",
                                "min_start_stop_interval", "conf_update_interval"})
            section[key] = text;
        VLConfig::parseJsonIntoUserDefaults({{"ios_record_conf", section}});
        expectBuiltInRecording(VLConfig());
    }
    // Numbers (not texts) too, and values inside the ranges are kept.
    auto config = fromAnswer(R"({"ios_record_conf": {"record_time": 1e300, "stop_timeout_time": -1e12,
        "speex_param_wifi": 0, "speex_param_3g": 10, "pre_record_time": 0, "min_start_stop_interval": 0}})");
    EXPECT_FLOAT_EQ(config.recordTime(), 15);
    EXPECT_FLOAT_EQ(config.stopTimeout(), 15);
    // 0 and 10 are both kept, so both ends of the speex range are allowed.
    EXPECT_EQ(config.speexParamWIFI(), 0);
    EXPECT_EQ(config.speexParam3G(), 10);
    EXPECT_FLOAT_EQ(config.preRecordTime(), 0);
    EXPECT_FLOAT_EQ(config.minStartStopInterval(), 0);
}

// The screen listens live for recordTime - preRecordTime: a pair leaving less
// than a second of it gives way to the built-in pair as a whole.
TEST_F(VLConfigParseTest, APairWithoutASecondOfListeningGivesWayToTheBuiltInPair) {
    struct Case {
        double recordTime, preRecordTime;
        float expectedRecord, expectedPre;
    };
    // Traced: 3.5 - 3 = 0.5 leaves under a second, so both fall back to 15 and 3. 4 - 3 = 1 is
    // just enough and is kept, and so is 12 with no pre-record time.
    const Case cases[] = {
        {2, 30, 15, 3}, {3, 3, 15, 3}, {3.5, 3, 15, 3}, {4, 3, 4, 3}, {12, 0, 12, 0}, {20, 10, 20, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.recordTime) + " " + std::to_string(c.preRecordTime));
        // The case's numbers are turned back into text so they take the same parse path as the
        // literal answers.
        auto config = fromAnswer(nlohmann::json{{"ios_record_conf",
                                                 {{"record_time", c.recordTime}, {"pre_record_time", c.preRecordTime}}}}
                                     .dump()
                                     .c_str());
        EXPECT_FLOAT_EQ(config.recordTime(), c.expectedRecord);
        EXPECT_FLOAT_EQ(config.preRecordTime(), c.expectedPre);
        EXPECT_GE(config.recordTime() - config.preRecordTime(), 1.0f);
    }
}

// The second answer holds only the view section, so the earlier record_time stays. recordVersion,
// absent from both answers, keeps its default.
TEST_F(VLConfigParseTest, PartialAnswersChangeOnlyWhatTheyHold) {
    fromAnswer(R"({"ios_record_conf": {"record_time": 12}})");
    auto config = fromAnswer(R"({"ios_view_or_funciton_conf": {"vid": "4", "is_download": 0}})");
    EXPECT_FLOAT_EQ(config.recordTime(), 12);
    EXPECT_EQ(config.vfVersion(), "4");
    EXPECT_FALSE(config.enableDownload());
    EXPECT_EQ(config.recordVersion(), "1");
}

// Values of the wrong JSON kind are skipped, not cleared: record_time keeps the earlier 12. An
// address with a path and query leaves the earlier address in place.
TEST_F(VLConfigParseTest, NullsArraysObjectsAndBadAddressesAreIgnored) {
    fromAnswer(R"({"ios_record_conf": {"record_time": 12, "alternate_ip": "10.0.0.8"}})");
    auto config = fromAnswer(R"({"ios_record_conf": {"record_time": null, "stop_timeout_time": [1],
        "vid": {"a": 1}, "alternate_ip": "10.0.0.8/evil?x="}, "ios_view_or_funciton_conf": "x"})");
    EXPECT_FLOAT_EQ(config.recordTime(), 12);
    EXPECT_FLOAT_EQ(config.stopTimeout(), 15);
    EXPECT_EQ(config.recordVersion(), "1");
    EXPECT_EQ(config.alternateIP(), "10.0.0.8");

    // Dotted addresses and plain names are accepted. A part of 256, three parts, a port, a space,
    // a leading hyphen, a scheme or empty text is refused.
    for (auto [text, ok] : std::vector<std::pair<std::string, bool>>{{"10.0.0.8", true},
                                                                      {"search.zorvek.example", true},
                                                                      {"localhost", true},
                                                                      {"256.1.1.1", false},
                                                                      {"1.2.3", false},
                                                                      {"", false},
                                                                      {"host:80", false},
                                                                      {"a b", false},
                                                                      {"-bad.example", false},
                                                                      {"http://x", false}})
        EXPECT_EQ(VLConfig::isAcceptableHost(text), ok) << text;
}

// reload rereads the stored defaults, so a value parsed earlier is what a later launch's VLConfig
// sees.
TEST_F(VLConfigParseTest, StoredValuesSurviveToTheNextLaunch) {
    fromAnswer(R"({"ios_record_conf": {"record_time": 12}})");
    platform::UserDefaults::standard().reload();
    EXPECT_FLOAT_EQ(VLConfig().recordTime(), 12);
}
