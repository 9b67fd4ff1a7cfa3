/*
 * Shows one chart: a header with the chart's icon and subtitle, a table of its entries fetched
 * from the chart's address, and a more-menu of per-song actions. loadView builds the header, table
 * and menu, then viewDidLoad starts the fetch. The success callback parses the answer and hands
 * the entries to the main queue, where they replace ranks_ before the table reloads. A row's more
 * button sets curRank_, which the menu and share actions read, so they do nothing useful until one
 * was pressed. Callbacks capture weak pointers, so work finishing after the screen is gone is
 * dropped.
 */
#include "discovery/VLRanking2ViewController.h"

#include "common/AppSettings.h"
#include "common/PixwellImageViewLoader.h"
#include "common/ShareUtils.h"
#include "common/UnreadableAnswer.h"
#include "discovery/ArtistInfoViewController.h"
#include "discovery/DiscoveryDownloads.h"
#include "discovery/DiscoveryRequests.h"
#include "discovery/DiscoveryServices.h"
#include "discovery/SimilarSongViewController.h"
#include "discovery/VLRankCells.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "player/Track.h"
#include "player/VelmoPlayer.h"
#include "services/VelmoDownloadManager.h"
#include "services/AppServices.h"
#include "kit/ShellColors.h"

using platform::Rect;

// Returns a shared_ptr, which weakSelf needs because it calls shared_from_this.
std::shared_ptr<VLRanking2ViewController> VLRanking2ViewController::initWithRankTag(std::shared_ptr<VLRankTag> tag) {
    return std::make_shared<VLRanking2ViewController>(std::move(tag));
}

// A null tag is replaced by an empty VLRankTag so rankTag_ is never null; its fields then fall
// back to empty text and id 0.
VLRanking2ViewController::VLRanking2ViewController(std::shared_ptr<VLRankTag> tag)
    : rankTag_(tag ? std::move(tag) : std::make_shared<VLRankTag>()) {}

// Cancels a fetch still in flight when the screen is destroyed.
VLRanking2ViewController::~VLRanking2ViewController() {
    if (rankOperation_ && !rankOperation_->isFinished()) rankOperation_->cancel();
}

// Works only when the controller is already owned by a shared_ptr, as initWithRankTag ensures.
std::weak_ptr<VLRanking2ViewController> VLRanking2ViewController::weakSelf() {
    return std::static_pointer_cast<VLRanking2ViewController>(shared_from_this());
}

// The more menu is added last so it lies above the header and the table.
void VLRanking2ViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(rankTag_->desc1.value_or(""));
    addHintView();
    addTableView();
    addMoreMenu();
}

void VLRanking2ViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    loadRankData();
}

void VLRanking2ViewController::addHintView() {
    auto hint = std::make_shared<platform::View>(Rect(0, kNavBarHeight, 320, kHintHeight));
    hint->setBackgroundColor(rgb(238, 238, 238));
    auto icon = std::make_shared<platform::ImageView>(Rect(10, 8, 44, 44));
    PixwellImageViewLoader::setImageWithURL(icon, rankTag_->iconUrl.value_or(""),
                                            platform::Image::named("rank_tag_default@2x", {44, 44}));
    hint->addSubview(icon);
    hintLabel_ = std::make_shared<platform::Label>(Rect(64, 0, 236, kHintHeight));
    hintLabel_->setBackgroundColor(platform::Color::clear());
    hintLabel_->setTextColor(rgb(63, 63, 63));
    hintLabel_->setFont(platform::Font::system(16));
    // Zero lines lets the subtitle wrap inside the fixed header height.
    hintLabel_->setNumberOfLines(0);
    hintLabel_->setText(rankTag_->desc2.value_or(""));
    hint->addSubview(hintLabel_);
    view()->addSubview(hint);
}

void VLRanking2ViewController::addTableView() {
    // The table runs from kTableTop to the screen's bottom, so its height is the screen height
    // minus that offset.
    rankTableView_ = std::make_shared<platform::TableView>(
        Rect(0, kTableTop, 320, platform::Device::screenHeight() - kTableTop));
    rankTableView_->setBackgroundColor(platform::Color::white());
    rankTableView_->setBounces(false);
    rankTableView_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    // Registers itself through weak pointers, so the table holds no owning reference to the
    // controller.
    auto self = weakSelf().lock();
    rankTableView_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
    rankTableView_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
    view()->addSubview(rankTableView_);
}

void VLRanking2ViewController::addMoreMenu() {
    moreMenu_ = platform::construct<VLMoreMenu>(Rect(0, 0, 320, platform::Device::screenHeight()));
    moreMenu_->setDelegate(std::weak_ptr<VLMoreMenuDelegate>(weakSelf().lock()));
    // Download is offered only in the Chinese layout and while the
    // configuration allows it; the repeat mode belongs to the song screen.
    if (ShareUtils::isChinese() && AppServices::shared().enableDownload())
        moreMenu_->setButtonTypes({VLMoreMenu::kDownload, VLMoreMenu::kShare, VLMoreMenu::kArtist,
                                   VLMoreMenu::kSimilar, VLMoreMenu::kMusicVideo});
    else
        moreMenu_->setButtonTypes({VLMoreMenu::kShare, VLMoreMenu::kArtist, VLMoreMenu::kSimilar,
                                   VLMoreMenu::kMusicVideo});
    view()->addSubview(moreMenu_);
}

std::vector<std::shared_ptr<VLRank>> VLRanking2ViewController::parseRankData(const std::string& bytes) {
    return VLRank::parseList(bytes);
}

// Cancels any fetch still running before starting a new one.
void VLRanking2ViewController::loadRankData() {
    if (rankOperation_ && !rankOperation_->isFinished()) rankOperation_->cancel();
    rankOperation_.reset();
    // The chart's own address, exactly as the chart list gave it.
    const std::string url = rankTag_->tagUrl.value_or("");
    auto weak = weakSelf();
    rankOperation_ = HttpUtils::doGet(
        url,
        [weak](const std::string& bytes) {
            auto parsed = parseRankData(bytes);
            // An answer that cannot be read keeps the entries shown so far.
            const bool unreadable = parsed.empty() && UnreadableAnswer::isUnreadable(bytes);
            platform::DispatchQueue::main()->async([weak, parsed, unreadable] {
                auto self = weak.lock();
                if (!self) return;
                if (unreadable) {
                    if (self->isViewLoaded()) UnreadableAnswer::show(self->view());
                    return;
                }
                // Replaces the entries wholesale, so a readable but empty answer empties the
                // table.
                self->ranks_ = parsed;
                if (self->rankTableView_) self->rankTableView_->reloadData();
            });
        },
        [weak](const platform::Error& error) {
            auto self = weak.lock();
            // Cancellations, such as those from the destructor or a reload, stay silent; other
            // errors show their text as a toast.
            if (!self || discovery::isCancellation(error.code)) return;
            discovery::toast(error.localizedDescription, self->view());
        });
}

// E.g. tagID 7 gives "src_rank_7"; each track built from this chart carries it.
std::string VLRanking2ViewController::source() const { return "src_rank_" + std::to_string(rankTag_->tagID); }

// Turns every entry into a track whatever its rankType, so index points at the tapped row within
// the whole chart; missing fields become empty strings.
std::shared_ptr<TrackList> VLRanking2ViewController::buildTrackList(const std::vector<std::shared_ptr<VLRank>>& ranks,
                                                                    long index) const {
    std::vector<std::shared_ptr<Track>> tracks;
    for (const auto& rank : ranks)
        tracks.push_back(discovery::makeTrack(rank->title.value_or(""), rank->artist.value_or(""),
                                              rank->md5sum.value_or(""), source()));
    auto list = std::make_shared<TrackList>();
    list->setTracks(std::move(tracks));
    list->setTrackIndex(index);
    return list;
}

void VLRanking2ViewController::onMoreButtonClicked(int tag) {
    // The tag is the row set by setRankEntry; a tag outside the current entries is ignored.
    if (tag < 0 || tag >= int(ranks_.size())) return;
    curRank_ = ranks_[tag];
    moreMenu_->show();
}

// True only when an entry is chosen and the download manager records its md5sum in the downloaded
// state.
bool VLRanking2ViewController::isDownloaded() {
    if (!curRank_) return false;
    auto manager = AppServices::shared().downloads();
    auto entry = manager ? manager->entryFor(curRank_->md5sum) : nullptr;
    return entry && entry->state == DBDownloadItem::kStateDownloaded;
}

// Falls back to 1 when no player is available.
int VLRanking2ViewController::getRepeatMode() {
    auto player = AppServices::shared().player();
    return player ? int(player->repeatMode()) : 1;
}

void VLRanking2ViewController::pushScreen(const std::shared_ptr<platform::ViewController>& screen) {
    // Does nothing outside a navigation controller or for a null screen.
    if (auto nav = navigationController(); nav && screen) nav->pushViewController(screen, true);
}

// Acts on the entry chosen by the last more-button tap; downloading needs a signed-in user,
// otherwise the user is sent to login instead.
void VLRanking2ViewController::onMenuButtonClicked(unsigned type) {
    if (!curRank_) return;
    const std::string md5 = curRank_->md5sum.value_or(""), title = curRank_->title.value_or(""),
                      artist = curRank_->artist.value_or("");
    auto& app = AppServices::shared();
    auto& services = DiscoveryServices::shared();
    switch (type) {
        case VLMoreMenu::kDownload:
            if (!app.currentUser()) {
                app.goToLogin(shared_from_this());
                return;
            }
            discovery::downloadSong(md5, title, artist, true, view(), downloadNotice_);
            break;
        case VLMoreMenu::kShare:
            app.showShareMenu(shared_from_this(), md5, title, artist,
                              std::weak_ptr<DiscoveryShareListener>(weakSelf().lock()));
            break;
        // The artist screen gets the song's md5 here, while a row tap passes none.
        case VLMoreMenu::kArtist: pushScreen(ArtistInfoViewController::create(artist, md5)); break;
        case VLMoreMenu::kSimilar: pushScreen(SimilarSongViewController::create(md5)); break;
        case VLMoreMenu::kMusicVideo: pushScreen(services.makeMVList(title, artist)); break;
        default: break;
    }
}

// Posted to the main queue so the toast is shown from there, and skipped if the screen is gone.
void VLRanking2ViewController::onShareSuccess() {
    auto weak = weakSelf();
    platform::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) discovery::toast(discovery::text("label_publish_success"), self->view());
    });
}

void VLRanking2ViewController::onShareError() {
    auto weak = weakSelf();
    platform::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) discovery::toast(discovery::text("label_publish_fail"), self->view());
    });
}

// Login is checked before curRank_, so a signed-out user is sent to login even with no entry
// chosen.
void VLRanking2ViewController::onShareToZorvek() {
    auto& services = AppServices::shared();
    if (!services.currentUser()) {
        services.goToLogin(shared_from_this());
        return;
    }
    if (!curRank_) return;
    pushScreen(services.shareComposer(curRank_->md5sum.value_or(""), curRank_->title.value_or(""),
                                      curRank_->artist.value_or("")));
}

int VLRanking2ViewController::numberOfRows(platform::TableView&, int) { return int(ranks_.size()); }

std::shared_ptr<platform::TableViewCell> VLRanking2ViewController::cellForRow(platform::TableView& table,
                                                                              platform::IndexPath path) {
    const int row = path.row;
    // Out-of-range rows still get a cell, only without fresh content.
    const bool valid = row >= 0 && row < int(ranks_.size());
    // The chart list's kind picks the row; a chart of another kind has rows
    // of height 0, drawn as song rows.
    if (rankTag_->tagType == VLRankTag::kTypeArtists) {
        auto cell = std::dynamic_pointer_cast<VLRankArtistCell>(table.dequeueReusableCell(VLRankArtistCell::kReuseIdentifier));
        if (!cell) cell = std::make_shared<VLRankArtistCell>();
        if (valid) cell->setRankEntry(*ranks_[row], row);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<VLRankMusicCell>(table.dequeueReusableCell(VLRankMusicCell::kReuseIdentifier));
    // The tap action is attached only when a cell is created, so reused cells don't gather extra
    // handlers; the handler reads the row from the button's tag at tap time.
    if (!cell) {
        cell = std::make_shared<VLRankMusicCell>();
        auto weak = weakSelf();
        cell->moreButton()->addAction(platform::ControlEvent::TouchUpInside,
                                      [weak](const std::shared_ptr<platform::Control>& sender) {
                                          if (auto self = weak.lock()) self->onMoreButtonClicked(sender->tag());
                                      });
    }
    if (valid) cell->setRankEntry(*ranks_[row], row);
    return cell;
}

// E.g. a tagType of 3 gives height 0 for every row, hiding them all.
std::optional<double> VLRanking2ViewController::heightForRow(platform::TableView&, platform::IndexPath) {
    const int type = rankTag_->tagType;
    return type == VLRankTag::kTypeSongs || type == VLRankTag::kTypeArtists ? VLRankCellBase::kHeight : 0.0;
}

void VLRanking2ViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
    // Deselected at once, so the grey highlight from setSelected only flashes.
    table.deselectRow(path, true);
    if (path.row < 0 || path.row >= int(ranks_.size())) return;
    const auto& rank = ranks_[path.row];
    // What a tap does follows the entry's own kind from the chart answer.
    if (rank->rankType == VLRank::kTypeSong) {
        // Posts the whole chart as the track list with the tapped row as its index, e.g. row 4 of
        // 20 gives a 20-track list at index 4.
        platform::NotificationCenter::defaultCenter().post(discovery::kShowMusicPlayerNotification,
                                                           buildTrackList(ranks_, path.row));
    } else if (rank->rankType == VLRank::kTypeArtist) {
        pushScreen(ArtistInfoViewController::create(rank->artist.value_or(""), std::nullopt));
    }
}
