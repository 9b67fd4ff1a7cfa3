/*
 * Tests DriverScript, the line-based scripts that drive the shell. Loading refuses files over
 * kMaxScriptBytes. parse turns each step line into a typed step with its arguments and line
 * number, or names the first bad line. run plays the steps against a launched shell's driver and
 * stops at the first failure. The run tests also cover the background and pumping hooks, waiting
 * for a view that appears only after layout, and swipes and point taps reaching real views.
 */
#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "platform/foundation/Files.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "shell/DriverScript.h"
#include "shell/ShellTestSupport.h"

using shelltest::ShellTest;

TEST(DriverScriptParseTest, AScriptFileOverItsLimitIsRefusedBeforeAnyStep) {
    std::string folder = (std::filesystem::temp_directory_path() / "driver-script-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place and creates the folder, so each run writes into its own
    // directory.
    ASSERT_TRUE(::mkdtemp(folder.data()));
    const auto file = std::filesystem::path(folder) / "script.txt";
    std::string text;
    while (text.size() <= DriverScript::kMaxScriptBytes) text += "mark step\n";
    // The first text stays under the limit and loads. The whole text is over it, so load must fail
    // with a message containing larger than.
    for (const auto& [bytes, loads] : {std::pair{text.substr(0, DriverScript::kMaxScriptBytes - 9), true},
                                       std::pair{text, false}}) {
        ASSERT_TRUE(platform::writeFileAtomically(file, bytes));
        std::string error;
        const auto script = DriverScript::load(file, &error);
        EXPECT_EQ(script.has_value(), loads) << bytes.size();
        if (!loads) EXPECT_NE(error.find("larger than"), std::string::npos) << error;
    }
    std::filesystem::remove_all(folder);
}

TEST(DriverScriptParseTest, ReadsEveryStepAndNamesTheBadLine) {
    std::string error;
    // Blank and # lines produce no step but still count toward line numbers.
    auto script = DriverScript::parse(
        "# a comment\n\ntap text Hall\ntap tag 9102\ntype \" hello \"\nreturn\nadvance 1.5\nwait 0.2\n"
        "wait-for Charts\nsnapshot out/a.png\nbackground\nforeground\ntap at 160 120.5\nswipe up\nmark begin home\n"
        "minimise\nrestore\n",
        &error);
    ASSERT_TRUE(script) << error;
    using K = DriverScript::Step::Kind;
    std::vector<K> kinds;
    for (const auto& s : script->steps()) kinds.push_back(s.kind);
    EXPECT_EQ(kinds, (std::vector<K>{K::TapText, K::TapTag, K::Type, K::Return, K::Advance, K::Wait, K::WaitFor,
                                     K::Snapshot, K::Background, K::Foreground, K::TapAt, K::Swipe, K::Mark,
                                     K::Minimise, K::Restore}));
    EXPECT_EQ(script->steps()[0].text, "Hall");
    EXPECT_EQ(script->steps()[1].tag, 9102);
    // The quotes are dropped and the spaces inside them are kept.
    EXPECT_EQ(script->steps()[2].text, " hello ");
    EXPECT_DOUBLE_EQ(script->steps()[4].seconds, 1.5);
    EXPECT_EQ(script->steps()[7].line, 10);
    EXPECT_DOUBLE_EQ(script->steps()[10].x, 160);
    EXPECT_DOUBLE_EQ(script->steps()[10].y, 120.5);
    EXPECT_EQ(script->steps()[11].text, "up");
    // mark keeps the rest of its line as text, spaces included.
    EXPECT_EQ(script->steps()[12].text, "begin home");

    struct Bad {
        const char* text;
        const char* error;
    };
    // Steps that take no argument refuse a trailing word. tap at needs exactly two non-negative
    // numbers, and swipe refuses a direction it does not know.
    for (const auto& bad : {Bad{"tap Hall", "line 1: tap needs"}, Bad{"tap tag x", "line 1: tag must be"},
                            Bad{"\nadvance -1", "line 2: advance needs"}, Bad{"wait soon", "line 1: wait needs"},
                            Bad{"snapshot", "line 1: snapshot needs"}, Bad{"jump", "line 1: unknown step"},
                            Bad{"return now", "line 1: unknown step"}, Bad{"tap at 10", "line 1: tap at needs"},
                            Bad{"tap at 10 -5", "line 1: tap at needs"}, Bad{"tap at 1 2 3", "line 1: tap at needs"},
                            Bad{"swipe", "line 1: swipe needs"}, Bad{"mark", "line 1: mark needs"}, Bad{"swipe sideways", "line 1: swipe needs"},
                            Bad{"minimise now", "line 1: unknown step"}}) {
        EXPECT_FALSE(DriverScript::parse(bad.text, &error)) << bad.text;
        // rfind at position 0 returns 0 only when error begins with the expected line-numbered
        // prefix.
        EXPECT_EQ(error.rfind(bad.error, 0), 0u) << error;
    }
}

class DriverScriptRunTest : public ShellTest {};

TEST_F(DriverScriptRunTest, RunsAgainstTheShellAndStopsAtTheFirstFailingStep) {
    launch();
    auto png = dataRoot / "hall.png";
    std::string error;
    auto script = DriverScript::parse("tap text Hall\nadvance 0.5\nbackground\nsnapshot " + png.string() +
                                          "\ntap text Nowhere\ntap text Charts\n",
                                      &error);
    ASSERT_TRUE(script) << error;
    int backs = 0;
    DriverScript::Hooks hooks;
    hooks.background = [&] { ++backs; };
    std::ostringstream log;
    // run returns the failure message, or an empty string on success, and writes each step to log.
    std::string failed = script->run(*driver, hooks, log);
    EXPECT_EQ(failed.rfind("line 5: tap text Nowhere", 0), 0u) << failed;
    EXPECT_EQ(shell()->selectedIndex(), 0u) << "the step after the failure did not run";
    // The background step called the hook once, and the snapshot before the failing step wrote its
    // file.
    EXPECT_EQ(backs, 1);
    EXPECT_TRUE(std::filesystem::exists(png));
    EXPECT_NE(log.str().find("snapshot "), std::string::npos);
}

namespace {

// Starts its loading at its first layout pass, as a list with a pending
// pull-down refresh does, and shows the answer when the main queue runs it.
class LoadsAtLayout : public platform::View {
public:
    using platform::View::View;
    // Posts its loading once, on the first layout. The posted work holds only a weak pointer, so a
    // view destroyed before the block runs gets nothing added.
    void layoutSubviews() override {
        platform::View::layoutSubviews();
        // Later layout passes must not post again, which would add a second label.
        if (started_) return;
        started_ = true;
        std::weak_ptr<platform::View> weak = shared_from_this();
        platform::RunLoop::main().post([weak] {
            if (auto self = weak.lock())
                self->addSubview(std::make_shared<platform::Label>(platform::Rect(0, 0, 200, 30), "Loaded"));
        });
    }

private:
    bool started_ = false;
};

}  // namespace

TEST_F(DriverScriptRunTest, WaitForLaysTheScreenOutSoWhatALayoutStartsCanArrive) {
    launch();
    auto loader = std::make_shared<LoadsAtLayout>(platform::Rect(0, 100, 320, 100));
    driver->window()->addSubview(loader);  // needs layout; no step before the wait lays it out
    std::string error;
    auto script = DriverScript::parse("wait-for Loaded\n", &error);
    ASSERT_TRUE(script) << error;
    DriverScript::Hooks hooks;
    // pumpFor runs the main run loop until the predicate holds or the seconds pass, letting posted
    // work such as the loader's label arrive.
    hooks.pumpFor = [](const std::function<bool()>& pred, double seconds) {
        return platform::RunLoop::main().runUntil(pred, platform::seconds(seconds));
    };
    std::ostringstream log;
    // An empty result means the wait found Loaded, which exists only once the window was laid out
    // and the posted block had run.
    EXPECT_EQ(script->run(*driver, hooks, log), "");
}

// A swipe scrolls the list under the middle of the screen the way a finger
// does, and a tap at a point reaches what shows there.
TEST_F(DriverScriptRunTest, SwipesScrollAListAndTapsAtAPointReachWhatIsThere) {
    launch();
    auto bounds = driver->window()->bounds();
    auto list = std::make_shared<platform::ScrollView>(bounds);
    // Content four screens tall leaves room to scroll in both directions.
    list->setContentSize({bounds.size.width, bounds.size.height * 4});
    driver->window()->addSubview(list);
    // The button is added after the list so it sits on top, and tap at 40 30 falls inside its (10,
    // 10, 60, 40) frame.
    auto button = std::make_shared<platform::Button>(platform::Rect(10, 10, 60, 40));
    int taps = 0;
    button->addAction(platform::ControlEvent::TouchUpInside, [&](const std::shared_ptr<platform::Control>&) { ++taps; });
    driver->window()->addSubview(button);

    std::string error;
    auto script = DriverScript::parse("swipe up\nadvance 1\ntap at 40 30\n", &error);
    ASSERT_TRUE(script) << error;
    std::ostringstream log;
    ASSERT_EQ(script->run(*driver, {}, log), "");
    // The offset after swipe up is kept so the later check can show that swipe down moves back
    // toward the top.
    const double scrolled = list->contentOffset().y;
    EXPECT_GT(scrolled, 0);
    EXPECT_EQ(taps, 1);

    script = DriverScript::parse("swipe down\nadvance 1\n", &error);
    ASSERT_TRUE(script) << error;
    ASSERT_EQ(script->run(*driver, {}, log), "");
    EXPECT_LT(list->contentOffset().y, scrolled);
}
