/*
 * Tests the home screen's small parts, each built alone in a bare window: the count tile, the link
 * row, the hot song cell and the report panel. Each test checks frames, images and fonts, then
 * taps. watch records each tapped button's tag in tapped, and tapOver taps the window point at a
 * part's centre, so hit testing decides which button the touch reaches.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "screens/home/ActivityView.h"
#include "screens/home/HotSongCell.h"
#include "screens/home/SingleFeedView.h"
#include "screens/home/ThirdPartView.h"
#include "support/PlatformTest.h"

using platform::ControlState;
using platform::Rect;

namespace {

// A missing image gives an empty name, so the comparison fails instead of crashing.
std::string imageName(const std::shared_ptr<platform::Image>& image) { return image ? image->name() : ""; }

class SongScreenTilesTest : public testsupport::PlatformTest {
protected:
    // Counts taps on a button, by its tag.
    void watch(const std::shared_ptr<platform::Button>& button) {
        // The tag is read when the tap comes, so a tag set after watch is still the one recorded.
        button->addAction(platform::ControlEvent::TouchUpInside,
                          [this](const std::shared_ptr<platform::Control>& sender) { tapped.push_back(sender->tag()); });
    }

    // A touch on a part that takes no touches of its own (a label, an icon)
    // goes to the button under it.
    bool tapOver(const std::shared_ptr<platform::View>& part) {
        // findByText finds nothing: false, so the caller's ASSERT fails.
        if (!part) return false;
        // The centre of the part's own bounds, converted to window points, is where the driver
        // taps.
        return driver.tapAt(part->convertPointTo(part->bounds().center(), window.get())).ok;
    }

    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>();
    platform::TestDriver driver{window};
    std::vector<int> tapped;
};

}  // namespace

// The tile is 106 wide; the 19-wide icon sits at x 44, about (106 - 19) / 2 = 43.5, and the number
// is centred under it.
TEST_F(SongScreenTilesTest, CountTileShowsZeroUntilACountArrives) {
    auto tile = platform::construct<ActivityView>(Rect(107, 300, 106, 44));
    window->addSubview(tile);
    EXPECT_EQ(tile->numLb()->text(), "0");
    EXPECT_EQ(tile->numLb()->frame(), Rect(0, 24, 106, 14));
    EXPECT_EQ(tile->numLb()->textAlignment(), platform::TextAlignment::Center);
    EXPECT_EQ(tile->iconIv()->frame(), Rect(44, 6, 19, 19));
    EXPECT_EQ(imageName(tile->iconIv()->image()), "single_share@2x");
    EXPECT_EQ(tile->bgBtn()->frame(), Rect(0, 0, 106, 44));
    EXPECT_EQ(imageName(tile->bgBtn()->backgroundImage(ControlState::Highlighted)), "single_activity@2x");

    // The screen tags the button and listens; a tap on the number reaches it.
    tile->bgBtn()->setTag(1);
    watch(tile->bgBtn());
    ASSERT_TRUE(driver.tap(tile->bgBtn()).ok);
    ASSERT_TRUE(tapOver(tile->numLb()));
    ASSERT_TRUE(tapOver(tile->iconIv()));
    // A direct tap, a tap on the number and a tap on the icon all reach the same button with tag
    // 1.
    EXPECT_EQ(tapped, (std::vector<int>{1, 1, 1}));
}

TEST_F(SongScreenTilesTest, LinkRowHasIconTextArrowAndHairline) {
    auto row = platform::construct<ThirdPartView>(Rect(0, 44, 320, 52));
    window->addSubview(row);
    EXPECT_EQ(row->iconIv()->frame(), Rect(20, 11, 34, 29));
    EXPECT_EQ(row->detailLb()->frame(), Rect(75, 0, 180, 52));
    EXPECT_EQ(row->arrowIv()->frame(), Rect(290, 18, 15, 15));
    EXPECT_EQ(imageName(row->arrowIv()->image()), "single_indicator@2x");
    // The hairline is the row's last half point, 51.5 + 0.5 = 52; it starts under the text at 75
    // and runs to the edge, 320 - 75 = 245.
    EXPECT_EQ(row->line()->frame(), Rect(75, 51.5, 245, 0.5));
    EXPECT_EQ(row->line()->backgroundColor(), platform::Color::gray(0.871));

    row->detailLb()->setText("Youtube Videos");
    row->bgBtn()->setTag(2);
    watch(row->bgBtn());
    // The tap lands on the text, and the button tagged 2 under it takes it.
    ASSERT_TRUE(tapOver(driver.findByText("Youtube Videos")));
    EXPECT_EQ(tapped, std::vector<int>{2});
}

TEST_F(SongScreenTilesTest, HotSongCellLaysOutCoverNameAndSinger) {
    HotSongCell cell;
    EXPECT_EQ(cell.reuseIdentifier(), "hot song cell");
    EXPECT_EQ(HotSongCell::kHeight, 72);
    EXPECT_EQ(cell.songCover()->frame(), Rect(20, 7.5, 57, 57));
    EXPECT_EQ(imageName(cell.songCover()->image()), "history_noresult_default@2x.jpg");
    EXPECT_GT(cell.songCover()->borderWidth(), 0);
    EXPECT_EQ(cell.songName()->frame(), Rect(92, 20, 200, 20));
    EXPECT_EQ(cell.songName()->font(), platform::Font::system(15));
    EXPECT_EQ(cell.songSinger()->frame(), Rect(92, 40, 200, 16));
    EXPECT_EQ(cell.songSinger()->font(), platform::Font::system(13));
    // The hairline ends at the cell's width, 87 + 233 = 320, on the last half point of the 72-high
    // cell.
    EXPECT_EQ(cell.line()->frame(), Rect(87, 71.5, 233, 0.5));
    // The parts belong to the content view, not the cell itself.
    for (const auto& part : {std::static_pointer_cast<platform::View>(cell.songCover()),
                             std::static_pointer_cast<platform::View>(cell.songName()),
                             std::static_pointer_cast<platform::View>(cell.line())})
        EXPECT_EQ(part->superview(), cell.contentView());
}

// The rows' texts are the same Chinese strings in both languages, so findByText finds them
// whatever the language.
TEST_F(SongScreenTilesTest, ReportPanelRowsCarryTheirTagsAndTheSameTextsInEveryLanguage) {
    for (const std::string language : {"en", "zh-Hans"}) {
        platform::Localization::shared().setLanguage(language);
        // The panel is 137 high, at the foot of a 568-high screen: its top is at 431.
        auto panel = platform::construct<SingleFeedView>(Rect(0, 568 - 137, 320, 137));
        window->addSubview(panel);
        struct Row {
            std::shared_ptr<platform::Button> button;
            int tag;
            double y;
            std::string text;
        } rows[] = {{panel->firBtn(), 0, 0, "图片报错"}, {panel->senBtn(), 1, 44.5, "播放报错"},
                    {panel->thirBtn(), 2, 94, "歌词报错"}};
        // tapped is shared across the loop; clearing it keeps one language's taps out of the next
        // one's check.
        tapped.clear();
        for (const auto& row : rows) {
            EXPECT_EQ(row.button->tag(), row.tag);
            EXPECT_EQ(row.button->frame(), Rect(0, row.y, 320, 44));
            EXPECT_EQ(row.button->backgroundColor(), platform::Color::white());
            watch(row.button);
            ASSERT_TRUE(tapOver(driver.findByText(row.text))) << language << " " << row.text;
        }
        EXPECT_EQ(tapped, (std::vector<int>{0, 1, 2})) << language;
        // The gap before the third row shows the panel's grey.
        auto gap = window->hitTest({160, 568 - 137 + 91});
        EXPECT_EQ(gap, panel);
        // Removing the panel leaves the next language's panel as the only one under its taps.
        panel->removeFromSuperview();
    }
}
