/*
 * Tests the "more" menu of a song screen, a VLMoreMenu that fills a content view below a
 * navigation bar and asks a SongScreen delegate for its state. setButtonTypes builds the grid of
 * buttons, and show slides a panel up over a dim cover. Tapping a button or the cover slides the
 * panel back down and hides the menu. The TestDriver taps and advances time by kAnimationSeconds.
 * Cases cover layout and images, the download and repeat buttons read from the delegate, closing,
 * running with no delegate, reopening mid-slide and a snapshot.
 */
#include <memory>
#include <string>
#include <vector>

#include "support/snapshot/SnapshotMatcher.h"

namespace {
const std::filesystem::path kSnapshotDir = std::filesystem::path(__FILE__).parent_path() / "snapshots";
}
#include "common/VLMoreMenu.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "support/PlatformTest.h"

using platform::Color;
using platform::ControlState;
using platform::Rect;

namespace {

// A delegate shaped like a song screen: tests set its three answers as plain fields before
// opening, and each reported button type is appended to clicked.
struct SongScreen : VLMoreMenuDelegate {
    bool downloaded = false;
    bool downloadable = true;
    int repeatMode = 1;
    std::vector<unsigned> clicked;
    bool isDownloaded() override { return downloaded; }
    bool isDownloadEnable() override { return downloadable; }
    int getRepeatMode() override { return repeatMode; }
    void onMenuButtonClicked(unsigned type) override { clicked.push_back(type); }
};

std::string text(const char* key) { return platform::Localization::shared().string(key); }
// Gives an empty name for a null image, so buttons without a picture compare against "".
std::string imageName(const std::shared_ptr<platform::Image>& image) { return image ? image->name() : ""; }

}  // namespace

class VLMoreMenuTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window->addSubview(content);
        content->addSubview(menu);
        menu->setDelegate(screen);
    }
    // Shows the menu and runs the slide to its end, so the panel has settled before any assertion
    // or tap.
    void open() {
        menu->show();
        driver.advance(VLMoreMenu::kAnimationSeconds);
    }
    // Returns the button of the given type from the current list, or null if none has it.
    std::shared_ptr<VLMoreMenuButton> button(unsigned type) const {
        for (auto& b : menu->buttons())
            if (b->type() == type) return b;
        return nullptr;
    }

    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>();
    // A song screen's content area below its navigation bar.
    std::shared_ptr<platform::View> content = std::make_shared<platform::View>(Rect(0, 64, 320, 504));
    // The menu fills the content view, so the panel's open y is 504 minus its height and its
    // closed y is 504, both in the content's coordinates.
    std::shared_ptr<VLMoreMenu> menu = platform::construct<VLMoreMenu>(Rect(0, 0, 320, 504));
    std::shared_ptr<SongScreen> screen = std::make_shared<SongScreen>();
    platform::TestDriver driver{window};
};

// Buttons are 76 by 100, four to a row starting 8 in. The fourth therefore sits at x = 8 + 3*76 =
// 236, and the fifth wraps to y = 100.
TEST_F(VLMoreMenuTest, ButtonsFollowTheTypesInGridOrder) {
    menu->setButtonTypes({1, 2, 3, 4, 5});  // the song screen without the download switch
    ASSERT_EQ(menu->buttons().size(), 5u);
    EXPECT_EQ(menu->buttons()[0]->type(), 1u);
    EXPECT_EQ(menu->buttons()[0]->frame(), Rect(8, 0, 76, 100));
    EXPECT_EQ(menu->buttons()[3]->frame(), Rect(8 + 3 * 76, 0, 76, 100));
    EXPECT_EQ(menu->buttons()[4]->frame(), Rect(8, 100, 76, 100));  // second row
    EXPECT_EQ(menu->buttons()[2]->textLabel()->text(), text("moremenu_artist"));
    EXPECT_EQ(imageName(menu->buttons()[1]->image(ControlState::Normal)), "more_share1@2x");
    EXPECT_EQ(imageName(menu->buttons()[1]->image(ControlState::Highlighted)), "more_share2@2x");
    // Any other type is a blank place.
    menu->setButtonTypes({9});
    EXPECT_EQ(menu->buttons().size(), 1u);
    EXPECT_EQ(menu->buttons()[0]->textLabel()->text(), "");
    EXPECT_FALSE(menu->buttons()[0]->currentImage());
}

// Each show asks the delegate again, and downloaded takes precedence over downloadable. Only a
// song that is neither gets a disabled button.
TEST_F(VLMoreMenuTest, TheDownloadButtonShowsTheSongsStateReadAtEveryShow) {
    struct Case {
        bool downloaded, downloadable;
        const char* caption;
        bool enabled;
        const char* image;
    };
    std::vector<Case> cases = {
        {true, true, VLMoreMenu::kDownloadedText, true, "more_downloaded@2x"},
        {true, false, VLMoreMenu::kDownloadedText, true, "more_downloaded@2x"},
        {false, true, VLMoreMenu::kDownloadText, true, "more_download1@2x"},
        {false, false, VLMoreMenu::kCannotDownloadText, false, "more_download_disable@2x"},
    };
    menu->setButtonTypes({0, 1, 2, 3, 4, 5});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        screen->downloaded = c.downloaded;
        screen->downloadable = c.downloadable;
        screen->clicked.clear();
        open();
        auto b = button(VLMoreMenu::kDownload);
        EXPECT_EQ(b->textLabel()->text(), c.caption);
        EXPECT_EQ(b->isEnabled(), c.enabled);
        EXPECT_EQ(imageName(b->currentImage()), c.image);
        // A downloaded song still reports the download type; a tap on a
        // disabled button does nothing, and the menu stays open.
        driver.tap(b);
        // A panel already at 504 right after the tap means the tap started the closing slide. A
        // disabled button leaves the menu open, so the cover is tapped to close it before the next
        // case.
        bool closing = menu->popupView()->frame().minY() == 504;
        EXPECT_EQ(closing, c.enabled);
        if (!c.enabled) {
            ASSERT_TRUE(driver.tapAt({160, 64 + 100}).ok);
        }
        driver.advance(VLMoreMenu::kAnimationSeconds);
        EXPECT_EQ(screen->clicked, c.enabled ? std::vector<unsigned>{0} : std::vector<unsigned>{});
        EXPECT_TRUE(menu->isHidden());
    }
}

// Modes 0, 1 and 2 pick repeat one, repeat all and random. Modes 7 and -1 leave whatever the
// previous mode set, which is why the order of the cases matters.
TEST_F(VLMoreMenuTest, TheRepeatButtonFollowsTheModeAndKeepsItsLookForUnknownModes) {
    menu->setButtonTypes({1});
    struct Case {
        int mode;
        const char* image;
        const char* captionKey;
    };
    for (const Case& c : {Case{0, "more_mode_repeat_single1@2x", "btn_repeat_one"},
                          Case{1, "more_mode_repeat_all1@2x", "btn_repeat_all"},
                          Case{2, "more_mode_random1@2x", "btn_repeat_random"},
                          Case{7, "more_mode_random1@2x", "btn_repeat_random"},  // unchanged from the last
                          Case{-1, "more_mode_random1@2x", "btn_repeat_random"}}) {
        SCOPED_TRACE(c.mode);
        screen->repeatMode = c.mode;
        menu->refreshUI();
        EXPECT_EQ(imageName(menu->buttons()[0]->image(ControlState::Normal)), c.image);
        EXPECT_EQ(menu->buttons()[0]->textLabel()->text(), text(c.captionKey));
    }
}

// The point 100 below the content's top lies above the panel and hits the cover; closing that way
// reports nothing. A button reports its type at once and not again when the slide ends.
TEST_F(VLMoreMenuTest, TheCoverClosesSilentlyAndAButtonReportsOnceAfterClosing) {
    menu->setButtonTypes({2, 3, 4, 5});
    EXPECT_TRUE(menu->isHidden());
    open();
    EXPECT_FALSE(menu->isHidden());
    EXPECT_EQ(menu->popupView()->frame().minY(), 504 - VLMoreMenu::kPanelHeight);
    // A tap above the panel lands on the dim cover.
    ASSERT_TRUE(driver.tapAt({160, 64 + 100}).ok);
    driver.advance(VLMoreMenu::kAnimationSeconds);
    EXPECT_TRUE(menu->isHidden());
    EXPECT_EQ(menu->popupView()->frame().minY(), 504);
    EXPECT_TRUE(screen->clicked.empty());

    open();
    ASSERT_TRUE(driver.tap(button(VLMoreMenu::kSimilar)).ok);
    EXPECT_EQ(screen->clicked, std::vector<unsigned>{VLMoreMenu::kSimilar});
    driver.advance(VLMoreMenu::kAnimationSeconds);
    EXPECT_TRUE(menu->isHidden());
    EXPECT_EQ(screen->clicked.size(), 1u);
}

TEST_F(VLMoreMenuTest, WithoutADelegateDownloadIsDisabledRepeatIsRepeatOneAndNothingIsReported) {
    menu->setDelegate({});
    menu->setButtonTypes({0, 1, 2});
    open();
    EXPECT_FALSE(button(VLMoreMenu::kDownload)->isEnabled());
    EXPECT_EQ(imageName(button(VLMoreMenu::kRepeatMode)->image(ControlState::Normal)), "more_mode_repeat_single1@2x");
    EXPECT_TRUE(driver.tap(button(VLMoreMenu::kShare)).ok);
    driver.advance(VLMoreMenu::kAnimationSeconds);
    EXPECT_TRUE(menu->isHidden());
    EXPECT_TRUE(screen->clicked.empty());
}

TEST_F(VLMoreMenuTest, Snapshot) {
    auto host = std::make_shared<platform::View>(Rect(0, 0, 320, 300));
    host->setBackgroundColor(Color::white());
    auto songMenu = platform::construct<VLMoreMenu>(host->bounds());
    host->addSubview(songMenu);
    songMenu->setDelegate(screen);
    screen->downloaded = false;
    screen->downloadable = false;
    screen->repeatMode = 2;
    songMenu->setButtonTypes({0, 1, 2, 3, 4, 5});
    songMenu->show();
    advance(VLMoreMenu::kAnimationSeconds);
    EXPECT_TRUE(testsupport::matchesSnapshot(*host, kSnapshotDir, "more_menu", 1));
}

// Reopening halfway through a hide must cancel that hide's end. After a full second the panel
// rests at its open y, and a button still takes taps.
TEST_F(VLMoreMenuTest, ReopenedWhileItSlidesAwayItStaysOpen) {
    menu->setButtonTypes({1, 2, 3});
    open();
    menu->hide();
    driver.advance(0.1);  // half way down
    menu->show();
    driver.advance(1);
    EXPECT_FALSE(menu->isHidden()) << "the closing slide's end hid the reopened menu";
    EXPECT_EQ(menu->popupView()->frame().minY(), menu->frame().height() - VLMoreMenu::kPanelHeight);
    EXPECT_TRUE(driver.tap(button(2)).ok);
}
