/*
 * Implements the shared song list for the discovery pages. addTable, which needs the controller to
 * be owned by a shared_ptr, builds the table and the option sheet. startRequest fetches the
 * answer, and the subclass's extract function picks the song array out of it. That array is stored
 * in songs_ on the main queue and read by the table callbacks. request_ holds the one running
 * request. It is cancelled by the destructor, on disappear, on back and before each new request.
 * Rows open the song screen through DiscoveryServices on a track list built from the same songs_.
 */
#include "discovery/DiscoverySongListViewController.h"

#include <algorithm>

#include "common/AlbumArtAddress.h"
#include "common/AnalyticsUtils.h"
#include "common/DictionaryAccessors.h"
#include "common/PixwellImageViewLoader.h"
#include "common/UnreadableAnswer.h"
#include "discovery/DiscoveryRequests.h"
#include "discovery/DiscoveryServices.h"
#include "discovery/RankViewCell.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/NavigationController.h"
#include "player/Track.h"
#include "platform/foundation/JsonLimits.h"

DiscoverySongListViewController::DiscoverySongListViewController(SongOptionSheet::Config config, std::string pageName,
                                                                 std::string cellIdentifier, double rowHeight)
    : config_(std::move(config)),
      pageName_(std::move(pageName)),
      cellIdentifier_(std::move(cellIdentifier)),
      rowHeight_(rowHeight) {}

DiscoverySongListViewController::~DiscoverySongListViewController() {
    // A request still running at destruction is cancelled. Its callbacks hold only a weak pointer,
    // so they return without touching the destroyed page.
    if (request_) request_->cancel();
}

void DiscoverySongListViewController::addTable(platform::Rect frame) {
    table_ = std::make_shared<platform::TableView>(frame);
    table_->setBackgroundColor(platform::Color::clear());
    table_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    table_->setShowsVerticalScrollIndicator(false);
    // shared_from_this only works once the controller is owned by a shared_ptr, so this must not
    // run from the constructor.
    auto self = std::dynamic_pointer_cast<DiscoverySongListViewController>(shared_from_this());
    // The table gets weak references, so it does not keep its controller alive.
    table_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
    table_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
    view()->addSubview(table_);
    sheet_ = SongOptionSheet::make(std::weak_ptr<platform::ViewController>(self), config_);
}

void DiscoverySongListViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(pageName_);
}

void DiscoverySongListViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    AnalyticsUtils::endPage(pageName_);
    // Leaving the page drops the request. A new one starts only when a subclass calls startRequest
    // again.
    cancelRequest();
}

void DiscoverySongListViewController::clickBaseBackButton() {
    cancelRequest();
    BaseViewController::clickBaseBackButton();
}

void DiscoverySongListViewController::cancelRequest() {
    if (!request_) return;
    // request_ is emptied before cancel runs. A callback fired by the cancel therefore no longer
    // matches it, and isRequestRunning already reports false.
    auto running = std::move(request_);
    running->cancel();
}

void DiscoverySongListViewController::startRequest(
    const std::string& url, std::function<std::optional<nlohmann::json>(const nlohmann::json&)> extract) {
    // Only one request runs at a time; starting one drops the previous one.
    cancelRequest();
    showLoadingWindow();
    std::weak_ptr<DiscoverySongListViewController> weak =
        std::dynamic_pointer_cast<DiscoverySongListViewController>(shared_from_this());
    // The handle is shared with both callbacks and filled after doGet returns. A callback then
    // clears request_ only while it is still its own request, so a newer request started in
    // between stays tracked.
    auto handle = std::make_shared<HttpUtils::Handle>();
    request_ = HttpUtils::doGet(
        url,
        [weak, handle, extract](const std::string& bytes) {
            auto self = weak.lock();
            if (!self) return;
            if (self->request_ == *handle) self->request_.reset();
            self->hideLoadingWindow();
            auto answer = platform::parseUntrustedJson(bytes);
            // An unreadable answer shows its notice only when the view exists, and keeps the
            // current list.
            if (answer.is_discarded()) {
                // The songs shown so far stay.
                if (self->isViewLoaded()) UnreadableAnswer::show(self->view());
                return;
            }
            auto songs = extract(answer);
            // A missing, non-array or empty song array leaves the previous list and rows as they
            // were.
            if (!songs || !songs->is_array() || songs->empty()) return;
            // The array is copied into the closure. songs_ and the table are changed only on the
            // main queue, after the page is checked to be alive again.
            platform::DispatchQueue::main()->async([weak, list = *songs] {
                auto self = weak.lock();
                if (!self) return;
                self->songs_ = list;
                if (self->table_) self->table_->reloadData();
            });
        },
        [weak, handle](const platform::Error& error) {
            auto self = weak.lock();
            if (!self) return;
            if (self->request_ == *handle) self->request_.reset();
            self->hideLoadingWindow();
            // Any failure other than a cancellation is shown as a toast with the error's localized
            // text.
            if (!discovery::isCancellation(error.code)) discovery::toast(error.localizedDescription, self->view());
        });
    *handle = request_;
    bringNavBarToFront();
}

std::shared_ptr<TrackList> DiscoverySongListViewController::buildTrackList(const nlohmann::json& songs,
                                                                          long index) const {
    // Non-object elements are skipped, so for [song, 5, song] two tracks are built and index 1 is
    // the second song.
    std::vector<std::shared_ptr<Track>> tracks;
    if (songs.is_array())
        for (const auto& song : songs)
            if (song.is_object())
                tracks.push_back(discovery::makeTrack(nameForKey(song, "name"), nameForKey(song, "artist_name"),
                                                      stringForKey(song, config_.md5Key), config_.source));
    auto list = std::make_shared<TrackList>();
    list->setTracks(std::move(tracks));
    list->setTrackIndex(index);
    return list;
}

int DiscoverySongListViewController::numberOfRows(platform::TableView&, int) {
    const int count = int(songs_.size());
    // A negative maxRows means no cap. With 25 songs and a cap of 20 this returns 20.
    return maxRows() >= 0 ? std::min(count, maxRows()) : count;
}

std::shared_ptr<platform::TableViewCell> DiscoverySongListViewController::cellForRow(platform::TableView& table,
                                                                                    platform::IndexPath path) {
    // A reused cell of another type casts to null and is replaced by a new RankViewCell.
    auto cell = std::dynamic_pointer_cast<RankViewCell>(table.dequeueReusableCell(cellIdentifier_));
    if (!cell) {
        cell = std::make_shared<RankViewCell>(cellIdentifier_);
        cell->setBackgroundColor(platform::Color::clear());
        std::weak_ptr<DiscoverySongListViewController> weak =
            std::dynamic_pointer_cast<DiscoverySongListViewController>(shared_from_this());
        // The action is attached only when the cell is created. A reused cell keeps it and reads
        // the row from the button's tag at tap time.
        cell->more()->addAction(platform::ControlEvent::TouchUpInside,
                                [weak](const std::shared_ptr<platform::Control>& sender) {
                                    auto self = weak.lock();
                                    if (self && self->sheet_) self->sheet_->moreBtnClick(self->songs_, sender->tag());
                                });
    }
    const int row = path.row;
    // The tag is set on every use, so a reused cell's more button acts on its new row.
    cell->more()->setTag(row);
    // For a row out of range or not an object, the reused cell keeps the texts and cover of its
    // last row.
    if (row >= 0 && row < int(songs_.size()) && songs_[row].is_object()) {
        const auto& song = songs_[row];
        cell->songName()->setText(nameForKey(song, "name"));
        cell->songSinger()->setText(nameForKey(song, "artist_name"));
        PixwellImageViewLoader::setImageWithURL(
            cell->songCover(), albumArtAddress(stringForKey(song, config_.md5Key), "small"),
            platform::Image::named(RankViewCell::kPlaceholderCover, {57, 57}));
    }
    return cell;
}

void DiscoverySongListViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
    table.deselectRow(path, false);
    const int row = path.row;
    if (row < 0 || row >= int(songs_.size()) || !songs_[row].is_object()) return;
    // Elements that are not objects are left out of the track list, so the
    // row's own song sits after only the songs above it.
    const auto above = std::count_if(songs_.begin(), songs_.begin() + row,
                                     [](const nlohmann::json& song) { return song.is_object(); });
    // For row 2 of [song, 5, song], above is 1, which is the tapped song's place in the track
    // list.
    auto list = buildTrackList(songs_, long(above));
    // A list with no track at the index opens nothing, and didOpenSong is not called.
    if (list->trackIndex() < 0 || list->trackIndex() >= long(list->tracks().size())) return;
    auto screen = DiscoveryServices::shared().makeSongScreen(list, list->tracks()[list->trackIndex()]);
    if (auto nav = navigationController(); nav && screen) nav->pushViewController(screen, true);
    // Called after the screen is pushed, or even when there is no navigation controller or no
    // screen.
    didOpenSong(list);
}
