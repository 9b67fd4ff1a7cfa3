/*
 * Checks the overlays HttpUtils puts on a screen, and its network-type mapping. A text overlay
 * covers the screen, lasts one second, fades over kAnimationDuration and then removes only itself.
 * A progress overlay dims the screen and stays until hideProgressDialog. advance moves the test's
 * clock, so these timings are exact, and rendering checks compare pixels and stored snapshots.
 */
#include <filesystem>

#include "common/HttpUtils.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Label.h"
#include "support/AppTest.h"
#include "support/snapshot/SnapshotMatcher.h"

namespace {
const std::filesystem::path kSnapshotDir = std::filesystem::path(__FILE__).parent_path() / "snapshots";

// A screen with something on it for the overlays to lie over.
std::shared_ptr<platform::View> contentScreen() {
    // A white screen with a coloured band and a label, so an overlay lying on top changes visible
    // pixels.
    auto screen = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 568));
    screen->setBackgroundColor(platform::Color::white());
    auto band = std::make_shared<platform::View>(platform::Rect(0, 200, 320, 160));
    band->setBackgroundColor({0.2, 0.6, 0.9, 1});
    screen->addSubview(band);
    screen->addSubview(std::make_shared<platform::Label>(platform::Rect(20, 60, 280, 30), "Under the overlay"));
    return screen;
}

// The colour of the screen at a point (points).
platform::Color colourAt(platform::View& screen, platform::Point p) {
    // Rendering at scale 1 makes points equal pixels, and layout runs first so the overlay's panel
    // frame is current.
    platform::ViewRenderer renderer(screen.bounds().size, 1);
    screen.layoutIfNeeded();
    renderer.render(screen);
    return renderer.pixel(int(p.x), int(p.y));
}
}  // namespace

class HttpUtilsOverlayTest : public testsupport::AppTest {
protected:
    // The fixture screen starts empty, so every subview counted in these tests is an overlay.
    std::shared_ptr<platform::View> screen = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 568));
};

TEST_F(HttpUtilsOverlayTest, TextOverlayStaysOneSecondThenFadesAndEachRemovesOnlyItself) {
    int firstDone = 0;
    HttpUtils::ShowAlertWithText("first", screen, [&] { ++firstDone; });
    advance(0.5);
    HttpUtils::ShowAlertWithText("second", screen);
    ASSERT_EQ(screen->subviews().size(), 2u);
    auto first = std::dynamic_pointer_cast<platform::Overlay>(screen->subviews()[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->detailLabel().text(), "first");
    EXPECT_EQ(first->detailLabel().fontSize(), 15);
    EXPECT_EQ(first->frame(), screen->bounds());

    advance(0.5);  // 1 s after the first: it starts to fade
    EXPECT_FALSE(first->isShowing());
    EXPECT_EQ(firstDone, 0);
    advance(platform::Overlay::kAnimationDuration);
    EXPECT_EQ(firstDone, 1);
    ASSERT_EQ(screen->subviews().size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<platform::Overlay>(screen->subviews()[0])->detailLabel().text(), "second");

    advance(0.5);
    EXPECT_TRUE(screen->subviews().empty());
}

// The progress overlay is added last, above existing views. It has no timer, so it is still there
// after 60 seconds, and hiding it leaves only the 10 by 10 view.
TEST_F(HttpUtilsOverlayTest, ProgressOverlayDimsInFrontUntilHidden) {
    screen->addSubview(std::make_shared<platform::View>(platform::Rect(0, 0, 10, 10)));
    auto dialog = HttpUtils::showProgressDialog("loading", screen);
    EXPECT_EQ(screen->subviews().back(), dialog);
    EXPECT_TRUE(dialog->isDimmingBackground());
    advance(60);
    EXPECT_EQ(screen->subviews().size(), 2u);
    HttpUtils::hideProgressDialog(dialog);
    EXPECT_EQ(screen->subviews().size(), 1u);
}

// Raw code 0 means no network; 1 to 3 pass through; 5 maps to 4; 4 and 6 count as available but
// give type 0.
TEST_F(HttpUtilsOverlayTest, NetworkTypeMapsTheRawCodes) {
    struct Case {
        int raw;
        bool available;
        int type;
    };
    for (auto c : {Case{0, false, 0}, Case{1, true, 1}, Case{2, true, 2}, Case{3, true, 3}, Case{4, true, 0},
                   Case{5, true, 4}, Case{6, true, 0}}) {
        platform::Settings::shared().set("device.network_type", c.raw);
        EXPECT_EQ(HttpUtils::isNetworkAvailable(), c.available) << c.raw;
        EXPECT_EQ(HttpUtils::getNetworkType(), c.type) << c.raw;
    }
}

TEST_F(HttpUtilsOverlayTest, TheTextOverlayIsDrawnAsADarkPanelWithItsTextWhileItShows) {
    auto shown = contentScreen();
    HttpUtils::ShowAlertWithText("Copied. A longer message wraps onto a second line of the panel", shown);
    auto overlay = std::dynamic_pointer_cast<platform::Overlay>(shown->subviews().back());
    ASSERT_TRUE(overlay);
    shown->layoutIfNeeded();
    const platform::Rect panel = overlay->panel().frame();
    // The panel must be taller than its padding above and below plus two 15-point lines, so the
    // long text has wrapped.
    EXPECT_GT(panel.height(), 2 * platform::Overlay::kPadding + 2 * 15) << "room for two lines of text";
    // In the panel's padding, beside the text.
    const platform::Point beside{panel.minX() + platform::Overlay::kPadding / 2, panel.midY()};
    const platform::Color before = colourAt(*shown, beside);
    advance(platform::Overlay::kAnimationDuration);  // faded in
    // Once faded in, the dark panel cuts blue at the sample point by more than 0.4.
    EXPECT_LT(colourAt(*shown, beside).blue, before.blue - 0.4) << "the panel is not drawn";
    EXPECT_TRUE(testsupport::matchesSnapshot(*shown, kSnapshotDir, "text_overlay"));
    // The text overlay does not take touches: a hit at the panel's centre finds the band beneath
    // it.
    EXPECT_EQ(shown->hitTest(panel.center()), shown->subviews().front()) << "a touch reaches the screen under it";
    // Two seconds later, well past its one second and fade, the pixel is back to its earlier
    // colour.
    advance(2);
    EXPECT_NEAR(colourAt(*shown, beside).blue, before.blue, 0.01) << "gone after its second";
}

TEST_F(HttpUtilsOverlayTest, TheProgressOverlayDrawsASpinnerAndItsTextOverTheDimmedScreen) {
    auto shown = contentScreen();
    auto dialog = HttpUtils::showProgressDialog("Loading", shown);
    advance(platform::Overlay::kAnimationDuration);
    EXPECT_TRUE(testsupport::matchesSnapshot(*shown, kSnapshotDir, "progress_overlay"));
    HttpUtils::hideProgressDialog(dialog);
    // Hiding the progress overlay leaves the band and the label.
    EXPECT_EQ(shown->subviews().size(), 2u);
}
