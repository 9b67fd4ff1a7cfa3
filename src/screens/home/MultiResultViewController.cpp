/*
 * Shows an answer with several candidates. loadView parses resultStr_ into candidates_, then
 * builds a bottom strip of rate badges, a flashing help line with a button to the task composer,
 * and a CoverFlowView of candidate cards. When the pager changes page it selects the matching
 * badge, and a tap on a card presents the song screen for that candidate. The callbacks hold the
 * screen weakly and do nothing once it is gone. viewWillAppear and viewDidDisappear pair the
 * analytics page and the help label's animation.
 */
#include "screens/home/MultiResultViewController.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/AlbumArtAddress.h"
#include "common/AnalyticsUtils.h"
#include "common/DictionaryAccessors.h"
#include "common/NullReplacement.h"
#include "common/PixwellImageViewLoader.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Painter.h"
#include "player/Track.h"
#include "screens/home/HomeAnswer.h"
#include "screens/home/SingleResultViewController.h"
#include "services/AppServices.h"
#include "kit/VLController.h"
#include "tasks/VLTaskEditViewController.h"
#include "platform/foundation/JsonLimits.h"

namespace {

constexpr platform::Color kBackground{239 / 255.0, 241 / 255.0, 244 / 255.0, 1};

}  // namespace

std::string MultiResultViewController::rateText(const nlohmann::json& candidate) {
    // The service's number may be anything: what no int holds is held at
    // the nearest end, and what is no number at all is 0.
    const double percent = std::trunc(double(floatForKey(candidate, "rating")) * 100);
    if (std::isnan(percent)) return "0%";
    // Example: 1e12 is held at the largest int, so the cast below stays in range.
    const double held = std::clamp(percent, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max()));
    return std::to_string(int(held)) + "%";
}

void MultiResultViewController::parseAnswer() {
    // Reset first, so a missing or unparsable answer leaves no candidates from a previous parse.
    candidates_ = nlohmann::json::array();
    if (!resultStr_) return;
    auto parsed = platform::parseUntrustedJson(*resultStr_);
    if (parsed.is_array()) candidates_ = arrayByReplacingNullsWithBlanks(parsed);
}

void MultiResultViewController::loadView() {
    BaseViewController::loadView();
    parseAnswer();
    setTVTitle(platform::Localization::shared().string("title_huming_result"));
    auto root = view();
    root->setBackgroundColor(kBackground);
    const double height = root->bounds().height();
    auto weak = std::weak_ptr<MultiResultViewController>(
        std::static_pointer_cast<MultiResultViewController>(shared_from_this()));

    // The badge strip at the bottom.
    auto strip = std::make_shared<platform::View>(platform::Rect(0, height - kStripHeight, 320, kStripHeight));
    auto band = std::make_shared<platform::View>(platform::Rect(0, 20, 320, 41));
    band->setBackgroundColor(platform::Color::white());
    strip->addSubview(band);
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        // Badges are spaced 64 points apart from x 17.5; for example, the third badge sits at
        // 145.5. One badge is made for each candidate.
        auto badge = platform::construct<RateView>(platform::Rect(17.5 + 64.0 * double(i), 5.5, RateView::kSize, RateView::kSize));
        // A candidate that is not an object gets a badge with no rate text.
        if (candidates_[i].is_object()) badge->setRateText(rateText(candidates_[i]));
        strip->addSubview(badge);
        badges_.push_back(badge);
    }
    root->addSubview(strip);
    // setPages reports page 0 before onPageChanged is assigned below, so the first badge is
    // selected here.
    selectBadge(0);

    // The help line above the strip.
    const double helpTop = height - kStripHeight - kHelpHeight;
    // The label's width is the text width rounded up plus 40 points, and it is centred in the
    // 320-point width. The help button sits just past its right edge.
    const double labelWidth = std::ceil(platform::measureText(kHelpText, platform::Font::system(12)).width) + 40;
    helpLabel_ = std::make_shared<CUSFlashLabel>(platform::Rect((320 - labelWidth) / 2, helpTop, labelWidth, kHelpHeight));
    helpLabel_->setText(kHelpText);
    helpLabel_->setFont(platform::Font::system(13));
    helpLabel_->setTextAlignment(platform::TextAlignment::Center);
    helpLabel_->setTextColor(RateView::kText);
    helpLabel_->setSpotlightColor(platform::Color::white());
    root->addSubview(helpLabel_);
    helpButton_ = std::make_shared<platform::Button>(platform::Rect(helpLabel_->frame().maxX(), helpTop, 40, 40));
    helpButton_->setBackgroundImage(platform::Image::named("multi_task@2x", {40, 40}));
    helpButton_->setImageEdgeInsets({8, 8, 8, 8});
    helpButton_->setTag(kHelpButtonTag);
    helpButton_->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->goToTask();
    });
    root->addSubview(helpButton_);

    // The pager, centred between the bar and the help line.
    const double free = helpTop - kNavBarHeight;
    // The pager is as tall as one card and centred vertically in the space between the navigation
    // bar and the help line.
    pager_ = platform::construct<CoverFlowView>(
        platform::Rect(0, kNavBarHeight + (free - MultiResultCell::kHeight) / 2, 320, MultiResultCell::kHeight),
        platform::Size{MultiResultCell::kWidth, MultiResultCell::kHeight});
    std::vector<std::shared_ptr<platform::View>> cards;
    // At most kMaxPages cards are made, while a badge was made for every candidate.
    for (std::size_t i = 0; i < std::min(candidates_.size(), kMaxPages); ++i) cards.push_back(makeCard(i));
    pager_->setPages(std::move(cards));
    pager_->onPageChanged = [weak](long page) {
        // Negative pages are ignored.
        if (auto screen = weak.lock(); screen && page >= 0) screen->selectBadge(page);
    };
    pager_->onPageTapped = [weak](long page) {
        if (auto screen = weak.lock()) screen->pick(page);
    };
    root->addSubview(pager_);
    // The bar is brought to the front after the other views are added, so none of them covers it.
    bringNavBarToFront();
}

std::shared_ptr<MultiResultCell> MultiResultViewController::makeCard(std::size_t index) const {
    auto card = platform::construct<MultiResultCell>();
    const auto& candidate = candidates_[index];
    auto placeholder = platform::Image::named("music_album_default1.jpg", {214, 214});
    card->cover()->setImage(placeholder);
    if (!candidate.is_object()) return card;
    card->songName()->setText(nameForKey(candidate, "name"));
    card->singerName()->setText(nameForKey(candidate, "artist_name"));
    const std::string url = albumArtAddress(stringForKey(candidate, "md5sum"), "big");
    PixwellImageViewLoader::setImageWithURL(card->cover(), url, placeholder);
    return card;
}

void MultiResultViewController::selectBadge(long index) {
    for (std::size_t i = 0; i < badges_.size(); ++i) badges_[i]->setSelected(long(i) == index);
}

void MultiResultViewController::pick(long index) {
    // The index is checked against candidates_, so a page that is out of range does nothing.
    if (index < 0 || std::size_t(index) >= candidates_.size()) return;
    const auto& candidate = candidates_[std::size_t(index)];
    if (!candidate.is_object()) return;
    const std::string md5sum = stringForKey(candidate, "md5sum");
    auto track = Track::create(nameForKey(candidate, "name"), nameForKey(candidate, "artist_name"), md5sum,
                               std::nullopt, std::nullopt, floatForKey(candidate, "play_offset"), std::string(kSource),
                               std::string(), true);
    track->setAlbum(nameForKey(candidate, "album"));
    track->setLength(HomeAnswer::songLength(candidate));
    // The song screen is presented over this screen with fromRecorder false, and then the pick is
    // recorded as statistic "5" with the song's md5sum.
    SingleResultViewController::presentSingleWithTrack(shared_from_this(), track, false);
    AppServices::shared().addUserStatistic("5", md5sum);
}

// A new recorded task from the last failed recording (the composer takes it).
void MultiResultViewController::goToTask() {
    VLController::sharedInstance().pushViewController(VLTaskEditViewController::initWithTaskItem(nullptr));
}

void MultiResultViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
    // helpLabel_ is empty until loadView has run, so it is checked before animating.
    if (helpLabel_) helpLabel_->startAnimating();
}

void MultiResultViewController::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
    if (helpLabel_) helpLabel_->stopAnimating();
}
