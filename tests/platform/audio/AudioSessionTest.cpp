/*
 * Checks the shared AudioSession: it records each call as text, fails any step it is told to, and
 * passes raised events to listeners held by tokens. The instance is process-wide, so each test
 * resets it before and after, and the failing-step test resets it again for every case.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/AudioSession.h"

using platform::AudioSession;

class AudioSessionTest : public ::testing::Test {
protected:
    // Reset on SetUp too, so a failing step or listener left by an earlier test does not carry
    // over.
    void SetUp() override { session().reset(); }
    void TearDown() override { session().reset(); }
    static AudioSession& session() { return AudioSession::sharedInstance(); }
};

TEST_F(AudioSessionTest, RecordsWhatItIsAsked) {
    EXPECT_TRUE(session().initialize());
    AudioSession::Options mix;
    mix.mixWithOthers = true;
    EXPECT_TRUE(session().setCategory(AudioSession::Category::PlayAndRecord, mix));
    EXPECT_TRUE(session().overrideOutputToSpeaker(true));
    EXPECT_TRUE(session().setActive(true));
    EXPECT_TRUE(session().initialized());
    EXPECT_EQ(session().category(), AudioSession::Category::PlayAndRecord);
    EXPECT_TRUE(session().options().mixWithOthers);
    EXPECT_TRUE(session().speakerOverride());
    EXPECT_TRUE(session().isActive());
    EXPECT_EQ(session().activationCount(), 1);
    // The options show as "mix" when mixWithOthers is set, and booleans as 1 or 0.
    EXPECT_EQ(session().calls(), (std::vector<std::string>{"initialize", "setCategory(PlayAndRecord,mix)",
                                                          "overrideOutputToSpeaker(1)", "setActive(1)"}));
}

TEST_F(AudioSessionTest, FailingStepsReportFailureAndChangeNothing) {
    // Each case pairs a step with a call that reports success: for a listener that means a
    // non-null token, and for input availability the ok out-parameter.
    struct Case { AudioSession::Step step; std::function<bool()> call; };
    std::vector<Case> cases = {
        {AudioSession::Step::Initialize, [] { return session().initialize(); }},
        {AudioSession::Step::SetCategory, [] { return session().setCategory(AudioSession::Category::Record); }},
        {AudioSession::Step::SetActive, [] { return session().setActive(true); }},
        {AudioSession::Step::OverrideSpeaker, [] { return session().overrideOutputToSpeaker(true); }},
        {AudioSession::Step::AddListener, [] { return session().addInterruptionListener([](bool) {}) != nullptr; }},
        {AudioSession::Step::InputAvailability, [] { bool ok = true; session().inputAvailable(&ok); return ok; }},
    };
    // Only the marked step fails. Clearing the mark with failStep(step, false) makes the same call
    // succeed again.
    for (auto& c : cases) {
        session().reset();
        session().failStep(c.step);
        EXPECT_FALSE(c.call()) << int(c.step);
        session().failStep(c.step, false);
        EXPECT_TRUE(c.call()) << int(c.step);
    }
    // A failed setActive changes nothing: the session stays inactive and activationCount stays 0.
    session().reset();
    session().failStep(AudioSession::Step::SetActive);
    session().setActive(true);
    EXPECT_FALSE(session().isActive());
    EXPECT_EQ(session().activationCount(), 0);
}

TEST_F(AudioSessionTest, ListenersHearRaisedEventsUntilTheirTokenGoes) {
    std::vector<std::string> heard;
    auto interruption = session().addInterruptionListener([&](bool began) { heard.push_back(began ? "begin" : "end"); });
    auto route = session().addRouteChangeListener([&](AudioSession::RouteChangeReason r) {
        heard.push_back(r == AudioSession::RouteChangeReason::OldDeviceUnavailable ? "unplugged" : "route");
    });
    auto input = session().addInputAvailabilityListener([&](bool a) { heard.push_back(a ? "input" : "no input"); });
    session().raiseInterruption(true);
    session().raiseInterruption(false);
    session().raiseRouteChange(AudioSession::RouteChangeReason::OldDeviceUnavailable);
    // The first call changes availability and notifies with "no input".
    session().setInputAvailable(false);
    session().setInputAvailable(false);  // no change, no call
    EXPECT_FALSE(session().inputAvailable());
    // Dropping the token unsubscribes, so the next interruption adds nothing to heard.
    interruption.reset();
    session().raiseInterruption(true);
    EXPECT_EQ(heard, (std::vector<std::string>{"begin", "end", "unplugged", "no input"}));
}

TEST_F(AudioSessionTest, AListenerMayRemoveAnotherDuringDelivery) {
    int secondCalls = 0;
    std::shared_ptr<AudioSession::Listener> second;
    // Listeners are called in the order they were added. The first drops the second's token, and
    // the second is then skipped in that same delivery.
    auto first = session().addInterruptionListener([&](bool) { second.reset(); });
    second = session().addInterruptionListener([&](bool) { ++secondCalls; });
    session().raiseInterruption(true);
    EXPECT_EQ(secondCalls, 0);
}
