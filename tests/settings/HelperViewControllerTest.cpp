/*
 * Tests the help screen: seven question sections that start closed and open one at a time when
 * their header is tapped. Row heights come from the measured paragraph plus padding that depends
 * on the row's place in its section. Each header's state is read through tagged subviews: the
 * marker, the arrow image, the title colour and the top line. The fixture pushes the screen and
 * keeps its inner table, whose row counts show which sections are open.
 */
#include "settings/HelperViewController.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/DevicePixels.h"
#include "platform/ui/Painter.h"
#include "SettingsTestSupport.h"

using namespace settingstest;

namespace {

class HelperViewControllerTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        help = std::make_shared<HelperViewController>();
        push(help);
        // tableView() returns a wrapper; its own tableView() is the platform table whose sections
        // and rows the tests count.
        table = help->tableView()->tableView();
    }
    void tapHeader(int section) {
        // Headers scroll with the list; bring the section into view first.
        table->scrollRectToVisible(table->rectForHeader(section), false);
        settle(0.1);
        auto header = help->headerForSection(section);
        ASSERT_TRUE(header) << section;
        // The tap result carries an error text, which is printed with the section when the tap
        // fails.
        auto tapped = driver->tap(header);
        ASSERT_TRUE(tapped) << section << ": " << tapped.error;
        settle(0.1);
    }
    static bool markerShown(const std::shared_ptr<platform::View>& header) {
        // A header shows as open when its marker subview, found by tag, is not hidden.
        return !header->viewWithTag(HelperViewController::kMarkerTag)->isHidden();
    }
    static std::string arrow(const std::shared_ptr<platform::View>& header) {
        auto view = std::static_pointer_cast<platform::ImageView>(header->viewWithTag(HelperViewController::kArrowTag));
        // The arrow's image name tells the states apart: help_arrow2@2x when open, help_arrow1@2x
        // when closed.
        return view->image()->name();
    }

    std::shared_ptr<HelperViewController> help;
    std::shared_ptr<platform::TableView> table;
};

TEST_F(HelperViewControllerTest, SevenQuestionsStartClosedUnderTheTitle) {
    EXPECT_EQ(help->titleLabel()->text(), text("title_help"));
    EXPECT_EQ(help->tableView()->frame().minY(), 76);
    // A closed section reports zero rows while rowTexts keeps its full paragraphs, 3, 4, 3, 3, 2,
    // 1 and 2 of them.
    ASSERT_EQ(table->numberOfSections(), 7);
    const std::vector<int> counts = {3, 4, 3, 3, 2, 1, 2};
    for (int s = 0; s < 7; ++s) {
        EXPECT_EQ(table->numberOfRows(s), 0) << s;
        EXPECT_EQ(help->rowTexts()[s].size(), static_cast<size_t>(counts[s]));
        // Title keys are numbered from 1, so section 0 uses label_help_title1; row keys follow the
        // same scheme, so section 1 row 3 is label_help_content2.4.
        EXPECT_EQ(help->sectionTitles()[s], text("label_help_title" + std::to_string(s + 1)));
    }
    EXPECT_EQ(help->rowTexts()[1][3], text("label_help_content2.4"));
}

TEST_F(HelperViewControllerTest, OpeningAnotherQuestionClosesTheFirst) {
    tapHeader(1);
    EXPECT_EQ(table->numberOfRows(1), 4);
    EXPECT_TRUE(markerShown(help->headerForSection(1)));
    EXPECT_EQ(arrow(help->headerForSection(1)), "help_arrow2@2x");
    // Opening section 4 closes section 1 and puts its marker and arrow back to closed.
    tapHeader(4);
    EXPECT_EQ(table->numberOfRows(1), 0);
    EXPECT_EQ(table->numberOfRows(4), 2);
    EXPECT_FALSE(markerShown(help->headerForSection(1)));
    EXPECT_EQ(arrow(help->headerForSection(1)), "help_arrow1@2x");
    EXPECT_TRUE(markerShown(help->headerForSection(4)));
    // Tapping the open section's header again closes it, leaving no section open.
    tapHeader(4);
    EXPECT_EQ(table->numberOfRows(4), 0);
    EXPECT_FALSE(markerShown(help->headerForSection(4)));
}

TEST_F(HelperViewControllerTest, AParagraphAloneIsPaddedAboveAndBelowWithItsBottomLine) {
    tapHeader(5);
    ASSERT_EQ(table->numberOfRows(5), 1);
    const std::string& paragraph = help->rowTexts()[5][0];
    // The paragraph's height is taken in whole device pixels: the rows below start on one.
    double textHeight = platform::ceilToDevicePixels(platform::measureText(paragraph, platform::Font::system(15), 240).height);
    // A row alone in its section is padded 15 above and 15 below, so it is 30 taller than its
    // text, with the paragraph at y 15.
    EXPECT_DOUBLE_EQ(help->heightForRow(*help->tableView(), {5, 0}), textHeight + 30);
    auto cell = help->cellForRow(*help->tableView(), {5, 0});
    EXPECT_FALSE(cell->contentView()->viewWithTag(HelperViewController::kBottomLineTag)->isHidden());
    EXPECT_EQ(cell->contentView()->viewWithTag(HelperViewController::kParagraphTag)->frame().minY(), 15);
}

TEST_F(HelperViewControllerTest, RowPaddingFollowsThePositionInTheSection) {
    tapHeader(1);
    auto& list = *help->tableView();
    auto height = [&](int row) {
        return platform::ceilToDevicePixels(
            platform::measureText(help->rowTexts()[1][row], platform::Font::system(15), 240).height);
    };
    // The first and last rows add 15 and a middle row adds 5; the middle row's paragraph sits at y
    // 0 with its bottom line hidden.
    EXPECT_DOUBLE_EQ(help->heightForRow(list, {1, 0}), height(0) + 15);
    EXPECT_DOUBLE_EQ(help->heightForRow(list, {1, 1}), height(1) + 5);
    EXPECT_DOUBLE_EQ(help->heightForRow(list, {1, 3}), height(3) + 15);
    auto middle = help->cellForRow(list, {1, 1});
    EXPECT_TRUE(middle->contentView()->viewWithTag(HelperViewController::kBottomLineTag)->isHidden());
    EXPECT_EQ(middle->contentView()->viewWithTag(HelperViewController::kParagraphTag)->frame().minY(), 0);
}

TEST_F(HelperViewControllerTest, TheLastQuestionIsRedInEveryState) {
    // Opaque pure red, compared against the last section's title before and after it is tapped.
    auto red = platform::Color{1, 0, 0, 1};
    auto titleColor = [&](int s) {
        return std::static_pointer_cast<platform::Label>(
                   help->headerForSection(s)->viewWithTag(HelperViewController::kTitleTag))
            ->textColor();
    };
    tapHeader(6);
    EXPECT_EQ(titleColor(6), red);
    EXPECT_EQ(titleColor(0), platform::Color::black());
    tapHeader(6);
    EXPECT_EQ(titleColor(6), red);
    // The first header shows its top line and the last one hides it.
    EXPECT_FALSE(help->headerForSection(0)->viewWithTag(HelperViewController::kTopLineTag)->isHidden());
    EXPECT_TRUE(help->headerForSection(6)->viewWithTag(HelperViewController::kTopLineTag)->isHidden());
}

}  // namespace
