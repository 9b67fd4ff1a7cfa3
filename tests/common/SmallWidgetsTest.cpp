#include <memory>

#include "common/CUSFlashLabel.h"
#include "common/ImageUtils.h"
#include "common/VelmoPageControl.h"
#include "platform/render/ViewRenderer.h"
#include "support/PlatformTest.h"

using platform::Color;
using platform::Rect;

class SmallWidgetsTest : public testsupport::PlatformTest {};

TEST_F(SmallWidgetsTest, TheShimmerSweepsAcrossTheTextThenRestsBeforeStartingAgain) {
    auto label = std::make_shared<CUSFlashLabel>(Rect(0, 0, 200, 30));
    label->setText("listening");
    EXPECT_EQ(label->fontSize(), 16);
    EXPECT_EQ(label->spotlightColor(), Color::white());

    label->startAnimating();
    label->startAnimating();  // a single timer
    EXPECT_TRUE(label->isAnimating());
    EXPECT_DOUBLE_EQ(label->spotlightPoint(), CUSFlashLabel::kSweepStart);

    // Count the ticks until the spotlight leaves the text (past 1.5).
    int ticks = 0;
    while (label->spotlightPoint() + CUSFlashLabel::kStep <= CUSFlashLabel::kSweepEnd + 1e-9) {
        advance(CUSFlashLabel::kTickSeconds);
        ++ticks;
    }
    EXPECT_EQ(ticks, 49);  // one tick per timer interval, each redrawn
    EXPECT_EQ(label->redrawCount(), 49);
    // Resting off the text: ticks move the point but draw nothing, until the
    // tick that passes 2.0 starts again at -0.5.
    int drawn = label->redrawCount();
    int restTicks = 0;
    do {
        advance(CUSFlashLabel::kTickSeconds);
        ++restTicks;
    } while (label->spotlightPoint() > 0);
    EXPECT_EQ(restTicks, 13);  // twelve resting ticks and the one that wraps
    EXPECT_DOUBLE_EQ(label->spotlightPoint(), CUSFlashLabel::kSweepStart);
    EXPECT_EQ(label->redrawCount(), drawn + 1);

    label->stopAnimating();
    EXPECT_FALSE(label->isAnimating());
    double stoppedAt = label->spotlightPoint();
    advance(1);
    EXPECT_EQ(label->spotlightPoint(), stoppedAt);
    // Stopping without a sweep only redraws.
    int before = label->redrawCount();
    label->stopAnimating();
    EXPECT_EQ(label->redrawCount(), before + 1);
}

TEST_F(SmallWidgetsTest, TheShimmerCrossesOnlyTheTextOfACentredLabel) {
    auto label = std::make_shared<CUSFlashLabel>(Rect(0, 0, 300, 40));
    label->setText("abc");
    label->setTextAlignment(platform::TextAlignment::Center);
    Rect text = label->textFrame();
    EXPECT_LT(text.width(), 100);
    EXPECT_NEAR(text.midX(), 150, 1);
    EXPECT_NEAR(text.midY(), 20, 1);

    // Drawn mid-sweep, the spotlight colour shows on the text and nowhere
    // near the label's far edges.
    label->setTextColor(Color::black());
    label->setSpotlightColor({1, 0, 0, 1});
    label->setBackgroundColor(Color::white());
    label->startAnimating();
    while (label->spotlightPoint() < 0.5) advance(CUSFlashLabel::kTickSeconds);
    platform::ViewRenderer renderer(label->bounds().size, 2);
    renderer.render(*label);
    bool redOnText = false;
    for (int x = int(text.minX() * 2); x < int(text.maxX() * 2); ++x)
        for (int y = int(text.minY() * 2); y < int(text.maxY() * 2); ++y) {
            Color c = renderer.pixel(x, y);
            if (c.red > 0.6 && c.green < 0.4) redOnText = true;
        }
    EXPECT_TRUE(redOnText);
    for (int y = 0; y < 80; ++y) {
        EXPECT_EQ(renderer.pixel(2, y), Color::white());
        EXPECT_EQ(renderer.pixel(597, y), Color::white());
    }
}

TEST_F(SmallWidgetsTest, PageDotsSitCentredAndFollowTheCurrentPage) {
    auto dots = platform::construct<VelmoPageControl>(Rect(0, 0, 320, 10), 2, 0);
    // Before any setting: a row over the whole width, 5 points apart.
    EXPECT_EQ(dots->items()[0]->frame(), Rect(0, 0, 157.5, 10));
    EXPECT_EQ(dots->items()[1]->frame(), Rect(162.5, 0, 157.5, 10));
    EXPECT_EQ(dots->items()[0]->backgroundColor(), Color::black());
    EXPECT_EQ(dots->items()[1]->backgroundColor(), Color::white());

    // The personal page's settings.
    dots->setItemWidth(6);
    dots->setItemInterval(12);
    const Color half{0, 0, 0, 0.5};
    dots->setHighlightColor(Color::white());
    dots->setNormalColor(half);
    EXPECT_EQ(dots->items()[0]->frame(), Rect(148, 0, 6, 6));
    EXPECT_EQ(dots->items()[1]->frame(), Rect(160, 0, 6, 6));
    EXPECT_EQ(dots->items()[0]->cornerRadius(), 3);
    // A colour set before any page change already marks dot 0 as current.
    EXPECT_EQ(dots->items()[0]->backgroundColor(), Color::white());
    EXPECT_EQ(dots->items()[1]->backgroundColor(), half);

    dots->setCurPager(1);
    EXPECT_EQ(dots->items()[0]->backgroundColor(), half);
    EXPECT_EQ(dots->items()[1]->backgroundColor(), Color::white());
    // Layout passes keep the place.
    dots->setNeedsLayout();
    dots->layoutIfNeeded();
    EXPECT_EQ(dots->items()[1]->frame(), Rect(160, 0, 6, 6));
}

TEST_F(SmallWidgetsTest, ASolidImageHasTheFramesSizeAndColour) {
    const Color red{1, 0, 0, 1};
    auto image = ImageUtils::imageWithColor(red, Rect(0, 0, 120, 44));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (platform::Size{120, 44}));
    EXPECT_TRUE(image->isSolid());
    EXPECT_EQ(image->solidColor(), red);
}
