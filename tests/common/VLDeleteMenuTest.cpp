/*
 * Tests the delete bar that sits under a list, with a VLDeleteMenu placed in a window and a
 * RecordingDelegate that logs each button report as a word. Before each test the fixture adds the
 * menu to a white window and sets the delegate. Tests then drive it through the TestDriver, which
 * taps controls and advances animation time by VLDeleteMenu::kAnimationSeconds so that shows and
 * hides finish. Cases cover the titles set from the counts, the two frames and their callbacks,
 * taps with no delegate, VLDeleteButton's pressed colours and a rendered snapshot.
 */
#include <memory>
#include <string>
#include <vector>

#include "support/snapshot/SnapshotMatcher.h"

namespace {
const std::filesystem::path kSnapshotDir = std::filesystem::path(__FILE__).parent_path() / "snapshots";
}
#include "common/VLDeleteMenu.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "support/PlatformTest.h"

using platform::Color;
using platform::Rect;

namespace {

// Keeps the callbacks in call order, so one comparison checks the whole sequence; tapping the
// toggle and then delete gives {"select all", "delete"}, for example.
struct RecordingDelegate : VLDeleteMenuDelegate {
    std::vector<std::string> calls;
    void onDeleteButtonClicked(VLDeleteMenu&) override { calls.push_back("delete"); }
    void onSelectAllButtonClicked(VLDeleteMenu&) override { calls.push_back("select all"); }
    void onDeselectAllButtonClicked(VLDeleteMenu&) override { calls.push_back("deselect all"); }
};

std::string text(const char* key) { return platform::Localization::shared().string(key); }

// Compares red, green and blue only, each within 0.01, so small rounding in a colour passes; alpha
// is never compared.
bool near(Color a, Color b) {
    return std::abs(a.red - b.red) < 0.01 && std::abs(a.green - b.green) < 0.01 && std::abs(a.blue - b.blue) < 0.01;
}

}  // namespace

class VLDeleteMenuTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window->setBackgroundColor(Color::white());
        window->addSubview(menu);
        menu->setDelegate(delegate);
    }
    // The downloads screen's place: just below its content area.
    std::shared_ptr<VLDeleteMenu> menu = platform::construct<VLDeleteMenu>(Rect(0, 568 - 64, 320, 45));
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>();
    // Members are initialised in declaration order, so window already exists when the driver is
    // built from it.
    platform::TestDriver driver{window};
};

// The delete title gains the selected count in parentheses once that count is nonzero, and the
// toggle reads deselect-all when every item is picked. Each tap reports whatever the toggle's
// title says. Traced for 2 of 5: the title is word+"(2)", not all are selected, and the toggle
// reports "select all".
TEST_F(VLDeleteMenuTest, CountsSetTheTitlesAndTheToggleReportsByThem) {
    struct Case {
        unsigned selected, total;
        std::string deleteTitle;
        bool allSelected;
        const char* toggleKey;
        const char* toggleReport;
    };
    // Every expected title is built from this word, so an empty lookup would make the cases prove
    // nothing.
    const std::string word = text("btn_delete");
    ASSERT_FALSE(word.empty());
    std::vector<Case> cases = {
        {0, 0, word, true, "label_deselect_all", "deselect all"},  // an empty list counts as all picked
        {0, 5, word, false, "label_select_all", "select all"},
        {2, 5, word + "(2)", false, "label_select_all", "select all"},
        {5, 5, word + "(5)", true, "label_deselect_all", "deselect all"},
    };
    menu->showWithAnimations([](Rect) {});
    driver.advance(VLDeleteMenu::kAnimationSeconds);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.selected) + " of " + std::to_string(c.total));
        menu->setSelectCount(c.selected, c.total);
        EXPECT_EQ(menu->deleteButton()->currentTitle(), c.deleteTitle);
        EXPECT_EQ(menu->selectButton()->currentTitle(), text(c.toggleKey));
        EXPECT_EQ(menu->isAllSelected(), c.allSelected);
        delegate->calls.clear();
        ASSERT_TRUE(driver.tap(menu->selectButton()).ok);
        ASSERT_TRUE(driver.tap(menu->deleteButton()).ok);
        EXPECT_EQ(delegate->calls, (std::vector<std::string>{c.toggleReport, "delete"}));
        // The bar never changes its own titles after a tap.
        EXPECT_EQ(menu->deleteButton()->currentTitle(), c.deleteTitle);
    }
}

// The shown place is one bar height above the constructed one, 568-64-45 = 459. Show passes the
// target to the frame block at once, while the completion block waits for the animation time.
TEST_F(VLDeleteMenuTest, ShowAndHideMoveBetweenTheTwoPlacesAndRunTheCallersBlocks) {
    EXPECT_EQ(menu->targetFrame(), Rect(0, 568 - 64 - 45, 320, 45));
    std::vector<Rect> seen;
    std::vector<bool> finished;
    auto record = [&](Rect r) { seen.push_back(r); };
    auto done = [&](bool f) { finished.push_back(f); };

    menu->showWithAnimations(record, done);
    EXPECT_EQ(seen.back(), menu->targetFrame());
    EXPECT_TRUE(finished.empty());
    driver.advance(VLDeleteMenu::kAnimationSeconds);
    EXPECT_EQ(finished.size(), 1u);
    // Showing a shown bar animates to the same place and still runs both blocks.
    menu->showWithAnimations(record, done);
    driver.advance(VLDeleteMenu::kAnimationSeconds);
    EXPECT_EQ(menu->frame(), menu->targetFrame());
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(finished.size(), 2u);

    menu->hideWithAnimations(record);  // no completion block
    driver.advance(VLDeleteMenu::kAnimationSeconds);
    EXPECT_EQ(menu->frame(), menu->originFrame());
    EXPECT_EQ(seen.back(), menu->originFrame());
}

// Taps still land, but with the delegate cleared they reach nobody, so the recorder from SetUp
// stays empty.
TEST_F(VLDeleteMenuTest, WithoutADelegateTapsReportNothing) {
    menu->setDelegate({});
    menu->setSelectCount(1, 3);
    menu->showWithAnimations([](Rect) {});
    driver.advance(VLDeleteMenu::kAnimationSeconds);
    EXPECT_TRUE(driver.tap(menu->deleteButton()).ok);
    EXPECT_TRUE(driver.tap(menu->selectButton()).ok);
    EXPECT_TRUE(delegate->calls.empty());
}

// Each styled type borders itself in its own colour. Highlighting fills the background with that
// colour and turns the title white. Releasing restores a white background and the resting text
// colour: red for the red type, black for the plain one.
TEST_F(VLDeleteMenuTest, PressingAStyledButtonFillsItAndReleasingRestoresIt) {
    struct Case {
        unsigned type;
        Color fill, restingText;
    };
    for (const Case& c : {Case{VLDeleteButton::kTypeRed, VLDeleteButton::redColor(), VLDeleteButton::redColor()},
                          Case{VLDeleteButton::kTypePlain, VLDeleteButton::greyColor(), Color::black()}}) {
        SCOPED_TRACE(c.type);
        auto button = platform::construct<VLDeleteButton>(Rect(0, 0, 127, 32), c.type);
        button->setTitle("x");
        EXPECT_EQ(button->borderColor(), c.fill);
        EXPECT_EQ(button->cornerRadius(), 3);
        EXPECT_EQ(button->borderWidth(), 0.5);
        button->setHighlighted(true);
        EXPECT_TRUE(near(button->backgroundColor(), c.fill));
        EXPECT_TRUE(near(button->titleLabel()->textColor(), Color::white()));
        button->setHighlighted(false);
        EXPECT_TRUE(near(button->backgroundColor(), Color::white()));
        EXPECT_TRUE(near(button->titleLabel()->textColor(), c.restingText));
    }
    // Other types keep the platform's look.
    auto plain = platform::construct<VLDeleteButton>(Rect(0, 0, 10, 10), 7);
    plain->setHighlighted(true);
    EXPECT_EQ(plain->backgroundColor(), Color::clear());
}

TEST_F(VLDeleteMenuTest, Snapshot) {
    auto bar = platform::construct<VLDeleteMenu>(Rect(0, 0, 320, 45));
    bar->setSelectCount(2, 5);
    bar->deleteButton()->setHighlighted(true);  // one pressed, one resting
    EXPECT_TRUE(testsupport::matchesSnapshot(*bar, kSnapshotDir, "delete_bar", 2));
}
