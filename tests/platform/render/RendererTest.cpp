/*
 * Tests of ViewRenderer, which draws a window's view tree into a cairo surface at twice its point
 * size. The fixture gives each test a white window and a renderer sized to that window. Each test
 * builds views, renders, then samples single pixels through at() and compares colours within a
 * small tolerance. The tests cover clipping, alpha, transforms and corners, animation presentation
 * and scrolled content. They also cover how images are sized, decoded and replaced by
 * placeholders, text measurement, snapshots through TestDriver, the font cache lock held during a
 * frame, and decoding of outside pictures on a worker.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>

#include "platform/foundation/Files.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/render/FrameSummary.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Button.h"
#include "platform/ui/FontCacheLock.h"
#include "platform/ui/DecodedImage.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Window.h"
#include "standin/HostilePictures.h"
#include "support/PlatformTest.h"
#include "support/SurfacePixels.h"

using namespace platform;

namespace {

class RendererTest : public testsupport::PlatformTest {
protected:
    std::shared_ptr<Window> window = std::make_shared<Window>();
    // Members are initialised in declaration order, so the window must be declared above the
    // renderer, which reads its bounds to size the surface.
    ViewRenderer renderer{window->bounds().size};

    void SetUp() override {
        PlatformTest::SetUp();
        window->setBackgroundColor(Color::white());
    }
    // The colour at a point of the screen (the pixel at its 2x position).
    Color at(double x, double y) { return renderer.pixel(int(x * 2), int(y * 2)); }
    // Every channel, alpha included, must agree within 0.03, which absorbs antialiasing and the
    // rounding to 8-bit channels.
    static bool near(Color a, Color b) {
        return std::fabs(a.red - b.red) < 0.03 && std::fabs(a.green - b.green) < 0.03 &&
               std::fabs(a.blue - b.blue) < 0.03 && std::fabs(a.alpha - b.alpha) < 0.03;
    }
    static std::shared_ptr<View> filled(Rect r, Color c) {
        auto v = std::make_shared<View>(r);
        v->setBackgroundColor(c);
        return v;
    }
};

// Fills a whole w by h ARGB32 surface with one colour and returns it encoded as PNG; the context
// and surface are released before the bytes are returned. The tests expect an image decoded from
// these bytes to measure half the pixel size in points, so 40 by 20 pixels gives a 20 by 10 image.
std::string pngOf(int w, int h, Color c) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string bytes = surfacepixels::pngBytes(s);
    cairo_surface_destroy(s);
    return bytes;
}

const Color kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1}, kWhite = Color::white();

}  // namespace

// The 320 by 568 window doubles to 640 by 1136 pixels. Blue sits at (50, 50) in red's space, which
// is (60, 60) to (80, 80) on screen, so (65, 65) is blue.
TEST_F(RendererTest, DrawsTheTreeAtTwiceTheScaleIntoAPng) {
    auto red = filled(Rect(10, 10, 100, 100), kRed);
    auto blue = filled(Rect(50, 50, 20, 20), kBlue);  // inside red, in red's space
    window->addSubview(red);
    red->addSubview(blue);
    renderer.render(*window);
    EXPECT_EQ(renderer.pixelWidth(), 640);
    EXPECT_EQ(renderer.pixelHeight(), 1136);
    EXPECT_TRUE(near(at(5, 5), kWhite));
    EXPECT_TRUE(near(at(20, 20), kRed));
    EXPECT_TRUE(near(at(65, 65), kBlue));

    auto path = dataRoot / "shots" / "tree.png";
    ASSERT_TRUE(renderer.writePng(path));
    auto bytes = readFile(path);
    ASSERT_TRUE(bytes);
    auto image = Image::fromData(*bytes);
    ASSERT_TRUE(image);
    // The PNG written at 640 by 1136 pixels reads back as 320 by 568, by the same halving as
    // pngOf's images.
    EXPECT_EQ(image->size(), (Size{320, 568}));
}

TEST_F(RendererTest, HonoursHiddenAlphaClippingTransformsAndCorners) {
    auto red = filled(Rect(0, 0, 100, 100), kRed);
    auto spill = filled(Rect(80, 0, 60, 20), kBlue);  // sticks out of red on the right
    window->addSubview(red);
    red->addSubview(spill);
    auto ghost = filled(Rect(200, 0, 50, 50), kRed);
    ghost->setHidden(true);
    window->addSubview(ghost);
    auto faded = filled(Rect(200, 100, 50, 50), Color::black());
    faded->setAlpha(0.5);
    window->addSubview(faded);
    auto round = filled(Rect(0, 200, 100, 100), kRed);
    round->setCornerRadius(50);
    window->addSubview(round);
    auto turned = filled(Rect(150, 300, 100, 10), kBlue);
    // Rotating a quarter turn about the centre (200, 305) turns the 100 by 10 bar into x 195 to
    // 205 and y 255 to 355. That makes (200, 270) blue, and (160, 305), which the unturned bar
    // covered, white.
    turned->setTransform(AffineTransform::rotation(M_PI / 2));  // now 10 wide and 100 tall about (200, 305)
    window->addSubview(turned);

    // Before clipping, spill runs to x 140, so (120, 10) shows blue; after clipping, red's edge at
    // x 100 cuts it off.
    renderer.render(*window);
    EXPECT_TRUE(near(at(120, 10), kBlue));
    red->setClipsToBounds(true);
    renderer.render(*window);
    EXPECT_TRUE(near(at(120, 10), kWhite));
    EXPECT_TRUE(near(at(90, 10), kBlue));
    EXPECT_TRUE(near(at(220, 20), kWhite));
    // Black at alpha 0.5 over white blends to a grey of about 0.5 in each channel.
    Color grey = at(220, 120);
    EXPECT_NEAR(grey.red, 0.5, 0.03);
    // The radius of 50 makes a circle of the 100 by 100 square, so a point 3 in from its corner
    // lies outside.
    EXPECT_TRUE(near(at(3, 203), kWhite));  // outside the rounded corner
    EXPECT_TRUE(near(at(50, 250), kRed));
    EXPECT_TRUE(near(at(200, 270), kBlue));
    EXPECT_TRUE(near(at(160, 305), kWhite));
}

TEST_F(RendererTest, ShowsAnimationsPresentationAndScrolledContent) {
    auto box = filled(Rect(0, 0, 50, 50), kRed);
    window->addSubview(box);
    // Linear over one second: at 0.5 s the box sits at x 50 to 100, covering (60, 25). At 1.1 s it
    // has ended at x 100 to 150.
    View::animate(1, 0, AnimationCurve::Linear, [&] { box->setFrame(Rect(100, 0, 50, 50)); });
    advance(0.5);
    renderer.render(*window);
    EXPECT_TRUE(near(at(60, 25), kRed));
    EXPECT_TRUE(treeIsAnimating(*window));
    advance(0.6);
    renderer.render(*window);
    EXPECT_TRUE(near(at(60, 25), kWhite));
    EXPECT_TRUE(near(at(120, 25), kRed));

    auto scroller = filled(Rect(0, 300, 320, 100), kWhite);
    scroller->setClipsToBounds(true);
    scroller->addSubview(filled(Rect(0, 150, 320, 20), kBlue));
    window->addSubview(scroller);
    renderer.render(*window);
    EXPECT_TRUE(near(at(10, 305), kWhite));
    // Moving the bounds origin to y 150 shifts the content up by 150, so the blue strip at content
    // y 150 shows at the scroller's top edge, screen y 300.
    scroller->setBounds(Rect(0, 150, 320, 100));
    renderer.render(*window);
    EXPECT_TRUE(near(at(10, 305), kBlue));
}

// The 4200 by 1000 PNG measures 2100 by 500 points. The view is 320 wide and about 76.2 tall,
// keeping the aspect ratio, so the colour edge falls at x 160 and y 80 lies just below the
// picture.
TEST_F(RendererTest, APictureLargerThanItIsDecodedStillFillsItsPlace) {
    // Red on the left, blue on the right, with more pixels than are decoded.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4200, 1000);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, 2100, 1000);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 2100, 0, 2100, 1000);
    cairo_fill(cr);
    cairo_destroy(cr);
    auto picture = Image::fromData(surfacepixels::pngBytes(s));
    cairo_surface_destroy(s);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), (Size{2100, 500}));
    decodedSurface(*picture);  // as the image loaders hand pictures to views: decoded

    auto view = std::make_shared<ImageView>(Rect(0, 0, 320, 320.0 * 1000 / 4200));
    view->setImage(picture);
    window->addSubview(view);
    renderer.render(*window);
    EXPECT_TRUE(near(at(5, 5), kRed));
    EXPECT_TRUE(near(at(155, 70), kRed));
    EXPECT_TRUE(near(at(165, 5), kBlue));
    EXPECT_TRUE(near(at(315, 70), kBlue));
    EXPECT_TRUE(near(at(160, 80), kWhite));
}

// A 30-byte prefix of a PNG must fail as a whole rather than decode partly. A missing name given a
// size yields a placeholder of that size. The @2x asset of 24 pixels measures 12 points, and a
// name that climbs out of the images directory is refused with a placeholder.
TEST_F(RendererTest, ImagesDecodePlaceholdersAndSolids) {
    auto photo = Image::fromData(pngOf(40, 20, kBlue));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->size(), (Size{20, 10}));
    decodedSurface(*photo);  // as the image loaders hand pictures to views: decoded
    EXPECT_EQ(Image::fromData("not an image"), nullptr);
    EXPECT_EQ(Image::fromData(pngOf(40, 20, kBlue).substr(0, 30)), nullptr);  // truncated

    auto missing = Image::named("no_such_picture", {30, 30});
    EXPECT_TRUE(missing->isPlaceholder());
    EXPECT_EQ(missing->size(), (Size{30, 30}));

    auto assets = dataRoot / "assets";
    std::filesystem::create_directories(assets / "images");
    ASSERT_TRUE(writeFileAtomically(assets / "images" / "badge@2x.png", pngOf(24, 24, kRed)));
    Localization::shared().setAssetsDirectory(assets);
    auto badge = Image::named("badge");
    EXPECT_FALSE(badge->isPlaceholder());
    EXPECT_EQ(badge->size(), (Size{12, 12}));
    EXPECT_TRUE(Image::named("../badge")->isPlaceholder());

    // Draws each stored image into its rect, so several kinds of image are checked in one frame.
    class Pictures : public View {
    public:
        std::vector<std::pair<std::shared_ptr<Image>, Rect>> images;
        void draw(Painter& p) const override {
            for (auto& [image, rect] : images) p.drawImage(*image, rect);
        }
    };
    auto pictures = std::make_shared<Pictures>();
    pictures->setFrame(window->bounds());
    pictures->images = {{photo, Rect(0, 0, 20, 10)},
                        {missing, Rect(0, 100, 30, 30)},
                        {Image::solid({10, 10}, kRed), Rect(100, 0, 10, 10)},
                        {badge, Rect(200, 0, 12, 12)}};
    window->addSubview(pictures);
    renderer.render(*window);
    EXPECT_TRUE(near(at(10, 5), kBlue));
    // (15, 115) falls inside the placeholder's 30 by 30 box at (0, 100).
    Color placeholder = at(15, 115);
    EXPECT_NEAR(placeholder.red, placeholder.blue, 0.01);  // a neutral grey box
    EXPECT_GT(placeholder.red, 0.7);
    EXPECT_LT(placeholder.red, 0.95);
    EXPECT_TRUE(near(at(105, 5), kRed));
    EXPECT_TRUE(near(at(206, 6), kRed));
}

TEST_F(RendererTest, TextMeasuresAndDrawsIncludingChinese) {
    Font font = Font::system(17);
    Size latin = measureText("Listen", font);
    Size chinese = measureText("听歌识曲", font);
    EXPECT_GT(latin.width, 30);
    // Four glyphs near one em each at 17 points give about 68 points wide, within 6.
    EXPECT_NEAR(chinese.width, 4 * 17, 6);  // four full-width glyphs
    EXPECT_GT(measureText("Listen", Font::system(34)).width, latin.width * 1.8);
    // The arguments after the font are a width of 80 and a line limit. A limit of 0 lets the text
    // run past two and a half lines, while a limit of 2 keeps it under that.
    Size wrapped = measureText("one two three four five six seven", font, 80, 0);
    EXPECT_LE(wrapped.width, 80);
    EXPECT_GT(wrapped.height, latin.height * 2.5);
    Size two = measureText("one two three four five six seven", font, 80, 2);
    EXPECT_LT(two.height, latin.height * 2.5);

    auto label = std::make_shared<Label>(Rect(10, 10, 200, 40), "听歌识曲");
    label->setFontSize(30);
    window->addSubview(label);
    renderer.render(*window);
    int dark = 0;
    // Pixel coordinates 20 to 400 by 20 to 100 are the label's area in points, 10 to 200 by 10 to
    // 50, at the 2x scale.
    for (int x = 20; x < 400; ++x)
        for (int y = 20; y < 100; ++y)
            if (renderer.pixel(x, y).red < 0.5) ++dark;
    EXPECT_GT(dark, 200);  // the glyphs were drawn, not boxes of nothing
}

TEST_F(RendererTest, DriverSnapshotsThroughTheRenderer) {
    window->addSubview(filled(Rect(0, 0, 320, 100), kRed));
    TestDriver driver(window, std::make_shared<CairoSnapshotWriter>());
    auto path = dataRoot / "snap.png";
    ASSERT_TRUE(driver.snapshot(path));
    auto image = Image::fromData(*readFile(path));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size{320, 568}));
}

// A round button shrunk while pressed (the listen button) still shows its picture, clipped to its circle.
TEST_F(RendererTest, AScaledRoundClippedButtonDrawsItsImage) {
    // Scaled by 0.85 about its centre (160, 160), the circle's radius becomes 85, spanning y 75 to
    // 245. So (160, 80) falls inside it, while (160, 64) lies in the unscaled frame from 60 to 260
    // but outside the circle.
    auto button = construct<Button>(Rect(60, 60, 200, 200));
    button->setImage(Image::solid({200, 200}, kRed));
    button->setCornerRadius(100);
    button->setClipsToBounds(true);
    window->addSubview(button);
    window->layoutIfNeeded();
    View::animate(0.1, [button] { button->setTransform(AffineTransform::scale(0.85, 0.85)); });
    advance(1);
    renderer.render(*window);
    EXPECT_TRUE(near(at(160, 160), kRed));
    EXPECT_TRUE(near(at(160, 80), kRed));     // inside the shrunk circle
    EXPECT_TRUE(near(at(160, 64), kWhite));   // outside it, inside the unscaled frame
    EXPECT_TRUE(near(at(64, 64), kWhite));    // a corner, clipped away
}

// Pages are measured on the layout thread while frames are drawn. A frame
// keeps the text libraries to itself from start to end: a font it lets go
// of anywhere (a drawing state restored, the context's last font) goes with
// no other thread in them.
TEST_F(RendererTest, AFrameKeepsTheTextLibrariesToItselfFromStartToEnd) {
    // Records from inside draw() whether this thread held the font cache lock. The second check
    // then shows that render released the lock once the frame ended.
    struct Probe : View {
        using View::View;
        mutable bool held = false;
        void draw(Painter& painter) const override {
            held = textlayout::FontCacheLock::heldByThisThread();
            View::draw(painter);
        }
    };
    auto probe = std::make_shared<Probe>(Rect(0, 0, 10, 10));
    window->addSubview(probe);
    renderer.render(*window);
    EXPECT_TRUE(probe->held);
    EXPECT_FALSE(textlayout::FontCacheLock::heldByThisThread());
}

// A picture from outside may cost seconds to decode (a progressive JPEG is
// drawn once for each of its scans): a view shows the placeholder meanwhile,
// a worker decodes it, and the next frame, which sees the change, draws it.
TEST_F(RendererTest, APictureFromOutsideIsDecodedOffTheMainThread) {
    auto picture = Image::fromData(standin::hostilepictures::manyScans(64, 64, 60), 1);
    ASSERT_TRUE(picture);
    auto view = std::make_shared<ImageView>(Rect(0, 0, 64, 64));
    view->setImage(picture);
    view->setContentMode(ContentMode::ScaleToFill);
    window->addSubview(view);

    renderer.render(*window);
    // The first frame does not wait for the decode: the picture is still decoding and the view
    // shows a light neutral grey placeholder.
    EXPECT_EQ(decodeState(*picture), DecodeState::Decoding);
    const Color placeholder = at(60, 2);
    EXPECT_NEAR(placeholder.red, placeholder.green, 0.01);
    EXPECT_GT(placeholder.green, 0.7);

    // The summary taken after the decode must differ from the one taken while decoding, so a
    // partial repaint driven by summaries picks up the finished picture.
    const FrameSummary whileDecoding = FrameSummary::of(*window, renderer.scale());
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return decodeState(*picture) == DecodeState::Done; }));
    const FrameSummary decoded = FrameSummary::of(*window, renderer.scale());
    EXPECT_FALSE(FrameSummary::damage(whileDecoding, decoded).isEmpty());
    renderer.render(*window);
    const Color drawn = at(60, 2);  // the gradient: red across, green down
    EXPECT_GT(drawn.red, 0.8);
    EXPECT_LT(drawn.green, 0.2);
}

// The program's own pictures are small and trusted: drawn at once.
TEST_F(RendererTest, TheProgramsOwnPicturesDrawAtOnce) {
    auto assets = dataRoot / "assets";
    std::filesystem::create_directories(assets / "images");
    ASSERT_TRUE(writeFileAtomically(assets / "images" / "dot@2x.png", pngOf(20, 20, kBlue)));
    Localization::shared().setAssetsDirectory(assets);
    auto view = std::make_shared<ImageView>(Rect(0, 0, 10, 10));
    view->setImage(Image::named("dot"));
    window->addSubview(view);
    renderer.render(*window);
    EXPECT_TRUE(near(at(5, 5), kBlue));
}
