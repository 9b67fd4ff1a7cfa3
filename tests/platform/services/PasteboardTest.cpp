/*
 * Checks that the shared pasteboard keeps the last string it was given and passes a string on to
 * the system writer only while one is installed. The reset at both ends stops the shared state
 * from carrying between tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/services/Pasteboard.h"

namespace {

TEST(PasteboardTest, KeepsTheLastTextAndHandsItToTheDesktopWhileAWriterIsInstalled) {
    auto& pasteboard = platform::Pasteboard::general();
    pasteboard.reset();
    EXPECT_FALSE(pasteboard.string());
    std::vector<std::string> desktop;
    pasteboard.setSystemWriter([&](const std::string& text) { desktop.push_back(text); });
    pasteboard.setString("Lantern Harbour");
    pasteboard.setSystemWriter(nullptr);  // the window closed
    pasteboard.setString("晚风的信");
    EXPECT_EQ(pasteboard.string(), "晚风的信");
    EXPECT_EQ(desktop, std::vector<std::string>{"Lantern Harbour"});
    pasteboard.reset();
}

}  // namespace
