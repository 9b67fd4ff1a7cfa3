/*
 * A song-list page for one artist: a header with the artist's photo and name sits above a table of
 * the artist's hot songs, loaded from the web API. Tapping the header shows an ArtistDetailView
 * overlay over the navigation view. The overlay is created on the first tap, then reused, and
 * fades in and out over 0.3 seconds. viewDidLoad reads the artist name, so create sets the name
 * and md5 before the view loads. The overlay's running request is cancelled when the page is
 * destroyed and when the back button is pressed.
 */
#include "discovery/ArtistInfoViewController.h"

#include "common/AnalyticsUtils.h"
#include "common/AppSettings.h"
#include "common/PixwellImageViewLoader.h"
#include "discovery/DiscoveryRequests.h"
#include "platform/foundation/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "player/Track.h"
#include "services/AppServices.h"

using platform::Rect;

std::shared_ptr<ArtistInfoViewController> ArtistInfoViewController::create(const std::string& artistName,
                                                                           const std::optional<std::string>& md5sum) {
    auto page = std::make_shared<ArtistInfoViewController>();
    page->setArtistName(artistName);
    page->setMd5Sum(md5sum);
    return page;
}

ArtistInfoViewController::ArtistInfoViewController()
    : DiscoverySongListViewController({"src_artist", "md5sum", false, "song_share", "song_itunes",
                                       "no track information for %@ on iTunes"},
                                      "infoPage", kCellIdentifier, kRowHeight) {}

ArtistInfoViewController::~ArtistInfoViewController() {
    if (detailView_) detailView_->cleanUp();
}

void ArtistInfoViewController::loadView() {
    BaseViewController::loadView();
    makeTitleRightOfBackButton();
    titleLabel()->setFont(platform::Font::boldSystem(18));
    // The list starts under the status bar; its header's top lies behind the bar.
    addTable(Rect(0, kNavBarContentTop, 320, platform::Device::screenHeight() - kNavBarContentTop));
    addHeader();
    bringNavBarToFront();
}

void ArtistInfoViewController::addHeader() {
    artistInfoView_ = std::make_shared<platform::View>(Rect(0, 0, 320, kHeaderHeight));
    artistInfoView_->setBackgroundColor(platform::Color::clear());
    auto background = std::make_shared<platform::ImageView>(artistInfoView_->bounds());
    background->setImage(platform::Image::named("single_cn_info_bg@2x.jpg", {320, kHeaderHeight}));
    artistInfoView_->addSubview(background);
    // Centres the 91-point frame on the photo's centre (62.5, 100): 24.5 + 38 - 45.5 = 17 and 62 +
    // 38 - 45.5 = 54.5.
    auto frame = std::make_shared<platform::ImageView>(Rect(24.5 + 38 - 45.5, 62 + 38 - 45.5, 91, 91));
    frame->setImage(platform::Image::named("single_cn_info_photo@2x", {91, 91}));
    artistInfoView_->addSubview(frame);
    photoIv_ = std::make_shared<platform::ImageView>(Rect(24.5, 62, 76, 76));
    // A radius of half the 76-point side makes the photo round.
    photoIv_->setCornerRadius(38);
    photoIv_->setClipsToBounds(true);
    photoIv_->setImage(platform::Image::named(ArtistDetailView::kPlaceholderPhoto, {76, 76}));
    artistInfoView_->addSubview(photoIv_);
    singerLbv_ = std::make_shared<platform::Label>(Rect(130, 79, 190, 20));
    singerLbv_->setTextColor(platform::Color::white());
    singerLbv_->setFont(platform::Font::boldSystem(17));
    singerLbv_->setBackgroundColor(platform::Color::clear());
    artistInfoView_->addSubview(singerLbv_);
    auto badge = std::make_shared<platform::Label>(Rect(130, 106, 80, 25), discovery::text("label_artist_info"));
    badge->setBackgroundColor(platform::Color{1, 1, 1, 0.3});
    badge->setCornerRadius(2);
    badge->setClipsToBounds(true);
    badge->setBorderColor(platform::Color{1, 1, 1, 0.6});
    badge->setBorderWidth(0.5);
    badge->setFont(platform::Font::system(15));
    badge->setTextColor(platform::Color::white());
    badge->setTextAlignment(platform::TextAlignment::Center);
    artistInfoView_->addSubview(badge);
    // The recogniser is owned, through the header and table, by this controller's view, so the
    // weak capture avoids a reference cycle.
    std::weak_ptr<ArtistInfoViewController> weak = std::static_pointer_cast<ArtistInfoViewController>(shared_from_this());
    artistInfoView_->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
        if (auto self = weak.lock()) self->photoIVTap();
    }));
    tableView()->setTableHeaderView(artistInfoView_);
}

void ArtistInfoViewController::viewDidLoad() {
    DiscoverySongListViewController::viewDidLoad();
    AnalyticsUtils::event("song_info");
    setTVTitle(artistName_);
    singerLbv_->setText(artistName_);
    PixwellImageViewLoader::setImageWithURL(photoIv_, ArtistDetailView::photoURL(artistName_),
                                            platform::Image::named(ArtistDetailView::kPlaceholderPhoto, {76, 76}));
    loadHotSong(artistName_);
}

void ArtistInfoViewController::loadHotSong(const std::string& artist) {
    startRequest(AppSettings::webApiUrl(kHotSongPath) + "?" + HttpUtils::queryString({{"artist", artist}}),
                 [](const nlohmann::json& answer) -> std::optional<nlohmann::json> {
                     // Only an array answer is kept; anything else is passed back as nullopt.
                     if (!answer.is_array()) return std::nullopt;
                     return answer;
                 });
}

void ArtistInfoViewController::didOpenSong(const std::shared_ptr<TrackList>& list) {
    // The list's trackIndex must lie within its tracks; a track without an md5 sends an empty
    // text.
    const auto& track = list->tracks()[list->trackIndex()];
    AppServices::shared().addUserStatistic("10", track->md5sum().value_or(""));
}

void ArtistInfoViewController::photoIVTap() {
    auto nav = navigationController();
    // Without a navigation controller, the overlay covers only this page's view.
    auto host = nav ? nav->view() : view();
    // Built, and its request started, only on the first tap; later taps reuse it with the text it
    // already holds.
    if (!detailView_) {
        detailView_ = platform::construct<ArtistDetailView>(Rect(0, 0, 320, platform::Device::screenHeight()));
        detailView_->setAlpha(0);
        std::weak_ptr<ArtistInfoViewController> weak =
            std::static_pointer_cast<ArtistInfoViewController>(shared_from_this());
        detailView_->cancel()->addAction(platform::ControlEvent::TouchUpInside,
                                         [weak](const std::shared_ptr<platform::Control>&) {
                                             if (auto self = weak.lock()) self->detailViewCancelBtnClick();
                                         });
        detailView_->setMd5Sum(md5Sum_, artistName_);
    }
    // Added and raised on every tap, because closing the overlay removes it from its host.
    host->addSubview(detailView_);
    host->bringSubviewToFront(detailView_);
    auto overlay = detailView_;
    platform::View::animate(0.3, [overlay] { overlay->setAlpha(1); });
}

void ArtistInfoViewController::detailViewCancelBtnClick() {
    if (!detailView_) return;
    auto overlay = detailView_;
    // Removed from the host only when the fade ends; the object stays in detailView_ for the next
    // tap.
    platform::View::animate(0.3, [overlay] { overlay->setAlpha(0); }, [overlay](bool) { overlay->removeFromSuperview(); });
}

void ArtistInfoViewController::clickBaseBackButton() {
    // Cancels the overlay's request before leaving the page.
    if (detailView_) detailView_->cleanUp();
    DiscoverySongListViewController::clickBaseBackButton();
}
