/*
 * Builds one window holding every control kind, an alert and an action sheet, then lays it out. It
 * walks the tree with a painter that counts shapes and images and keeps each drawn text. The test
 * checks loose lower bounds on those counts and that each expected text was drawn at least once.
 * The web view must finish loading first, so its page text is among the drawn texts.
 */
#include <gtest/gtest.h>

#include "IdlePainter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Painter.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {

// Counts the drawing calls and keeps the texts drawn.
class RecordingPainter : public IdlePainter {
public:
    // Every shape call adds to one counter, so the test can bound the total without tying it to
    // any control's drawing.
    void fillRect(Rect, Color, double) override { ++shapes; }
    void strokeRect(Rect, Color, double, double) override { ++shapes; }
    void fillEllipse(Rect, Color) override { ++shapes; }
    void strokeEllipse(Rect, Color, double) override { ++shapes; }
    void drawLine(Point, Point, Color, double) override { ++shapes; }
    void drawText(const std::string& utf8, Rect, const Font&, Color, TextAlignment, int) override {
        texts.push_back(utf8);
    }
    void drawImage(const Image&, Rect) override { ++images; }
    int shapes = 0, images = 0;
    std::vector<std::string> texts;
};

// Draws a view and its subviews the way the renderer walks the tree.
void drawTree(const View& view, RecordingPainter& painter) {
    // A hidden view is skipped together with its whole subtree.
    if (view.isHidden()) return;
    // The parent draws before its children, so children paint over it.
    view.draw(painter);
    for (const auto& child : view.subviews()) drawTree(*child, painter);
}

class ControlsDrawTest : public testsupport::PlatformTest {};

TEST_F(ControlsDrawTest, EveryControlDrawsWithoutFailing) {
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    auto button = construct<Button>(Rect(0, 0, 100, 40), "Listen");
    button->setBackgroundImage(Image::solid({10, 10}, Color::black()));
    auto field = std::make_shared<TextField>(Rect(0, 50, 200, 30));
    field->setPlaceholder("label_enter_email");
    auto text = std::make_shared<TextView>(Rect(0, 90, 200, 60));
    text->setText("two\nlines");
    auto web = std::make_shared<WebView>(Rect(0, 160, 320, 100));
    web->loadHTMLString("<p>Page</p>");
    // The page is laid out on the layout thread and shows when it arrives.
    ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
    std::vector<std::shared_ptr<View>> views = {
        button,
        std::make_shared<ImageView>(Image::named("no_such_picture", {30, 30})),
        std::make_shared<Switch>(Rect(0, 0, 0, 0)),
        std::make_shared<Slider>(Rect(0, 0, 200, 30)),
        std::make_shared<SegmentedControl>(std::vector<std::string>{"A", "B"}, Rect(0, 0, 200, 30)),
        field,
        text,
        web,
    };
    auto dots = std::make_shared<PageControl>(Rect(0, 0, 100, 37));
    dots->setNumberOfPages(3);
    views.push_back(dots);
    auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicator::Style::WhiteLarge);
    spinner->startAnimating();
    views.push_back(spinner);
    for (auto& v : views) window->addSubview(v);
    // An empty weak delegate; the test checks only drawing, not button replies.
    auto alert = std::make_shared<AlertView>("Title", "A message", std::weak_ptr<AlertViewDelegate>(), "OK");
    alert->show();
    auto sheet = std::make_shared<ActionSheet>("Share", std::weak_ptr<ActionSheetDelegate>(), "Cancel");
    sheet->showInView(window);
    // Laid out after everything is added, so frames set during layout are in place before drawing.
    window->layoutTree();

    RecordingPainter painter;
    drawTree(*window, painter);
    // Loose lower bounds, so a control's drawing can change without breaking this test, as long as
    // it still draws something.
    EXPECT_GT(painter.shapes, 10);
    EXPECT_GE(painter.images, 2);
    // Only membership is checked, so each text may be drawn in any order and more than once.
    for (const char* expected : {"Listen", "label_enter_email", "two\nlines", "Page", "Title", "OK",
                                 "Share", "Cancel"})
        EXPECT_NE(std::find(painter.texts.begin(), painter.texts.end(), expected), painter.texts.end()) << expected;
}

}  // namespace
