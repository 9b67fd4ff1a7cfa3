/*
 * Runs the per-song option sheet. moreBtnClick records the tapped song in curTrack_ and, when no
 * sheet is showing, slides in a dimming cover and a sheet together. Every cover gesture and each
 * of the three buttons first calls optionCoverTapAction, which clears the view members at once and
 * removes the views when the slide-out ends. The buttons then act on curTrack_: share through the
 * app services, push a music-video list, or download, which for non-Chinese users becomes a store
 * search followed by an affiliate-link resolve. Late callbacks reach the sheet only through weak
 * pointers.
 */
#include "discovery/SongOptionSheet.h"

#include "common/AnalyticsUtils.h"
#include "common/AppSettings.h"
#include "common/DictionaryAccessors.h"
#include "common/ShareUtils.h"
#include "common/StoreSearchAddress.h"
#include "discovery/DiscoveryDownloads.h"
#include "discovery/DiscoveryRequests.h"
#include "discovery/DiscoveryServices.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Device.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "player/Track.h"
#include "services/StoreLinkResolver.h"
#include "platform/foundation/JsonLimits.h"
#include "services/AppServices.h"

using platform::Rect;

namespace {

// Appends '/' only when the base is non-empty and lacks one. For example, "abc" becomes "abc/" and
// "abc/" is unchanged. An empty base stays empty, so the link then begins with "Search.ashx?".
std::string withTrailingSlash(std::string base) {
    if (!base.empty() && base.back() != '/') base.push_back('/');
    return base;
}

// Replaces only the first "%@" with value; a format without one comes back unchanged. For example,
// "No %@ here" filled with "X" gives "No X here".
std::string fill(const std::string& format, const std::string& value) {
    auto at = format.find("%@");
    return at == std::string::npos ? format : format.substr(0, at) + value + format.substr(at + 2);
}

}  // namespace

std::shared_ptr<SongOptionSheet> SongOptionSheet::make(std::weak_ptr<platform::ViewController> page, Config config) {
    return std::make_shared<SongOptionSheet>(std::move(page), std::move(config));
}

SongOptionSheet::SongOptionSheet(std::weak_ptr<platform::ViewController> page, Config config)
    : page_(std::move(page)), config_(std::move(config)) {}

// Stops any store search or link resolve still in flight when the sheet goes away.
SongOptionSheet::~SongOptionSheet() {
    if (storeSearch_) storeSearch_->cancel();
    if (storeResolver_) storeResolver_->cancel();
}

// Returns null when the page is gone or its view is not loaded. moreBtnClick and downloadBtnClick
// then do nothing.
std::shared_ptr<platform::View> SongOptionSheet::pageView() const {
    auto page = page_.lock();
    return page && page->isViewLoaded() ? page->view() : nullptr;
}

void SongOptionSheet::toast(const std::string& text) const { discovery::toast(text, pageView()); }

void SongOptionSheet::moreBtnClick(const nlohmann::json& songs, int tag) {
    // curTrack_ is cleared first, so a missing page or a bad tag leaves no earlier song for the
    // buttons to act on.
    curTrack_.reset();
    auto view = pageView();
    // The tag must index the array. For example, tag 3 with a three-element array returns here.
    if (!view || !songs.is_array() || tag < 0 || tag >= int(songs.size())) return;
    const auto& song = songs[tag];
    // With skipNonObjects false, a non-object element still yields a track built from whatever the
    // key accessors return for it.
    if (!song.is_object() && config_.skipNonObjects) return;
    curTrack_ = discovery::makeTrack(nameForKey(song, "name"), nameForKey(song, "artist_name"),
                                     stringForKey(song, config_.md5Key), config_.source);
    if (optionView_) return;  // one sheet at a time; the song is the new one

    // The cover owns the gestures and the buttons own their actions, and the sheet owns both of
    // those views. A strong capture of the sheet in those closures would therefore keep the sheet
    // alive through its own members.
    std::weak_ptr<SongOptionSheet> weak = weak_from_this();
    auto close = [weak](platform::GestureRecognizer&) {
        if (auto self = weak.lock()) self->optionCoverTapAction();
    };
    coverView_ = std::make_shared<platform::View>(view->bounds());
    coverView_->setBackgroundColor(platform::Color::black());
    coverView_->setAlpha(0);
    // The tap recognizer is created once and reused by later sheets, which is why the close
    // completion detaches it explicitly. The pan and long-press recognizers are new each time and
    // go away with their cover.
    if (!optionGesture_) optionGesture_ = std::make_shared<platform::TapGestureRecognizer>(close);
    coverView_->addGestureRecognizer(optionGesture_);
    coverView_->addGestureRecognizer(std::make_shared<platform::PanGestureRecognizer>(close));
    coverView_->addGestureRecognizer(std::make_shared<platform::LongPressGestureRecognizer>(close));

    // The sheet starts just below the screen's bottom edge.
    const double top = platform::Device::screenHeight() >= 568 ? 568 : 480;
    // The second argument is 0 for Chinese and 1 otherwise.
    optionView_ = platform::construct<OptionView>(Rect(0, top, 320, OptionView::kHeight), ShareUtils::isChinese() ? 0 : 1);
    // wire binds a button's touch-up to a member function through the weak pointer, so a tap after
    // the sheet is destroyed does nothing.
    auto wire = [weak](const std::shared_ptr<platform::Button>& button, void (SongOptionSheet::*action)()) {
        button->addAction(platform::ControlEvent::TouchUpInside, [weak, action](const std::shared_ptr<platform::Control>&) {
            if (auto self = weak.lock()) (self.get()->*action)();
        });
    };
    wire(optionView_->firstBtn(), &SongOptionSheet::goShareContentViewController);
    wire(optionView_->secondBtn(), &SongOptionSheet::goMVListViewController);
    wire(optionView_->thirdBtn(), &SongOptionSheet::downloadBtnClick);

    // The cover is added and raised above the page's content, then the sheet is added above the
    // cover. In the animation the cover fades to half opacity while the sheet rises by its own
    // height.
    view->addSubview(coverView_);
    view->bringSubviewToFront(coverView_);
    view->addSubview(optionView_);
    auto cover = coverView_;
    auto sheet = optionView_;
    platform::View::animate(kAnimationSeconds, [cover, sheet] {
        cover->setAlpha(0.5);
        auto frame = sheet->frame();
        frame.origin.y -= OptionView::kHeight;
        sheet->setFrame(frame);
    });
}

// Returns at once when no sheet is showing, so repeated close gestures are harmless. The views are
// copied into locals before the members are cleared so the animation and its completion can still
// reach them.
void SongOptionSheet::optionCoverTapAction() {
    if (!optionView_) return;
    auto cover = coverView_;
    auto sheet = optionView_;
    auto gesture = optionGesture_;
    // Dropped at once, so a second tap while the sheet slides away does nothing.
    optionView_.reset();
    coverView_.reset();
    platform::View::animate(
        kAnimationSeconds,
        [cover, sheet] {
            auto frame = sheet->frame();
            frame.origin.y += OptionView::kHeight;
            sheet->setFrame(frame);
            cover->setAlpha(0);
        },
        [cover, sheet, gesture](bool) {
            sheet->removeFromSuperview();
            // The shared tap recognizer is removed here so that it is not left attached to the old
            // cover while the next sheet uses it.
            if (gesture) cover->removeGestureRecognizer(gesture);
            cover->removeFromSuperview();
        });
}

void SongOptionSheet::goShareContentViewController() {
    // Each action closes the sheet first. Closing does not clear curTrack_, which the action then
    // uses.
    optionCoverTapAction();
    if (!config_.shareEvent.empty()) AnalyticsUtils::event(config_.shareEvent);
    auto page = page_.lock();
    if (!page || !curTrack_) return;
    // Missing track fields are sent as empty strings. The sheet is passed only weakly as the share
    // listener, so the onShare callbacks arrive only while it lives.
    AppServices::shared().showShareMenu(page, curTrack_->md5sum().value_or(""), curTrack_->title().value_or(""),
                                        curTrack_->artist().value_or(""),
                                        std::weak_ptr<DiscoveryShareListener>(shared_from_this()));
}

void SongOptionSheet::goMVListViewController() {
    optionCoverTapAction();
    auto page = page_.lock();
    if (!page || !curTrack_) return;
    auto list = DiscoveryServices::shared().makeMVList(curTrack_->title().value_or(""), curTrack_->artist().value_or(""));
    // Nothing is pushed when the page has no navigation controller or the service returns no list.
    if (auto nav = page->navigationController(); nav && list) nav->pushViewController(list, true);
}

void SongOptionSheet::downloadBtnClick() {
    optionCoverTapAction();
    auto view = pageView();
    if (!view || !curTrack_) return;
    const std::string md5 = curTrack_->md5sum().value_or(""), title = curTrack_->title().value_or(""),
                      artist = curTrack_->artist().value_or("");
    // Chinese users download directly; everyone else goes through the store lookup below.
    if (ShareUtils::isChinese()) {
        discovery::downloadSong(md5, title, artist, false, view, downloadNotice_);
        return;
    }
    // The store link: first ask the store whether it sells the song.
    if (progress_) HttpUtils::hideProgressDialog(progress_);
    progress_ = HttpUtils::showProgressDialog(discovery::text("label_loading"), view);
    progress_->setTag(1000);
    const std::string url = storeSearchAddress(artist, title);
    // Any earlier search is cancelled before the new one starts.
    if (storeSearch_) storeSearch_->cancel();
    std::weak_ptr<SongOptionSheet> weak = weak_from_this();
    // handle is filled only after doGet returns. Each callback compares it with storeSearch_ and
    // acts only while it is still the current request, so a superseded search that still answers
    // returns early.
    auto handle = std::make_shared<HttpUtils::Handle>();
    storeSearch_ = HttpUtils::doGet(
        url,
        [weak, handle](const std::string& bytes) {
            auto self = weak.lock();
            if (!self || self->storeSearch_ != *handle) return;
            self->storeSearch_.reset();
            if (self->progress_) HttpUtils::hideProgressDialog(self->progress_);
            self->progress_.reset();
            // The request and progress dialog are cleared before parsing, so isStoreSearchRunning
            // is false during storeSearchAnswered.
            self->storeSearchAnswered(bytes);
        },
        [weak, handle](const platform::Error& error) {
            auto self = weak.lock();
            if (!self || self->storeSearch_ != *handle) return;
            self->storeSearch_.reset();
            if (self->progress_) HttpUtils::hideProgressDialog(self->progress_);
            self->progress_.reset();
            // A cancellation closes the dialog silently; any other error is shown as a toast.
            if (!discovery::isCancellation(error.code)) self->toast(error.localizedDescription);
        });
    *handle = storeSearch_;
}

void SongOptionSheet::storeSearchAnswered(const std::string& bytes) {
    // Returns when the track was cleared in the meantime, for example by a later moreBtnClick with
    // a bad tag.
    if (!curTrack_) return;
    const std::string title = curTrack_->title().value_or(""), artist = curTrack_->artist().value_or("");
    auto answer = platform::parseUntrustedJson(bytes);
    bool found = false;
    // The song counts as found only when resultCount is positive and the first result is an object
    // with a non-null trackViewUrl. For example, resultCount 2 with an empty results array logs
    // the store event but is still not found.
    if (answer.is_object() && integerForKey(answer, "resultCount") > 0) {
        if (!config_.storeEvent.empty()) AnalyticsUtils::event(config_.storeEvent);
        auto results = answer.find("results");
        found = results != answer.end() && results->is_array() && !results->empty() && (*results)[0].is_object() &&
                (*results)[0].contains("trackViewUrl") && !(*results)[0]["trackViewUrl"].is_null();
    }
    if (!found) {
        // The title fills the format's "%@". For example, "No %@'s track information" with the
        // title Hello gives "No Hello's track information".
        toast(fill(config_.notFoundFormat, title));
        return;
    }
    // The affiliate link; its redirects end on the store's page, which the
    // system opens. The store's own address only proved that it sells the song.
    const std::string link = withTrailingSlash(AppSettings::value("service.store_affiliate")) + "Search.ashx?" +
                             HttpUtils::queryString({{"tsid", AppSettings::value("keys.store_affiliate_id")},
                                                     {"vendor", "iTunes"},
                                                     {"type", "Music"},
                                                     {"ArtistName", artist},
                                                     {"TrackName", title}});
    // Any earlier resolve is cancelled, so only the latest link can open a page.
    if (storeResolver_) storeResolver_->cancel();
    storeResolver_ = StoreLinkResolver::start(link, AppSettings::value("service.store_host"), [](const std::string& page) {
        // When openURL is empty, the resolved page is dropped.
        if (auto open = AppServices::shared().openURL) open(page);
    });
}

void SongOptionSheet::onShareSuccess() {
    std::weak_ptr<SongOptionSheet> weak = weak_from_this();
    // The toast is posted to the main queue whichever thread reports the result. A sheet destroyed
    // before the post runs shows nothing.
    platform::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->toast(discovery::text("label_publish_success"));
    });
}

void SongOptionSheet::onShareError() {
    std::weak_ptr<SongOptionSheet> weak = weak_from_this();
    // This is the failure counterpart of onShareSuccess, posted the same way.
    platform::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->toast(discovery::text("label_publish_fail"));
    });
}

void SongOptionSheet::onShareToZorvek() {
    auto page = page_.lock();
    if (!page) return;
    auto& services = AppServices::shared();
    // A signed-out user is sent to login instead; nothing here resumes the share afterwards.
    if (!services.currentUser()) {
        services.goToLogin(page);
        return;
    }
    if (!curTrack_) return;
    auto composer = services.shareComposer(curTrack_->md5sum().value_or(""), curTrack_->title().value_or(""),
                                           curTrack_->artist().value_or(""));
    // The composer is pushed only when both it and a navigation controller exist.
    if (auto nav = page->navigationController(); nav && composer) nav->pushViewController(composer, true);
}
