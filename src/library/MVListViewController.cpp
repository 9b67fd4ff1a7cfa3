/*
 * Runs the music-video screen. goToMVList makes the screen with a song's name and artist and
 * pushes it. loadView builds a table under the navigation bar with the screen as data source and
 * delegate. viewDidLoad picks one of two searches by whether the interface is Chinese. Both
 * searches go through request(), which shows the loading window, keeps the running request in
 * videoRequest_, and on an answer parses it with the matching parser and reloads the table.
 * viewWillDisappear cancels a request still running, and the analytics page spans viewDidAppear to
 * viewDidDisappear.
 */
#include "library/MVListViewController.h"

#include "common/AnalyticsUtils.h"
#include "common/AppSettings.h"
#include "common/PixwellImageViewLoader.h"
#include "common/ShareUtils.h"
#include "common/UnreadableAnswer.h"
#include "library/MVCell.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/NavigationController.h"
#include "records/JsonUtils.h"
#include "services/AppServices.h"
#include "kit/VLController.h"

std::shared_ptr<MVListViewController> MVListViewController::goToMVList(const std::optional<std::string>& name,
                                                                       const std::optional<std::string>& artist) {
    auto screen = std::make_shared<MVListViewController>();
    screen->setName(name);
    screen->setArtist(artist);
    VLController::sharedInstance().pushViewController(screen);
    return screen;
}

void MVListViewController::loadView() {
    BaseViewController::loadView();
    // The title follows the same language test that viewDidLoad uses to choose the search.
    setTVTitle(ShareUtils::isChinese() ? platform::Localization::shared().string("btn_go_yinyuetai") : "Youtube");
    double top = kNavBarHeight;
    mvTb_ = std::make_shared<platform::TableView>(
        platform::Rect(0, top, platform::Device::screenWidth(), platform::Device::screenHeight() - top));
    mvTb_->setBackgroundColor(platform::Color::clear());
    mvTb_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    // The table gets only weak references, so it does not keep the screen alive; shared_from_this
    // needs the screen to be owned by a shared_ptr already, as goToMVList makes it.
    auto self = std::static_pointer_cast<MVListViewController>(shared_from_this());
    mvTb_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
    mvTb_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
    view()->addSubview(mvTb_);
    bringNavBarToFront();
}

void MVListViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    AnalyticsUtils::event("song_mv");
    if (ShareUtils::isChinese())
        loadYinyuetaiVideo();
    else
        loadYoutubeVideo();
}

void MVListViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
}

void MVListViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    // exchange empties the field first, so the handle is dropped whether or not the request had
    // finished.
    if (auto running = std::exchange(videoRequest_, nullptr))
        if (!running->isFinished()) running->cancel();
}

void MVListViewController::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
}

void MVListViewController::loadYinyuetaiVideo() {
    // Values are escaped so "&", "+", "=" and "/" stay inside their value.
    std::string url = AppSettings::webApiUrl(kOwnSearchPath) + "?artist=" +
                      platform::HttpClient::percentEncode(artist_.value_or("")) +
                      "&title=" + platform::HttpClient::percentEncode(name_.value_or(""));
    request(url, true);
}

void MVListViewController::loadYoutubeVideo() {
    // The feed answers its results 11 to 20, as it always was asked.
    std::string url = AppSettings::value(kFeedSetting) + "?vq=" +
                      platform::HttpClient::percentEncode(name_.value_or("")) + "+" +
                      platform::HttpClient::percentEncode(artist_.value_or("")) +
                      "&start-index=11&max-results=10&alt=json";
    // false selects the feed parser. Name and artist are encoded one by one and joined with a bare
    // "+", which the query string reads as a space.
    request(url, false);
}

void MVListViewController::request(const std::string& url, bool ownSearch) {
    showLoadingWindow();
    // Both callbacks hold the screen weakly, so a reply that arrives after the screen is gone does
    // nothing.
    std::weak_ptr<MVListViewController> weak = std::static_pointer_cast<MVListViewController>(shared_from_this());
    videoRequest_ = HttpUtils::doGet(
        url,
        [weak, ownSearch](const std::string& bytes) {
            auto self = weak.lock();
            if (!self) return;
            self->hideLoadingWindow();
            auto videos = ownSearch ? JsonUtils::getYinyuetaiArrayFromData(bytes)
                                    : JsonUtils::getYoutubeArrayFromData(bytes);
            // An empty result covers both a search without hits and an answer that could not be
            // read; only the latter shows a notice.
            if (videos.empty()) {
                // The videos shown so far stay.
                if (UnreadableAnswer::isUnreadable(bytes)) UnreadableAnswer::show(self->view());
                return;
            }
            // A non-empty answer replaces the whole list.
            self->videoArr_ = std::move(videos);
            self->mvTb_->reloadData();
        },
        [weak](const platform::Error& error) {
            auto self = weak.lock();
            if (!self) return;
            self->hideLoadingWindow();
            // A cancelled request, as from viewWillDisappear, ends here without an alert; the
            // loading window was already hidden above.
            if (error.code == platform::kURLErrorCancelled) return;
            HttpUtils::ShowAlertWithText(error.localizedDescription, self->view());
        });
}

int MVListViewController::numberOfRows(platform::TableView&, int) { return static_cast<int>(videoArr_.size()); }

std::optional<double> MVListViewController::heightForRow(platform::TableView&, platform::IndexPath) {
    return MVCell::kHeight;
}

std::shared_ptr<platform::TableViewCell> MVListViewController::cellForRow(platform::TableView& table,
                                                                          platform::IndexPath path) {
    // The cast yields null for a free cell of another type, and a new MVCell is made then.
    auto cell = std::dynamic_pointer_cast<MVCell>(table.dequeueReusableCell(MVCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<MVCell>();
    const auto& item = videoArr_.at(size_t(path.row));
    cell->name()->setText(item->name.value_or(""));
    cell->artist()->setText(item->artist.value_or(""));
    // Missing fields show as empty text, and the cover shows the placeholder at thumbnail size
    // until its image loads.
    PixwellImageViewLoader::setImageWithURL(cell->cover(), item->iconUrl.value_or(""),
                                            platform::Image::named(kPlaceholder, {100, 57}));
    return cell;
}

void MVListViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
    table.deselectRow(path, true);
    // A row outside videoArr_ is ignored before anything is read or counted.
    if (path.row < 0 || size_t(path.row) >= videoArr_.size()) return;
    AnalyticsUtils::event("watch_mv");
    const auto& item = videoArr_[size_t(path.row)];
    // Missing link or name fields are passed as empty text; without a navigation controller
    // nothing is pushed.
    auto page = AppServices::shared().webPage(item->link.value_or(""), item->name.value_or(""));
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}
