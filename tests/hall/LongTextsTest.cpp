// Texts of megabytes served by the stand-in, inside the answer's bound: the
// screens show their beginning where their rows show text, as for any text.
#include <algorithm>
#include <string>

#include "HallTestSupport.h"
#include "common/DictionaryAccessors.h"
#include "hall/FeedCommentCell.h"
#include "hall/FeedCommentViewController.h"
#include "hall/HallTableViewCell.h"
#include "hall/HallTableViewDelegate.h"
#include "hall/VLHallViewController.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Painter.h"

namespace {

using halltest::HallTest;
using standin::HallService;

constexpr std::size_t kSevenMegabytes = 7 * 1000 * 1000;
// Seven megabytes served, read and cut: large work, not a usual answer.
const double kSevenMegabyteWait = testsupport::realTimeBound(testsupport::kLargeWorkWaitSeconds);
const std::string kBeginning = "Beginning of a long text. ";

std::string longText() {
    std::string text = kBeginning;
    while (text.size() < kSevenMegabytes) text += "The quick brown fox jumps over the lazy dog 一二三四五 ";
    return text;
}

nlohmann::json commentOf(const std::string& cid, const std::string& text) {
    return {{"cid", cid}, {"uid", "8"}, {"obj_id", "f1"}, {"score", 1}, {"time", "1700000000"}, {"contents", text},
            {"user", {{"icon_url", ""}, {"private_info", {{"nickname", "N"}}}}}};
}

class LongTextsTest : public HallTest {
protected:
    // Whether the label's top (its first line, or two lines' height for a
    // label that centres a shorter text) has ink, as the window draws it.
    bool firstLineIsDrawn(const std::shared_ptr<platform::Label>& label) {
        window->layoutIfNeeded();
        platform::ViewRenderer renderer(window->bounds().size);
        renderer.render(*window);
        const platform::Rect line =
            label->convertRectTo(platform::Rect(0, 0, label->bounds().width(), 2.5 * label->font().size), window.get());
        int ink = 0;
        for (double y = std::max(0.0, line.minY()); y < std::min(line.maxY(), window->bounds().height()); y += 0.5)
            for (double x = line.minX(); x < line.maxX(); x += 0.5)
                if (renderer.pixel(int(x * renderer.scale()), int(y * renderer.scale())).red < 0.8) ++ink;
        return ink > 20;
    }
};

}  // namespace

// A feed whose text or previewed comment is one string of 7 MB (one such
// feed an answer: two would pass the answer's bound): its row shows the
// text's beginning, no taller than a row measures.
class LongFeedTextTest : public LongTextsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LongFeedTextTest, ShowsItsBeginning) {
    const bool inPreview = GetParam();
    hall->setCategories("zh", {{3, "Pop"}});
    auto feed = HallService::makeFeed("101", "7", "Pop");
    if (inPreview)
        feed["comment"] = {{"ordinary_area", nlohmann::json::array({commentOf("5", longText())})}};
    else
        feed["owner_comment"] = longText();
    hall->addFeed(3, feed);
    auto screen = std::make_shared<VLHallViewController>();
    push(screen);
    ASSERT_TRUE(waitFor([&] { return screen->shareTableView()->numberOfRows(0) > 0; }, kSevenMegabyteWait));
    settle(1);
    const auto& shown = *screen->shareTableViewDelegate()->feeds().front();
    const auto& text = inPreview ? shown.commentContent : shown.content;
    ASSERT_TRUE(text);
    EXPECT_LE(text->size(), kLongestRecordText) << "cut where it is read";
    EXPECT_EQ(text->rfind(kBeginning, 0), 0u);

    auto row = std::dynamic_pointer_cast<HallTableViewCell>(screen->shareTableView()->cellForRow({0, 0}));
    ASSERT_TRUE(row);
    auto label = inPreview ? row->victorDes2 : row->description;
    EXPECT_TRUE(driver->isVisible(*label));
    EXPECT_EQ(label->text().rfind(kBeginning, 0), 0u);
    EXPECT_LE(label->frame().height(), platform::kTallestMeasuredText + 3);
    EXPECT_TRUE(firstLineIsDrawn(label)) << "the text's beginning is seen";
}

INSTANTIATE_TEST_SUITE_P(FeedTextAndCommentPreview, LongFeedTextTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "CommentPreview" : "FeedText"; });

// A comment of 7 MB on a feed's page starts right under its author's name,
// as every comment does.
TEST_F(LongTextsTest, AFeedPagesSevenMegabyteCommentShowsItsBeginning) {
    signIn();
    hall->addComment("feed", "f1", commentOf("1", longText()));
    auto page = std::make_shared<FeedCommentViewController>();
    auto feed = std::make_shared<DBFeedItem>();
    feed->feedID = "f1";
    page->setFeed(feed);
    push(page);
    ASSERT_TRUE(waitFor([&] { return page->commentArr().size() == 1; }, kSevenMegabyteWait));
    settle(1);
    auto row = std::dynamic_pointer_cast<FeedCommentCell>(page->commentTb()->cellForRow({0, 0}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->userComment->text().rfind(kBeginning, 0), 0u);
    EXPECT_DOUBLE_EQ(row->userComment->frame().minY(), 40);
    EXPECT_TRUE(firstLineIsDrawn(row->userComment)) << "not a blank screen above the text";
}
