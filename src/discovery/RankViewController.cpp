/*
 * Drives the chart tab. loadView builds a paging scroll view, a shared header (banner pager, then
 * a row with the chart title and page counter) and a title bar on top. viewWillAppear fetches
 * banners and the chart list while they are empty. buildCharts turns the list into one
 * RankTableView per chart, with its index as tag and page number and this controller as every
 * delegate. Paging ends in showPageAtOffset, which makes the chart under the offset current and
 * collapses the header. Vertical scrolling of the current chart moves the header through
 * chartDidScroll, and isAnimating_ keeps the two from fighting.
 */
#include "discovery/RankViewController.h"

#include <cmath>

#include "common/AlbumArtAddress.h"
#include "common/AnalyticsUtils.h"
#include "common/AppSettings.h"
#include "common/DictionaryAccessors.h"
#include "common/PixwellImageViewLoader.h"
#include "common/UnreadableAnswer.h"
#include "discovery/DiscoveryRequests.h"
#include "discovery/DiscoveryServices.h"
#include "discovery/RankViewCell.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "player/Track.h"
#include "services/AppServices.h"
#include "kit/ShellColors.h"
#include "kit/VLController.h"
#include "platform/foundation/JsonLimits.h"

using platform::Rect;

// Dropping the observer tokens stops the tables' offset callbacks. Only requests that are still
// unfinished are cancelled.
RankViewController::~RankViewController() {
    offsetObservers_.clear();
    for (const auto& operation : {bannerOperation_, chartOperation_})
        if (operation && !operation->isFinished()) operation->cancel();
}

// Valid only once the controller is owned by a shared_ptr, since shared_from_this needs an owner.
std::weak_ptr<RankViewController> RankViewController::weakSelf() {
    return std::static_pointer_cast<RankViewController>(shared_from_this());
}

void RankViewController::loadView() {
    // Layout is fixed at 320 points wide, and the scroll view leaves the bottom 48 points of the
    // screen uncovered.
    const double width = 320, height = platform::Device::screenHeight();
    auto root = std::make_shared<platform::View>(Rect(0, 0, width, height));
    root->setBackgroundColor(rgb(237, 237, 237));
    setEdgesForExtendedLayout(platform::RectEdge::All);
    setView(root);
    scroll_ = std::make_shared<platform::ScrollView>(Rect(0, 0, width, height - 48));
    scroll_->setPagingEnabled(true);
    scroll_->setBounces(false);
    scroll_->setShowsHorizontalScrollIndicator(false);
    scroll_->setShowsVerticalScrollIndicator(false);
    scroll_->setScrollsToTop(false);
    scroll_->setScrollEnabled(false);  // until the chart list has arrived
    scroll_->setDelegate(std::weak_ptr<platform::ScrollViewDelegate>(weakSelf().lock()));
    root->addSubview(scroll_);

    // The header is 220 points tall. The banner area covers 64 to 187, leaving the top 64 under
    // the title bar, and the title row covers 188 to 220.
    header_ = std::make_shared<platform::View>(Rect(0, 0, width, kHeaderHeight));
    auto background = std::make_shared<platform::ImageView>(Rect(0, 64, width, 123));
    background->setImage(platform::Image::named("rank_banner_bg@2x.jpg", {width, 123}));
    header_->addSubview(background);
    pager_ = platform::construct<BannerPagerView>(Rect(0, 64, width, 123));
    pager_->setDataSource(std::weak_ptr<BannerPagerDataSource>(weakSelf().lock()));
    header_->addSubview(pager_);
    auto row = std::make_shared<platform::View>(Rect(0, 188, width, 32));
    row->setBackgroundColor(rgb(245, 245, 245));
    row->setClipsToBounds(true);  // the title slides in from beyond the row's edge
    titleLabel_ = std::make_shared<platform::Label>(Rect(12, 0, 200, 32));
    titleLabel_->setFont(platform::Font::system(14));
    row->addSubview(titleLabel_);
    auto line = std::make_shared<platform::View>(Rect(0, 31.5, width, 0.5));
    line->setBackgroundColor(rgb(191, 191, 191));
    row->addSubview(line);
    pageLabel_ = std::make_shared<platform::Label>(Rect(270, 0, 30, 32));
    pageLabel_->setFont(platform::Font::system(12));
    pageLabel_->setTextColor(platform::Color::gray(0.5));
    pageLabel_->setTextAlignment(platform::TextAlignment::Center);
    row->addSubview(pageLabel_);
    header_->addSubview(row);
    root->addSubview(header_);

    // The title bar is added after the header, so it draws above it and hides whatever part of the
    // header is pushed up under it.
    auto bar = std::make_shared<platform::View>(Rect(0, 0, width, 64));
    bar->setBackgroundColor(platform::Color::white());
    auto title = std::make_shared<platform::Label>(Rect(100, 20, 120, 44), discovery::text("title_finder_music"));
    title->setFont(platform::Font::boldSystem(17));
    title->setTextAlignment(platform::TextAlignment::Center);
    bar->addSubview(title);
    root->addSubview(bar);
}

void RankViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    pager_->viewWillAppear();
    AnalyticsUtils::beginPage("rankPage");
    if (const auto& visible = DiscoveryServices::shared().appScreenVisible) visible(true);
    // Each fetch runs only while its data is still empty, so coming back to the tab reuses what
    // was already loaded.
    if (banners.empty()) loadBanners();
    if (tables_.empty()) loadCharts();
}

void RankViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    AnalyticsUtils::endPage("rankPage");
    if (const auto& visible = DiscoveryServices::shared().appScreenVisible) visible(false);
}

void RankViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    pager_->viewDidDisappear();
}

void RankViewController::loadBanners() {
    const std::string url = AppSettings::webApiUrl("apptest/v1.php/banner/get") + "?" +
                            HttpUtils::queryString({{"lang", discovery::chartLanguage()}, {"location", "1"}, {"type", "ios"}});
    auto weak = weakSelf();
    bannerOperation_ = HttpUtils::doGet(
        url,
        [weak](const std::string& bytes) {
            auto self = weak.lock();
            // Empty bytes are ignored. Banners already present win, and a later answer never
            // replaces them.
            if (!self || bytes.empty()) return;
            auto parsed = VLBanner::parseList(bytes);
            if (!self->banners.empty()) return;
            self->banners = parsed;
            self->pager_->reloadData();
        },
        [weak](const platform::Error& error) {
            auto self = weak.lock();
            // Cancellation errors, such as those from the destructor, raise no toast.
            if (self && !discovery::isCancellation(error.code)) discovery::toast(error.localizedDescription, self->view());
        });
}

void RankViewController::loadCharts() {
    const std::string url =
        AppSettings::webApiUrl(kChartListPath) + "?" + HttpUtils::queryString({{"lang", discovery::chartLanguage()}});
    auto weak = weakSelf();
    chartOperation_ = HttpUtils::doGet(
        url,
        [weak](const std::string& bytes) {
            auto self = weak.lock();
            auto list = platform::parseUntrustedJson(bytes);
            // The charts shown so far stay.
            if (self && list.is_discarded()) UnreadableAnswer::show(self->view());
            // Charts are built once. A second list, an empty list or an answer that is not an
            // array changes nothing.
            if (self && self->tables_.empty() && list.is_array() && !list.empty()) self->buildCharts(list);
        },
        [weak](const platform::Error& error) {
            auto self = weak.lock();
            if (self && !discovery::isCancellation(error.code)) discovery::toast(error.localizedDescription, self->view());
        });
}

void RankViewController::buildCharts(const nlohmann::json& list) {
    const double height = scroll_->bounds().height();
    // There is one page per chart, so five charts give a content width of 1600 points.
    scroll_->setContentSize({320.0 * double(list.size()), height});
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Table i sits at x 320*i and fills the scroll view's height. Its tag is its index, which
        // showPageAtOffset and chartDidScroll compare with rankCurPage_.
        auto table = std::make_shared<RankTableView>(Rect(320.0 * double(i), 0, 320, height), view());
        table->setTag(int(i));
        table->tbId = integerForKey(list[i], "id");
        table->tbUrl = stringForKey(list[i], "url");
        table->tbTitle = nameForKey(list[i], "title");
        table->setBackgroundColor(platform::Color::clear());
        table->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
        // A transparent 220-point band in each table's header leaves room for the shared header
        // above the first row. The band takes no touches of its own.
        auto band = std::make_shared<platform::View>(Rect(0, 0, 320, kHeaderHeight));
        band->setUserInteractionEnabled(false);
        table->setTableHeaderView(band);
        auto self = weakSelf().lock();
        table->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
        table->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
        table->setRankDelegate(std::weak_ptr<RankTableViewDelegate>(self));
        // Only the current chart answers a tap on the status bar, and showPageAtOffset moves this
        // flag along when the page changes.
        table->setScrollsToTop(i == 0);
        std::weak_ptr<RankTableView> weakTable = table;
        // The observer holds the controller and the table weakly, so neither is kept alive by this
        // callback.
        offsetObservers_.push_back(table->observeContentOffset([weak = weakSelf(), weakTable](platform::ScrollView&) {
            auto self = weak.lock();
            auto chart = weakTable.lock();
            if (self && chart) self->chartDidScroll(*chart);
        }));
        scroll_->addSubview(table);
        tables_.push_back(table);
    }
    // Paging is opened only now. The list is non-empty here, so front() has a table.
    scroll_->setScrollEnabled(true);
    tables_.front()->loadData();
    titleLabel_->setText(tables_.front()->tbTitle);
    pageLabel_->setText("1/" + std::to_string(tables_.size()));
}

void RankViewController::scrollViewDidEndDecelerating(platform::ScrollView& scroll) {
    if (&scroll == scroll_.get()) showPageAtOffset(scroll.contentOffset().x);
}

void RankViewController::showPageAtOffset(double x) {
    // Rounds the offset to the nearest page, with a half page rounding up. For example, x 0 gives
    // page 0, x 479 gives 1 and x 480 gives 2; an offset below -160 gives -1.
    const int page = int(std::floor((x - 160) / 320)) + 1;
    if (page == rankCurPage_) return;
    // Only the table whose tag equals the new page keeps scroll-to-top.
    for (const auto& table : tables_) table->setScrollsToTop(table->tag() == page);
    rankCurPage_ = page;
    // Loading the chart, setting its title and running the slide-in happen only for a page that
    // has a table. loadData does nothing for a chart that is already loaded.
    if (page >= 0 && page < int(tables_.size())) {
        tables_[page]->loadData();
        titleLabel_->setText(tables_[page]->tbTitle);
        titleLabel_->addAnimation(titleTransition(), kTitleTransitionKey);
    }
    // kCollapsed, -124, lifts the 220-point header so only its bottom 96 points show: the title
    // row, which lands at y 64 right under the title bar. Every table is set to offset 124 to
    // match, so each band ends at the header's new bottom edge.
    if (header_->frame().minY() > kCollapsed) {
        auto header = header_;
        auto tables = tables_;
        // The tables' own offset changes must not drag the header meanwhile.
        isAnimating_ = true;
        platform::View::animate(
            kCollapseSeconds,
            [header, tables] {
                header->setFrame(Rect(0, kCollapsed, 320, kHeaderHeight));
                for (const auto& table : tables) table->setContentOffset({0, -kCollapsed});
            },
            [weak = weakSelf()](bool) {
                if (auto self = weak.lock()) self->isAnimating_ = false;
            });
    }
    // The counter is one-based, so page 0 shows 1/n.
    pageLabel_->setText(std::to_string(page + 1) + "/" + std::to_string(tables_.size()));
    pageLabel_->addAnimation(pageTransition(), kPageTransitionKey);
}

void RankViewController::chartDidScroll(RankTableView& table) {
    // Only the current chart moves the header, and never while this controller's own animation
    // runs, since those offset changes would reposition it mid-animation.
    if (isAnimating_ || table.tag() != rankCurPage_) return;
    const double y = table.contentOffset().y;
    // Once the chart has scrolled more than 124 points the header stays collapsed; it is animated
    // there only if it is not already at -124.
    if (y > -kCollapsed) {
        // Past the banner: of the header only the chart title row stays, just
        // under the title bar.
        if (header_->frame().minY() != kCollapsed) moveHeaderTo(kCollapsed, kHoldSeconds);
        return;
    }
    // Otherwise the header tracks the offset one to one. Offset 50 puts its top at -50, and a pull
    // past the top to offset -20 moves it down to 20.
    header_->setFrame(Rect(0, -y, 320, kHeaderHeight));
    if (y > 0) return;
    // The header is back at the top: the other charts start from their top
    // too, so paging to them shows the header whole.
    std::vector<std::shared_ptr<RankTableView>> others;
    for (const auto& other : tables_)
        if (other.get() != &table && other->contentOffset().y != 0) others.push_back(other);
    // When no other table needs resetting, no animation runs and isAnimating_ stays clear.
    if (others.empty()) return;
    isAnimating_ = true;
    platform::View::animate(
        kTablesToTopSeconds,
        [others] {
            for (const auto& other : others) other->setContentOffset({0, 0});
        },
        [weak = weakSelf()](bool) {
            if (auto self = weak.lock()) self->isAnimating_ = false;
        });
}

void RankViewController::moveHeaderTo(double top, double seconds) {
    auto header = header_;
    // Unlike the collapse in showPageAtOffset, this move does not set isAnimating_.
    platform::View::animate(seconds, [header, top] { header->setFrame(Rect(0, top, 320, kHeaderHeight)); });
}

std::shared_ptr<platform::Animation> RankViewController::titleTransition() {
    // The animation is built once, and fromValue is the title label's width at first use. The
    // title therefore starts one label-width to the right and eases out to its place.
    if (!titleTransition_) {
        titleTransition_ = platform::Animation::basic("transform.translation.x");
        titleTransition_->fromValue = titleLabel_->frame().width();
        titleTransition_->toValue = 0.0;
        titleTransition_->duration = kTitleTransitionSeconds;
        titleTransition_->curve = platform::AnimationCurve::EaseOut;
    }
    return titleTransition_;
}

std::shared_ptr<platform::Animation> RankViewController::pageTransition() {
    if (!pageTransition_) {
        // A card turning over about its upright axis: edge-on half-way, the new number facing out at the end.
        pageTransition_ = platform::Animation::keyframe("transform.scale.x");
        pageTransition_->values = {1.0, 0.0, 1.0};
        pageTransition_->duration = kPageTransitionSeconds;
        pageTransition_->curve = platform::AnimationCurve::EaseInOut;
    }
    return pageTransition_;
}

int RankViewController::numberOfRows(platform::TableView& table, int) {
    auto* chart = dynamic_cast<RankTableView*>(&table);
    // A table that is not a RankTableView gets no rows. A chart shows one row per element of its
    // answer array, and none before it has loaded.
    return chart ? int(chart->dataArr().size()) : 0;
}

std::shared_ptr<platform::TableViewCell> RankViewController::cellForRow(platform::TableView& table,
                                                                       platform::IndexPath path) {
    // One reuse identifier serves the cells of every chart.
    auto cell = std::dynamic_pointer_cast<RankViewCell>(table.dequeueReusableCell("rank indentifier"));
    if (!cell) {
        cell = std::make_shared<RankViewCell>("rank indentifier");
        cell->contentView()->setBackgroundColor(platform::Color::white());
        auto weak = weakSelf();
        // The action is attached once per new cell and reads the button's tag when tapped, so a
        // reused cell reports the row it shows now.
        cell->more()->addAction(platform::ControlEvent::TouchUpInside,
                                [weak](const std::shared_ptr<platform::Control>& sender) {
                                    if (auto self = weak.lock()) self->moreBtnClick(sender->tag());
                                });
    }
    // The tag is refreshed on every use, before the data check.
    cell->more()->setTag(path.row);
    auto* chart = dynamic_cast<RankTableView*>(&table);
    // For rows past the array or not holding an object, the cell's labels and cover are left as
    // they were.
    if (chart && path.row < int(chart->dataArr().size()) && chart->dataArr()[path.row].is_object()) {
        const auto& song = chart->dataArr()[path.row];
        cell->songName()->setText(nameForKey(song, "name"));
        cell->songSinger()->setText(nameForKey(song, "artist_name"));
        // Cover art is addressed by the song's md5sum at the small size, and the placeholder shows
        // until it loads.
        PixwellImageViewLoader::setImageWithURL(cell->songCover(),
                                                albumArtAddress(stringForKey(song, "md5sum"), "small"),
                                                platform::Image::named(RankViewCell::kPlaceholderCover, {57, 57}));
    }
    return cell;
}

std::shared_ptr<Track> RankViewController::trackAt(const RankTableView& table, int row, int sourceIndex) const {
    // Returns null for a row outside the answer or one that is not an object. sourceIndex names
    // the origin, for example src_rank_0 for the first chart.
    if (row < 0 || row >= int(table.dataArr().size()) || !table.dataArr()[row].is_object()) return nullptr;
    const auto& song = table.dataArr()[row];
    return discovery::makeTrack(nameForKey(song, "name"), nameForKey(song, "artist_name"),
                                stringForKey(song, "md5sum"), "src_rank_" + std::to_string(sourceIndex));
}

void RankViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
    // The row is deselected at once, without animation, so it does not stay highlighted after the
    // tap.
    table.deselectRow(path, false);
    auto* chart = dynamic_cast<RankTableView*>(&table);
    if (!chart) return;
    auto track = trackAt(*chart, path.row, chart->tag());
    if (!track) return;
    // The player opens through a notification that carries the track. The statistic takes the
    // track's md5sum, or an empty string when it has none.
    platform::NotificationCenter::defaultCenter().post(discovery::kShowMusicPlayerNotification, track);
    AppServices::shared().addUserStatistic("7", track->md5sum().value_or(""));
}

void RankViewController::moreBtnClick(int tag) {
    // The tag is read as a row of the current page's chart, and nothing happens while no valid
    // page is current.
    if (rankCurPage_ < 0 || rankCurPage_ >= int(tables_.size())) return;
    auto track = trackAt(*tables_[rankCurPage_], tag, rankCurPage_);
    if (!track) return;
    if (auto d = delegate.lock()) d->showRankOptionsView(track);
}

std::shared_ptr<platform::View> RankViewController::pageAtIndex(BannerPagerView&, int index) {
    const Rect frame(0, 0, 320, 123);
    const bool known = index >= 0 && index < int(banners.size());
    // A page factory supplied by DiscoveryServices takes over for known indexes; otherwise a plain
    // image view is built.
    if (const auto& make = DiscoveryServices::shared().makeBannerPage; make && known)
        return make(frame, *banners[index], kBannerPlaceholder);
    auto page = std::make_shared<platform::ImageView>(frame);
    // A picture of another shape (a square cover) fills the banner and is
    // cropped, never stretched.
    page->setContentMode(platform::ContentMode::AspectFill);
    page->setClipsToBounds(true);
    // An index outside banners yields an image view with no image request.
    if (known)
        PixwellImageViewLoader::setImageWithURL(page, banners[index]->picUrl.value_or(""),
                                                platform::Image::named(kBannerPlaceholder, frame.size));
    return page;
}

void RankViewController::didClickPage(BannerPagerView&, int index) {
    if (index < 0 || index >= int(banners.size())) return;
    const auto& banner = *banners[index];
    // Song banners open the player with the banner's fields, empty where missing. Web-page banners
    // push a page when AppServices returns one, and any other type does nothing.
    if (banner.type == VLBanner::kTypeSong) {
        platform::NotificationCenter::defaultCenter().post(
            discovery::kShowMusicPlayerNotification,
            discovery::makeTrack(banner.title.value_or(""), banner.artist.value_or(""), banner.md5sum.value_or(""),
                                 "src_rank_banner"));
    } else if (banner.type == VLBanner::kTypeWebPage) {
        if (auto page = AppServices::shared().webPage(banner.content.value_or(""), banner.desc.value_or("")))
            VLController::sharedInstance().pushViewController(page);
    }
}
