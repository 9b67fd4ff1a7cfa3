/*
 * Tests the pull-to-refresh header and footer views on a 320 by 400 table, driving them with
 * simulated drags, layout passes and the test clock. Rows supplies a settable number of cells, and
 * showRows reloads and lays out so the content size follows the count (20 rows of 44 points give
 * 880). Each test attaches a view with setScrollView, after which the view follows the table's
 * offset: Idle, then Ready once pulled past 64 points, then Refreshing on release, then Idle after
 * endRefreshing. countStarts counts calls to the begin-refreshing block in the fixture's starts
 * field.
 */
#include <memory>
#include <string>

#include "common/QeRefreshFooterView.h"
#include "common/QeRefreshHeaderView.h"
#include "common/TimeUtils.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "support/PlatformTest.h"

using platform::Rect;

namespace {

// Ignores the section and returns count, so a test changes the list's length by setting count and
// then reloading.
struct Rows : platform::TableViewDataSource {
    int count = 0;
    int numberOfRows(platform::TableView&, int) override { return count; }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath) override {
        auto cell = table.dequeueReusableCell("row");
        // Reuses a "row" cell when the table has one and otherwise makes a default cell with that
        // identifier.
        return cell ? cell : std::make_shared<platform::TableViewCell>(platform::TableViewCell::Style::Default, "row");
    }
};

// Puts text in place of the first "%@" of a localised format, the way the header builds its label;
// it is only called with formats that contain "%@".
std::string fill(const std::string& format, const std::string& text) {
    auto at = format.find("%@");
    return format.substr(0, at) + text + format.substr(at + 2);
}

}  // namespace

class QeRefreshViewTest : public testsupport::PlatformTest {
protected:
    // Vertical bounce lets a drag move the offset even when the rows do not fill the list, as in
    // the three-row footer test.
    void SetUp() override {
        PlatformTest::SetUp();
        table->setDataSource(rows);
        table->setAlwaysBounceVertical(true);
    }
    // Reloading and then laying out at once settles the content size and the refresh views' frames
    // before anything is asserted.
    void showRows(int count) {
        rows->count = count;
        table->reloadData();
        table->layoutIfNeeded();
    }
    // A finger pulling the list down (positive) or up (negative) by dy.
    void drag(double dy) {
        table->beginDragging();
        table->dragBy({0, dy});
    }
    template <class View>
    void countStarts(const std::shared_ptr<View>& view) {
        view->setBeginRefreshingBlock([this](QeRefreshBaseView&) { ++starts; });
    }

    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<platform::TableView> table = std::make_shared<platform::TableView>(Rect(0, 0, 320, 400));
    int starts = 0;
};

// Each dragBy here is measured from where the drag began: 64 stays at the threshold, 64.5 passes
// it, and 64 again returns to it. The header starts above the content at y -64.
TEST_F(QeRefreshViewTest, TheHeaderArmsJustPastSixtyFourPointsAndRefreshesWhenLetGo) {
    auto header = platform::construct<QeRefreshHeaderView>("hall");
    header->setScrollView(table);
    countStarts(header);
    showRows(20);
    EXPECT_EQ(header->frame(), Rect(0, -64, 320, 64));
    EXPECT_EQ(header->state(), QeRefreshStateIdle);

    drag(64);  // exactly the threshold: not armed
    EXPECT_EQ(header->state(), QeRefreshStateIdle);
    // Arming needs a pull strictly greater than 64 points.
    table->dragBy({0, 64.5});
    EXPECT_EQ(header->state(), QeRefreshStateReady);
    EXPECT_EQ(header->statusLabel()->text(), platform::Localization::shared().string("label_let_refresh"));
    table->dragBy({0, 64});  // back to the threshold: disarmed
    EXPECT_EQ(header->state(), QeRefreshStateIdle);
    table->dragBy({0, 90});
    table->endDragging();
    // Letting go while armed starts one refresh; a top inset of 64 and an offset of -64 keep the
    // whole header visible.
    EXPECT_EQ(header->state(), QeRefreshStateRefreshing);
    EXPECT_EQ(starts, 1);
    // The header stays in view while loading.
    EXPECT_EQ(table->contentInset().top, 64);
    EXPECT_EQ(table->contentOffset().y, -64);
    EXPECT_TRUE(header->activityView()->isAnimating());
    EXPECT_TRUE(header->arrowImage()->isHidden());

    // Dragging while loading changes nothing.
    drag(200);
    table->endDragging();
    EXPECT_EQ(header->state(), QeRefreshStateRefreshing);
    EXPECT_EQ(starts, 1);

    header->endRefreshing();
    // endRefreshing finishes on the run loop, so the state, the inset and the saved time are only
    // back after one pass.
    loop().runOnce();
    EXPECT_EQ(header->state(), QeRefreshStateIdle);
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_FALSE(header->activityView()->isAnimating());
    EXPECT_TRUE(header->lastUpdateTime().has_value());
}

// A refresh saves its time under "QeRefreshHeaderView_" followed by the tag. A tagged header that
// never refreshed writes nothing, and an untagged one writes no key at all. Before any refresh,
// the labels are empty.
TEST_F(QeRefreshViewTest, LastUpdateTimesAreKeptPerTagAcrossRestarts) {
    auto& defaults = platform::UserDefaults::standard();
    auto hall = platform::construct<QeRefreshHeaderView>("hall");
    auto mine = platform::construct<QeRefreshHeaderView>("MyShare");
    auto untagged = platform::construct<QeRefreshHeaderView>(std::nullopt);
    hall->setScrollView(table);
    auto otherTable = std::make_shared<platform::TableView>(Rect(0, 0, 320, 400));
    mine->setScrollView(otherTable);
    auto thirdTable = std::make_shared<platform::TableView>(Rect(0, 0, 320, 400));
    untagged->setScrollView(thirdTable);
    EXPECT_EQ(hall->lastUpdateTimeLabel()->text(), "");
    EXPECT_EQ(untagged->lastUpdateTimeLabel()->text(), "");

    for (auto& h : {hall, untagged}) {
        h->beginRefreshing();
        // A header that is not on screen waits in Pending until the first layout, so layout is
        // forced before the state is checked.
        h->scrollView()->layoutIfNeeded();
        ASSERT_EQ(h->state(), QeRefreshStateRefreshing);
        h->endRefreshing();
    }
    loop().runOnce();
    // The test clock does not move during the loop pass, so the saved time equals the current
    // time.
    double now = clock->secondsSince1970();
    EXPECT_EQ(defaults.doubleForKey("QeRefreshHeaderView_hall"), now);
    EXPECT_FALSE(defaults.hasKey("QeRefreshHeaderView_MyShare"));
    EXPECT_FALSE(defaults.hasKey("QeRefreshHeaderView_"));
    // The untagged header shows its time only for this run.
    EXPECT_NE(untagged->lastUpdateTimeLabel()->text(), "");

    // A restart: the list opened again shows the time of its last refresh.
    defaults.reload();
    // After the defaults are reloaded, a fresh header with the same tag reads the saved time back
    // and shows the same text.
    auto reopened = platform::construct<QeRefreshHeaderView>("hall");
    reopened->setScrollView(std::make_shared<platform::TableView>(Rect(0, 0, 320, 400)));
    EXPECT_EQ(reopened->lastUpdateTime(), now);
    EXPECT_EQ(reopened->lastUpdateTimeLabel()->text(), hall->lastUpdateTimeLabel()->text());
    EXPECT_NE(reopened->lastUpdateTimeLabel()->text(), "");
}

TEST_F(QeRefreshViewTest, TodayMeansTheSameYearMonthAndDay) {
    auto& texts = platform::Localization::shared();
    const double now = clock->secondsSince1970();
    const double day = 24 * 3600;
    struct Case {
        const char* name;
        double then;
        std::string pattern;
        bool today;
    };
    std::vector<Case> cases = {
        {"a minute ago", now - 60, "HH:mm", true},
        // The same day of the month in an earlier month or year is not today.
        {"same day of an earlier month", now - 31 * day, "MM-dd HH:mm", false},
        {"same day of the month a year ago", now - 365 * day, "yyyy-MM-dd HH:mm", false},
        {"earlier this year", now - 40 * day, "MM-dd HH:mm", false},
    };
    auto header = platform::construct<QeRefreshHeaderView>("task42");
    header->setScrollView(table);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Checking isSameDay first makes a wrong row in the table fail here and not as a label
        // mismatch.
        ASSERT_EQ(TimeUtils::isSameDay(c.then, now), c.today);
        header->setLastUpdateTime(c.then);
        std::string time = TimeUtils::format(c.then, c.pattern);
        // A same-day time is wrapped in title_today before it goes into title_last_update.
        if (c.today) time = fill(texts.string("title_today"), time);
        EXPECT_EQ(header->lastUpdateTimeLabel()->text(), fill(texts.string("title_last_update"), time));
    }
}

// With 132 points of rows in a 400-point list, the footer sits at the list's bottom edge (400),
// not at the end of the content. It has no update-time label. Pulling up past 64 points arms it,
// and letting go starts one refresh that records 3 rows. The bottom inset of 64 + 268 keeps the
// footer in view below the short content.
TEST_F(QeRefreshViewTest, AFooterUnderShortContentArmsPastSixtyFourAndKeepsTheGapWhileLoading) {
    auto footer = platform::construct<QeRefreshFooterView>();
    footer->setScrollView(table);
    // The hall's empty-list case: the block ends the load at once.
    footer->setBeginRefreshingBlock([this](QeRefreshBaseView& view) {
        ++starts;
        view.endRefreshing();
    });
    showRows(3);  // 132 points of rows in a 400-point list
    EXPECT_EQ(footer->frame(), Rect(0, 400, 320, 64));
    EXPECT_EQ(footer->lastUpdateTimeLabel()->superview(), nullptr);

    drag(-64);
    EXPECT_EQ(footer->state(), QeRefreshStateIdle);
    table->dragBy({0, -65});
    EXPECT_EQ(footer->state(), QeRefreshStateReady);
    table->endDragging();
    EXPECT_EQ(footer->state(), QeRefreshStateRefreshing);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(footer->lastRefreshCount(), 3);
    EXPECT_EQ(table->contentInset().bottom, 64 + (400 - 132));

    // The block ends the refresh at once, but the footer stays Refreshing until kEndDelaySeconds
    // have passed; the state is checked 0.01 s before and after that.
    advance(QeRefreshFooterView::kEndDelaySeconds - 0.01);
    EXPECT_EQ(footer->state(), QeRefreshStateRefreshing);
    advance(0.02);
    EXPECT_EQ(footer->state(), QeRefreshStateIdle);
    EXPECT_EQ(table->contentInset().bottom, 0);
}

TEST_F(QeRefreshViewTest, ANextPageFromTheFooterLeavesTheListWhereTheUserWas) {
    auto footer = platform::construct<QeRefreshFooterView>();
    footer->setScrollView(table);
    countStarts(footer);
    showRows(20);  // 880 points: 480 do not fit
    EXPECT_EQ(footer->frame().minY(), 880);
    // There are 480 scrollable points plus a further 70, which is past the 64-point threshold.
    drag(-(480 + 70));
    table->endDragging();
    ASSERT_EQ(footer->state(), QeRefreshStateRefreshing);
    double held = table->contentOffset().y;
    // The offset is held at 880 + 64 - 400 = 544, so the footer is fully in view.
    EXPECT_EQ(held, 880 + 64 - 400);

    showRows(30);  // the next page arrived
    // With 30 rows the content is 1320 points, and the footer moves to the new end.
    EXPECT_EQ(footer->frame().minY(), 30 * 44);
    footer->endRefreshing();
    advance(QeRefreshFooterView::kEndDelaySeconds);
    EXPECT_EQ(footer->state(), QeRefreshStateIdle);
    // Ending the refresh after the next page arrives keeps the offset at 544 rather than snapping
    // back.
    EXPECT_EQ(table->contentOffset().y, held);
}

// beginRefreshing before the first layout only marks the header Pending. The first layout starts
// the refresh exactly once, and later layouts do not start it again.
TEST_F(QeRefreshViewTest, BeginRefreshingBeforeTheListIsOnScreenStartsOnceAtTheFirstLayout) {
    auto header = platform::construct<QeRefreshHeaderView>("hall");
    header->setScrollView(table);
    countStarts(header);
    rows->count = 5;
    table->reloadData();
    header->beginRefreshing();
    EXPECT_EQ(header->state(), QeRefreshStatePending);
    EXPECT_EQ(starts, 0);
    table->layoutIfNeeded();
    EXPECT_EQ(header->state(), QeRefreshStateRefreshing);
    EXPECT_EQ(starts, 1);
    table->setNeedsLayout();
    table->layoutIfNeeded();
    EXPECT_EQ(starts, 1);

    // On screen, a refresh from code starts at once.
    auto window = std::make_shared<platform::Window>();
    // Inside a window the list counts as on screen, so beginRefreshing starts at once and the
    // shared starts counter reaches 2.
    auto listed = std::make_shared<platform::TableView>(Rect(0, 64, 320, 400));
    window->addSubview(listed);
    auto second = platform::construct<QeRefreshHeaderView>(std::nullopt);
    second->setScrollView(listed);
    countStarts(second);
    second->beginRefreshing();
    EXPECT_EQ(second->state(), QeRefreshStateRefreshing);
    EXPECT_EQ(starts, 2);
}

// A refresh view handed to a second list leaves the first and follows the
// second, header and footer alike.
TEST_F(QeRefreshViewTest, AViewMovedToASecondListFollowsIt) {
    auto second = std::make_shared<platform::TableView>(Rect(0, 0, 320, 400));
    second->setDataSource(rows);
    second->setAlwaysBounceVertical(true);
    auto header = platform::construct<QeRefreshHeaderView>("hall");
    auto footer = platform::construct<QeRefreshFooterView>();
    header->setScrollView(table);
    footer->setScrollView(table);
    showRows(20);
    // Reassigning both views moves them to the second list's view tree.
    header->setScrollView(second);
    footer->setScrollView(second);
    second->reloadData();
    second->layoutIfNeeded();
    EXPECT_EQ(header->scrollView(), second);
    EXPECT_EQ(header->superview().get(), second.get());
    EXPECT_EQ(footer->superview().get(), second.get());

    second->beginDragging();
    second->dragBy({0, 100});
    // A 100-point pull is past 64, so the header now reacts to the second list.
    EXPECT_EQ(header->state(), QeRefreshStateReady) << "the header follows the second list";
    second->endDragging();
    EXPECT_EQ(header->state(), QeRefreshStateRefreshing);

    second->beginDragging();
    // An upward pull of 900 goes far past the end of 880 points of content.
    second->dragBy({0, -900});
    EXPECT_NE(footer->state(), QeRefreshStateIdle) << "the footer follows the second list";
}

TEST_F(QeRefreshViewTest, ARemovedViewNoLongerFollowsTheList) {
    auto header = platform::construct<QeRefreshHeaderView>("hall");
    header->setScrollView(table);
    showRows(20);
    // Removing the header from its list also clears scrollView, so a 150-point pull no longer arms
    // it.
    header->removeFromSuperview();
    EXPECT_EQ(header->scrollView(), nullptr);
    drag(150);
    EXPECT_EQ(header->state(), QeRefreshStateIdle);

    // free() from an owner does the same while the view stays attached.
    auto footer = platform::construct<QeRefreshFooterView>();
    footer->setScrollView(table);
    // free() stops the footer following the table while it remains a subview.
    footer->free();
    table->dragBy({0, -900});
    EXPECT_EQ(footer->state(), QeRefreshStateIdle);
}
