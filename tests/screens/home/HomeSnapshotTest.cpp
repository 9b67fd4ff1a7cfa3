/*
 * Snapshot-checks the home screen at three moments of one run: idle once ready, listening after a
 * run starts, and the no-result panel after the scripted error answer. Each picture is compared at
 * half scale with references stored beside this source.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "HomeTestSupport.h"
#include "support/snapshot/SnapshotMatcher.h"

using namespace hometest;
namespace fs = std::filesystem;

namespace {

constexpr double kScale = 0.5;  // small references

::testing::AssertionResult matchesReference(platform::View& view, const std::string& name) {
    // The references are found beside this source file via __FILE__, so this depends on the build
    // path.
    return testsupport::matchesSnapshot(view, fs::path(__FILE__).parent_path() / "snapshots", name, kScale);
}

class HomeSnapshotTest : public HomeTest {};

TEST_F(HomeSnapshotTest, IdleListeningAndNoResult) {
    useShortMinimumInterval();
    setErrorScript(10002);
    showReady();
    advance(4);  // every idle circle pulsing
    EXPECT_TRUE(matchesReference(*screen->view(), "home_idle"));

    startRun();
    advance(1);  // the listening phase under way
    EXPECT_TRUE(matchesReference(*screen->view(), "home_listening"));

    advance(0.5);
    // This tap stops the run: 1.5 seconds have passed since it started, past the shortened minimum
    // interval of 0.5 seconds.
    tapListen();
    screen->waitForQueuedEngineWork();
    ASSERT_TRUE(pumpUntil([this] { return screen->isNoResultShown(); }));
    advance(0.5);  // panel in, idle look back
    EXPECT_TRUE(matchesReference(*screen->view(), "home_no_result"));
}

}  // namespace
