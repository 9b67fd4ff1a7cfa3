/*
 * Checks the shared system URL opener. It covers which addresses are accepted and how each is
 * rewritten for the desktop, and that an accepted address reaches xdg-open as a single argument.
 * It also checks that the opener only records the address when the setting is off, no opener is on
 * PATH, or no display is set. Tests point PATH at a folder holding a fake xdg-open script that
 * records what it received, and use ScopedEnv so each environment change lasts only for its scope.
 * The shared opener is reset before and after each test.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/foundation/Settings.h"
#include "platform/services/SystemUrlOpener.h"
#include "support/PlatformTest.h"
#include "support/ScopedEnv.h"

using platform::SystemUrlOpener;

namespace {

using testsupport::ScopedEnv;

class SystemUrlOpenerTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        opener.reset();
    }
    void TearDown() override {
        opener.reset();
        PlatformTest::TearDown();
    }

    // A stand-in for xdg-open in its own folder: it writes how many arguments
    // it got and the first one to "args" beside itself.
    std::filesystem::path installFakeOpener() {
        auto dir = dataRoot / "bin";
        std::filesystem::create_directories(dir);
        auto script = dir / "xdg-open";
        // The script writes args.tmp and then renames it to args, so a test polling for args never
        // reads a half-written file.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n%s' \"$#\" \"$1\" > \"$(dirname \"$0\")/args.tmp\"\n"
                                 "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args\"\n";
        ::chmod(script.c_str(), 0755);
        // 0755 makes the script executable, so it can be found and run from PATH.
        return dir;
    }

    static std::string readFile(const std::filesystem::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    SystemUrlOpener& opener = SystemUrlOpener::shared();
};

}  // namespace

TEST_F(SystemUrlOpenerTest, HandsOnOnlyWebAndStoreAddresses) {
    struct Case {
        std::string url;
        std::optional<std::string> desktop;
    };
    // itms-apps addresses with a host are passed on rewritten to https, and http or https pass
    // unchanged, keeping the scheme's case. Every other case here is refused: another scheme, a
    // user part, whitespace, control characters, an empty host or a leading dash.
    const Case cases[] = {
        {"http://example.com/a", "http://example.com/a"},
        {"https://example.com/a?b=c", "https://example.com/a?b=c"},
        {"itms-apps://store.example.com/app/id42", "https://store.example.com/app/id42"},
        {"itms-apps://", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"-https://example.com", std::nullopt},
        {"", std::nullopt},
        {"ftp://example.com", std::nullopt},
        // A user part shows the reader one host and opens another.
        {"http://evil.example@bank.example/", std::nullopt},
        {"itms-apps://evil.example@bank.example/", std::nullopt},
        {"https://example.com/a b", std::nullopt},
        {"https://example.com/\x01", std::nullopt},
        {"https://example.com/\n", std::nullopt},
        {"https://", std::nullopt},
        {"itms-apps:// x", std::nullopt},
        {"HTTP://example.com/", "HTTP://example.com/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemUrlOpener::desktopAddress(c.url), c.desktop) << c.url;
        // open runs for every case too, and comes back Refused exactly when desktopAddress gave
        // nullopt.
        auto outcome = opener.open(c.url);
        EXPECT_EQ(outcome == SystemUrlOpener::Outcome::Refused, !c.desktop) << c.url;
    }
    // opened records the address as it was given, not the rewritten one, as the itms-apps entry
    // shows; refused addresses are not recorded.
    EXPECT_EQ(opener.opened(), (std::vector<std::string>{"http://example.com/a", "https://example.com/a?b=c",
                                                         "itms-apps://store.example.com/app/id42",
                                                         "HTTP://example.com/"}));
}

TEST_F(SystemUrlOpenerTest, GivesTheAddressToXdgOpenAsOneArgumentWithNoShellBetween) {
    auto bin = installFakeOpener();
    ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
    ScopedEnv display("DISPLAY", ":0");
    // The setting must be on for open to launch anything.
    platform::Settings::shared().set(SystemUrlOpener::kEnabledSetting, true);
    // No spaces: the opener refuses those before any program sees them.
    const std::string hostile = "https://example.com/?q=a;touch${IFS}x&b=$(id)`id`|'c'\"d\"";
    ASSERT_EQ(opener.open(hostile), SystemUrlOpener::Outcome::Launched);
    ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(bin / "args"); }));
    // The first line is the argument count, 1, and the second is the address byte for byte; any
    // shell expansion of the address would change one or the other.
    EXPECT_EQ(readFile(bin / "args"), "1\n" + hostile);
}

TEST_F(SystemUrlOpenerTest, OnlyKeepsTheAddressWhenTurnedOffOrWithoutADesktop) {
    auto bin = installFakeOpener();
    ScopedEnv path("PATH", bin.string());
    {
        ScopedEnv display("DISPLAY", ":0");
        platform::Settings::shared().set(SystemUrlOpener::kEnabledSetting, false);
        EXPECT_EQ(opener.open("https://example.com/off"), SystemUrlOpener::Outcome::Kept);
        platform::Settings::shared().set(SystemUrlOpener::kEnabledSetting, true);
        // Nested inside, this PATH shadows the outer one so that no xdg-open is found; the outer
        // value returns at the closing brace.
        ScopedEnv noOpener("PATH", (dataRoot / "empty").string());
        EXPECT_EQ(opener.open("https://example.com/no-opener"), SystemUrlOpener::Outcome::Kept);
    }
    // With both display variables empty, no desktop is assumed, even though xdg-open is on PATH
    // again.
    ScopedEnv noDisplay("DISPLAY", "");
    ScopedEnv noWayland("WAYLAND_DISPLAY", "");
    EXPECT_EQ(opener.open("https://example.com/no-display"), SystemUrlOpener::Outcome::Kept);
    // Each of the three kept addresses is still recorded.
    EXPECT_EQ(opener.opened().size(), 3u);
}
