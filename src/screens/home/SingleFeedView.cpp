/*
 * Builds the song screen's problem-report panel on a light grey ground. Each of three rows is a
 * white, full-width, 44-point-high button holding an icon and a label, with its tag set for the
 * caller's switch. Thin, darker lines separate the rows. The constructor only sets the ground
 * colour. The rows and lines are added in didConstruct, and the three buttons are kept in the
 * fields the header exposes.
 */
#include "screens/home/SingleFeedView.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

SingleFeedView::SingleFeedView(platform::ConstructionKey, platform::Rect frame) : View(frame) {
    setBackgroundColor(platform::Color::gray(0.918));
}

void SingleFeedView::didConstruct() {
    firBtn_ = makeRow(0, 0, "single_feed_image@2x", "图片报错");
    senBtn_ = makeRow(44.5, 1, "single_feed_play@2x", "播放报错");
    thirBtn_ = makeRow(94, 2, "single_feed_lyric@2x", "歌词报错");
    // Under the first two rows, and above the third, which stands apart.
    addLine(44);
    addLine(88.5);
    addLine(93.5);
}

std::shared_ptr<platform::Button> SingleFeedView::makeRow(double y, int tag, const char* icon, const char* text) {
    auto button = std::make_shared<platform::Button>(platform::Rect{0, y, kWidth, 44});
    button->setBackgroundColor(platform::Color::white());
    // The image shows only while the row is pressed; at rest the white background shows.
    button->setBackgroundImage(platform::Image::named("single_activity@2x", {kWidth, 44}),
                               platform::ControlState::Highlighted);
    button->setTag(tag);

    auto iconView = std::make_shared<platform::ImageView>(platform::Rect{24, 9, 26, 26});
    iconView->setImage(platform::Image::named(icon, {26, 26}));
    button->addSubview(iconView);

    // The label starts at x 75, clear of the icon that ends at 50, and is the row's full 44 points
    // high, so the text sits in the row's middle.
    auto label = std::make_shared<platform::Label>(platform::Rect{75, 0, 200, 44});
    label->setTextColor(platform::Color::black());
    label->setFont(platform::Font::system(16));
    label->setBackgroundColor(platform::Color::clear());
    label->setText(text);
    button->addSubview(label);

    addSubview(button);
    return button;
}

void SingleFeedView::addLine(double y) {
    auto line = std::make_shared<platform::View>(platform::Rect{0, y, kWidth, 0.5});
    line->setBackgroundColor(platform::Color::gray(0.749));
    // A seam should never take a tap meant for a row.
    line->setUserInteractionEnabled(false);
    addSubview(line);
}
