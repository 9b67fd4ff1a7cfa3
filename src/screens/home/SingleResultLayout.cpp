// The song screen's two layouts: the views, where they sit and what their
// controls call. What the controls do is in the other parts of the class.
#include <algorithm>
#include <cmath>

#include "platform/foundation/Device.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "screens/home/ActivityView.h"
#include "screens/home/SingleResultViewController.h"
#include "screens/home/ThirdPartView.h"
#include "services/AppServices.h"

namespace {

using platform::Rect;

// Every image in this file is loaded at the size of the view it fills, so the two layouts ask for
// the same asset names at different sizes (48 in the Chinese panel, 60 for the international play
// button).
std::shared_ptr<platform::Image> image(const std::string& name, platform::Size size) {
    return platform::Image::named(name, size);
}

// Screens at least 568 points high count as tall. The international layout picks its background,
// the cover's top offset, the scroll length and the panel's top from this one test.
bool tallScreen() { return platform::Device::screenHeight() >= 568; }

// The frame's size doubles as the image size. An empty pressed name sets no highlighted image, as
// with the collect and store buttons. The tag lets the button be found among its siblings.
std::shared_ptr<platform::Button> imageButton(Rect frame, const std::string& normal, const std::string& pressed,
                                              int tag) {
    auto button = std::make_shared<platform::Button>(frame);
    button->setImage(image(normal, frame.size));
    if (!pressed.empty()) button->setImage(image(pressed, frame.size), platform::ControlState::Highlighted);
    button->setTag(tag);
    return button;
}

// The text defaults to empty for labels that are filled later, such as the title and artist
// labels.
std::shared_ptr<platform::Label> label(Rect frame, platform::Font font, platform::Color color,
                                       platform::TextAlignment alignment, const std::string& text = "") {
    auto l = std::make_shared<platform::Label>(frame, text);
    l->setFont(font);
    l->setTextColor(color);
    l->setTextAlignment(alignment);
    return l;
}

// The action holds the screen only weakly. The screen keeps each button as a member and the button
// keeps this closure, so a strong capture would hold both forever. Once the screen is gone, a tap
// does nothing. `Method` must be a member function of the screen that takes no arguments.
template <typename Method>
void onTap(const std::shared_ptr<platform::Button>& button, std::weak_ptr<SingleResultViewController> weak,
           Method method) {
    button->addAction(platform::ControlEvent::TouchUpInside, [weak, method](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) ((*screen).*method)();
    });
}

}  // namespace

// --- Chinese layout ------------------------------------------------------------------

void SingleResultViewController::buildChineseContent(platform::View& root) {
    // Every closure built below captures this weak pointer, never the screen itself.
    auto weak = weakSelf();
    // The content starts 64 points down and takes the rest of the height. For example, a 568-point
    // root leaves 504 points: the square cover takes 320, and the panel below gets 184.
    const double height = root.bounds().height() - 64;
    cnContentView_ = std::make_shared<platform::View>(Rect(0, 64, 320, height));
    cnContentView_->setBackgroundColor(platform::Color::white());
    root.addSubview(cnContentView_);

    // The cover is clipped because the image fills it aspect-fill, and a non-square album art
    // would otherwise spill over the panel.
    cnCoverView_ = std::make_shared<platform::View>(Rect(0, 0, 320, 320));
    cnCoverView_->setClipsToBounds(true);
    cnContentView_->addSubview(cnCoverView_);
    coverImageView_ = std::make_shared<platform::ImageView>(Rect(0, 0, 320, 320));
    coverImageView_->setContentMode(platform::ContentMode::AspectFill);
    coverImageView_->setImage(image(kCoverPlaceholder, {320, 320}));
    cnCoverView_->addSubview(coverImageView_);
    // The mask lies over the image with a faint dark tint and takes the taps meant for the cover.
    // The report and collect buttons are added after it, so they sit above it and answer their own
    // taps first.
    auto mask = std::make_shared<platform::View>(Rect(0, 0, 320, 320));
    mask->setBackgroundColor({0, 0, 0, 0.05});
    mask->setTag(kCoverMaskTag);
    auto tap = std::make_shared<platform::TapGestureRecognizer>();
    tap->addAction([weak](platform::GestureRecognizer&) {
        if (auto screen = weak.lock()) screen->onCoverViewTapped();
    });
    mask->addGestureRecognizer(tap);
    cnCoverView_->addSubview(mask);
    // Both buttons sit at the cover's right edge, 35 points apart and stacked, so the collect
    // button ends at 305, just above the cover's bottom at 320.
    reportButton_ = imageButton(Rect(280, 235, 35, 35), "music_report1@2x", "music_report2@2x", kReportTag);
    onTap(reportButton_, weak, &SingleResultViewController::onReportButtonClicked);
    cnCoverView_->addSubview(reportButton_);
    collectButton_ = imageButton(Rect(280, 270, 35, 35), "music_collect1@2x", "", kCollectTag);
    onTap(collectButton_, weak, &SingleResultViewController::onCollectButtonClicked);
    cnCoverView_->addSubview(collectButton_);

    // The panel fills the space under the cover: it starts at 320 and gets whatever height is
    // left.
    buildChineseControlPanel(*cnContentView_, 320, height - 320);

    // The progress bar overlaps the cover's lower edge.
    bufferBar_ = std::make_shared<platform::View>(Rect(0, 319, 320, 2));
    // The bar takes no touches, so a touch on its two points goes to the views beneath it.
    bufferBar_->setBackgroundColor(platform::Color::gray(0.8));
    bufferBar_->setUserInteractionEnabled(false);
    // The fill starts zero wide; refreshBufferingRatio widens it to ratio × 320.
    bufferFill_ = std::make_shared<platform::View>(Rect(0, 0, 0, 2));
    bufferFill_->setBackgroundColor({0.765, 0.924, 1.0, 1});
    bufferBar_->addSubview(bufferFill_);
    cnContentView_->addSubview(bufferBar_);
    // The slider is centred on y 320, the bar's middle line, and reaches 8 points past each screen
    // edge. Its value is the played fraction of the song, 0 to 1, as showSongPosition sets it from
    // position / length.
    playSlider_ = std::make_shared<platform::Slider>(Rect(-8, 304, 336, 32));
    playSlider_->setMinimumValue(0);
    playSlider_->setMaximumValue(1);
    // A continuous slider sends value changes during the drag. Each change sets thumbTouched_,
    // which keeps progress reports from moving the knob under the finger.
    playSlider_->setContinuous(true);
    // The same thumb image is set for the highlighted state, so the knob looks the same while
    // pressed.
    playSlider_->setThumbImage(image("music_slider_thumb", {16, 16}));
    playSlider_->setThumbImage(image("music_slider_thumb", {16, 16}), platform::ControlState::Highlighted);
    playSlider_->setMinimumTrackTintColor({0, 0.676, 0.959, 1});
    // The unplayed part of the track is clear, so the buffer bar drawn beneath the slider shows
    // through there.
    playSlider_->setMaximumTrackTintColor(platform::Color::clear());
    playSlider_->addAction(platform::ControlEvent::ValueChanged, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->onSliderValueChanged();
    });
    // The track is thin: a finger let go beside it has still placed the knob.
    for (auto release : {platform::ControlEvent::TouchUpInside, platform::ControlEvent::TouchUpOutside})
        playSlider_->addAction(release, [weak](const std::shared_ptr<platform::Control>&) {
            if (auto screen = weak.lock()) screen->onSliderReleased();
        });
    // A cancelled touch does not seek. It clears the touch flag, and showSongPosition puts the
    // knob back where the song stands.
    playSlider_->addAction(platform::ControlEvent::TouchCancel, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->onSliderCancelled();
    });
    cnContentView_->addSubview(playSlider_);
    // This runs after bufferFill_ exists, because refreshBufferingRatio skips the frame change
    // while the fill is null. It sets the fill to zero width.
    refreshBufferingRatio(0);
}

void SingleResultViewController::buildChineseControlPanel(platform::View& content, double top, double height) {
    auto weak = weakSelf();
    const platform::Color grey = platform::Color::gray(0.6);
    // The two time labels sit at the panel's top corners, 10 points down, and read 00:00 until the
    // player reports.
    currentTimeLabel_ = label(Rect(8, top + 10, 50, 13), platform::Font::boldSystem(11), grey,
                              platform::TextAlignment::Center, "00:00");
    totalTimeLabel_ = label(Rect(262, top + 10, 50, 13), platform::Font::boldSystem(11), grey,
                            platform::TextAlignment::Center, "00:00");
    content.addSubview(currentTimeLabel_);
    content.addSubview(totalTimeLabel_);
    // The free height, less the title, artist and button rows, in eighths:
    // two above the title, one under it, two under the artist, three below.
    const double eighth = std::max(0.0, height - 15 - 12 - 48) / 8;
    // Worked example with top 320 and height 184: the free height is 184 − 75 = 109, so one eighth
    // is 13.625. That gives titleY 347.25, artistY 375.875 and buttonsY 415.125, and the buttons
    // end 40.875 (three eighths) above 504. The max with 0 means a panel shorter than 75 stacks
    // the rows with no gaps rather than with negative ones.
    const double titleY = top + 2 * eighth;
    const double artistY = titleY + 15 + eighth;
    const double buttonsY = artistY + 12 + 2 * eighth;
    controllTitleLabel_ = label(Rect(60, titleY, 200, 15), platform::Font::system(14), platform::Color::black(),
                                platform::TextAlignment::Center);
    controllArtistLabel_ = label(Rect(60, artistY, 200, 12), platform::Font::system(12), platform::Color::gray(0.4),
                                 platform::TextAlignment::Center);
    content.addSubview(controllTitleLabel_);
    content.addSubview(controllArtistLabel_);

    // The download button is created and added even when downloads are off, only hidden, so it
    // always exists.
    downloadButton_ = imageButton(Rect(10, buttonsY, 48, 48), "music_download1@2x", "music_download2@2x", kDownloadTag);
    onTap(downloadButton_, weak, &SingleResultViewController::onCNDownloadButtonClicked);
    downloadButton_->setHidden(!AppServices::shared().enableDownload());
    // The greyed image shows whenever the prev button is disabled, and the same holds for next.
    prevButton_ = imageButton(Rect(73, buttonsY, 48, 48), "music_prev1@2x", "music_prev2@2x", kPrevTag);
    prevButton_->setImage(image("music_prev3@2x", {48, 48}), platform::ControlState::Disabled);
    onTap(prevButton_, weak, &SingleResultViewController::onPrevButtonClicked);
    // The spinner takes the play button's exact frame and stays hidden until startLoading shows
    // it.
    loadingImageView_ = std::make_shared<platform::ImageView>(Rect(136, buttonsY, 48, 48));
    loadingImageView_->setImage(image("music_loading@2x", {48, 48}));
    loadingImageView_->setHidden(true);
    playButton_ = imageButton(Rect(136, buttonsY, 48, 48), "music_play1@2x", "music_play2@2x", kPlayTag);
    onTap(playButton_, weak, &SingleResultViewController::onPlayButtonClicked);
    nextButton_ = imageButton(Rect(199, buttonsY, 48, 48), "music_next1@2x", "music_next2@2x", kNextTag);
    nextButton_->setImage(image("music_next3@2x", {48, 48}), platform::ControlState::Disabled);
    onTap(nextButton_, weak, &SingleResultViewController::onNextButtonClicked);
    shareButton_ = imageButton(Rect(262, buttonsY, 48, 48), "music_share1@2x", "music_share2@2x", kShareTag);
    onTap(shareButton_, weak, &SingleResultViewController::onCNShareButtonClicked);
    // The spinner is a ring drawn round the play button: over it, or the
    // button hides it; it takes no touches, so the button still answers.
    for (const auto& v : std::vector<std::shared_ptr<platform::View>>{downloadButton_, prevButton_, playButton_,
                                                                       loadingImageView_, nextButton_, shareButton_})
        content.addSubview(v);
}

// --- international layout ------------------------------------------------------------

void SingleResultViewController::buildInternationalContent(platform::View& root) {
    // The background image covers the whole root, including the strip above the scroll view.
    auto weak = weakSelf();
    const bool tall = tallScreen();
    auto background = std::make_shared<platform::ImageView>(root.bounds());
    background->setImage(image(tall ? "single_bg5@2x" : "single_bg4@2x", root.bounds().size));
    background->setContentMode(platform::ContentMode::AspectFill);
    root.addSubview(background);

    // The content height is the panel's top plus its 597-point height: 320 + 597 = 917 on tall
    // screens, and 280 + 597 = 877 otherwise. The flexible height lets the scroll view follow the
    // root's height.
    auto scroll = std::make_shared<platform::ScrollView>(Rect(0, 64, 320, root.bounds().height() - 64));
    scroll->setContentSize({320, tall ? 917.0 : 877.0});
    scroll->setAutoresizingMask(platform::Autoresizing::FlexibleHeight);
    root.addSubview(scroll);

    const double frameY = tall ? 51.5 : 36.5;
    // The 208-point frame insets the cover 8 points on each side. The shadowed view under the
    // image has the same 192-point rect, and the strip fills the 8-point bottom inset under the
    // cover.
    auto coverFrame = std::make_shared<platform::View>(Rect(56, frameY, 208, 208));
    coverFrame->setBorderWidth(0.5);
    coverFrame->setBorderColor({1, 1, 1, 0.2});
    scroll->addSubview(coverFrame);
    auto shadowed = std::make_shared<platform::View>(Rect(8, 8, 192, 192));
    shadowed->setBackgroundColor({0, 0, 0, 0.25});
    coverFrame->addSubview(shadowed);
    coverImageView_ = std::make_shared<platform::ImageView>(Rect(8, 8, 192, 192));
    coverImageView_->setContentMode(platform::ContentMode::AspectFill);
    coverImageView_->setClipsToBounds(true);
    coverImageView_->setImage(image(kCoverPlaceholder, {192, 192}));
    coverFrame->addSubview(coverImageView_);
    auto strip = std::make_shared<platform::ImageView>(Rect(8, 200, 192, 8));
    strip->setImage(image("hall_cover_shadow", {192, 8}));
    coverFrame->addSubview(strip);

    // The store button sits 6 points below the cover frame's bottom edge. It starts hidden and
    // fully transparent, so nothing shows or answers until both are changed.
    storeButton_ = imageButton(Rect(122.5, frameY + 214, 75, 30), "single_itunes@2x", "", kStoreTag);
    storeButton_->setHidden(true);
    storeButton_->setAlpha(0);
    onTap(storeButton_, weak, &SingleResultViewController::buyByItunes);
    scroll->addSubview(storeButton_);
    // The play button sits at a fixed point in the scroll view, not relative to frameY. It starts
    // with the image that setupPlayBtnState(true) sets in this layout.
    playButton_ = imageButton(Rect(10, 142, 60, 60), "single_pause@2x", "", kPlayTag);
    onTap(playButton_, weak, &SingleResultViewController::onPlayButtonClicked);
    scroll->addSubview(playButton_);

    buildInternationalPanel(*scroll, tall ? 320 : 280);
}

void SingleResultViewController::buildInternationalPanel(platform::View& scroll, double top) {
    auto weak = weakSelf();
    // The panel's 597 points hold the 44-point tiles, three 52-point rows (ending at 200) and the
    // 397-point hot song block placed at 199.5.
    auto panel = std::make_shared<platform::View>(Rect(0, top, 320, 597));
    panel->setBackgroundColor(platform::Color::white());
    scroll.addSubview(panel);

    // Each tile's icon is paired with the address of the member label it fills, so one loop wires
    // all three counters.
    struct Tile {
        const char* icon;
        std::shared_ptr<platform::Label>* label;
    };
    const Tile tiles[] = {{"single_comment@2x", &numCommentLabel_},
                          {"single_mark@2x", &numCollectLabel_},
                          {"single_share@2x", &numShareLabel_}};
    for (int i = 0; i < 3; ++i) {
        // The tiles are 106 wide on a 107 pitch (x 0, 107, 214), so the last one ends at 320. The
        // one-point gaps at 106 and 213 hold the half-point separators.
        auto tile = platform::construct<ActivityView>(Rect(107.0 * i, 0, 106, 44));
        tile->iconIv()->setImage(image(tiles[i].icon, {19, 19}));
        tile->bgBtn()->setTag(kTileTagBase + i);
        // The closure captures i, so activityBtnClick gets 0, 1 or 2 in the order comment, mark,
        // share.
        tile->bgBtn()->addAction(platform::ControlEvent::TouchUpInside, [weak, i](const std::shared_ptr<platform::Control>&) {
            if (auto screen = weak.lock()) screen->activityBtnClick(i);
        });
        *tiles[i].label = tile->numLb();
        // The mark tile's icon is kept in its own member, apart from the tiles_ list.
        if (i == 1) markIcon_ = tile->iconIv();
        panel->addSubview(tile);
        tiles_.push_back(tile);
        // Separators go only between tiles, so there are two of them.
        if (i < 2) {
            auto separator = std::make_shared<platform::View>(Rect(107.0 * i + 106, 10, 0.5, 24));
            separator->setBackgroundColor(platform::Color::gray(0.871));
            panel->addSubview(separator);
        }
    }
    auto line = std::make_shared<platform::View>(Rect(0, 43.5, 320, 0.5));
    line->setBackgroundColor(platform::Color::gray(0.871));
    panel->addSubview(line);

    struct Row {
        const char* icon;
        std::string text;
    };
    auto& l10n = platform::Localization::shared();
    // The first row's text is a fixed string. The other two are looked up through the localization
    // keys.
    const Row rows[] = {{"common_youtube@2x", "Youtube Videos"},
                        {"single_similar@2x", l10n.string("title_similar_song")},
                        {"single_hotsong@2x", l10n.string("title_artist_info")}};
    for (int i = 0; i < 3; ++i) {
        // The rows start under the tiles at 44 and follow on 52 apart, at 44, 96 and 148.
        // thirdPartBtnClick gets the row's index.
        auto row = platform::construct<ThirdPartView>(Rect(0, 44 + 52.0 * i, 320, 52));
        row->iconIv()->setImage(image(rows[i].icon, {34, 29}));
        row->detailLb()->setText(rows[i].text);
        row->bgBtn()->setTag(kRowTagBase + i);
        row->bgBtn()->addAction(platform::ControlEvent::TouchUpInside, [weak, i](const std::shared_ptr<platform::Control>&) {
            if (auto screen = weak.lock()) screen->thirdPartBtnClick(i);
        });
        panel->addSubview(row);
        rows_.push_back(row);
    }
    buildHotSongView(*panel);
}

void SingleResultViewController::buildHotSongView(platform::View& panel) {
    // The block starts half a point into the last row and holds the 37-point header plus the
    // 360-point table.
    auto block = std::make_shared<platform::View>(Rect(0, 199.5, 320, 397));
    auto header = std::make_shared<platform::View>(Rect(0, 0, 320, 37));
    header->setBackgroundColor({0.941, 0.949, 0.953, 1});
    header->addSubview(label(Rect(20, 0, 200, 37), platform::Font::system(15), platform::Color::black(),
                             platform::TextAlignment::Left,
                             platform::Localization::shared().string("title_artist_hotsong")));
    hotSongSpinner_ = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicator::Style::Gray);
    // The spinner is centred in the 320 × 37 header. Because it hides when stopped, it shows only
    // between loadHotSongs starting it and the answer or error stopping it.
    hotSongSpinner_->setCenter({160, 18.5});
    hotSongSpinner_->setHidesWhenStopped(true);
    header->addSubview(hotSongSpinner_);
    block->addSubview(header);
    hotSongTable_ = std::make_shared<platform::TableView>(Rect(0, 37, 320, 360));
    hotSongTable_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    // The table does not scroll on its own; it moves with the outer scroll view. Its 360 points
    // fit five 72-point rows.
    hotSongTable_->setScrollEnabled(false);
    hotSongTable_->setRowHeight(72);
    // The screen itself answers the table through numberOfRows, cellForRow, heightForRow and
    // didSelectRow.
    hotSongTable_->setDataSource(self<platform::TableViewDataSource>());
    hotSongTable_->setDelegate(self<platform::TableViewDelegate>());
    block->addSubview(hotSongTable_);
    panel.addSubview(block);
}
