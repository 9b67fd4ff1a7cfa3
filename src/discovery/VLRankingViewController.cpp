/*
 * Builds the chart tab's screen and keeps it filled from two web requests. loadView lays out a
 * title bar, then a content view between the title bar and the tab bar that holds the banner pager
 * on top and the chart table under it; the controller is the pager's data source and the table's
 * data source and delegate, each held through a weak pointer. Each viewWillAppear asks for banners
 * (only while none are held) and for the chart list. Answers are parsed in the request callback
 * and applied on the main queue, and only while the controller still lives. Tapping a banner plays
 * a song or opens a web page; tapping a chart row pushes that chart's screen.
 */
#include "discovery/VLRankingViewController.h"

#include "common/AppSettings.h"
#include "common/PixwellImageViewLoader.h"
#include "common/UnreadableAnswer.h"
#include "discovery/DiscoveryRequests.h"
#include "discovery/VLRanking2ViewController.h"
#include "discovery/VLRankTagCell.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "player/Track.h"
#include "services/AppServices.h"
#include "kit/ShellColors.h"
#include "kit/VLController.h"

using platform::Rect;

// Cancels whichever of the two requests is still running when the controller goes. A null handle,
// from a load that never ran, is skipped, and so is one that already finished.
VLRankingViewController::~VLRankingViewController() {
    for (const auto& operation : {bannerOperation_, rankTagOperation_})
        if (operation && !operation->isFinished()) operation->cancel();
}

// Only works once the controller is held by a shared_ptr. The cast is static because
// shared_from_this yields the base type.
std::weak_ptr<VLRankingViewController> VLRankingViewController::weakSelf() {
    return std::static_pointer_cast<VLRankingViewController>(shared_from_this());
}

// The order matters here: contentView_ must exist before addBannerView and addRankTagView add to
// it, and the table's height is read from its bounds.
void VLRankingViewController::loadView() {
    const double width = platform::Device::screenWidth(), height = platform::Device::screenHeight();
    auto root = std::make_shared<platform::View>(Rect(0, 0, width, height));
    root->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
    root->setBackgroundColor(rgb(237, 237, 237));
    setEdgesForExtendedLayout(platform::RectEdge::All);
    setView(root);
    addNavigationView(*root);
    // The content view fills the space between the two bars. On a 568-point screen that is 568 −
    // 64 − 48 = 456 points, of which the banner takes 124 and the table the remaining 332.
    contentView_ = std::make_shared<platform::View>(
        Rect(0, kTitleBarHeight, width, height - kTitleBarHeight - kTabBarHeight));
    root->addSubview(contentView_);
    addBannerView();
    addRankTagView();
}

void VLRankingViewController::addNavigationView(platform::View& root) {
    auto bar = std::make_shared<platform::View>(Rect(0, 0, platform::Device::screenWidth(), kTitleBarHeight));
    bar->setBackgroundColor(platform::Color::white());
    auto title = std::make_shared<platform::Label>(Rect(100, 20, 120, 44));
    title->setBackgroundColor(platform::Color::clear());
    title->setTextColor(platform::Color::black());
    title->setTextAlignment(platform::TextAlignment::Center);
    title->setFont(platform::Font::boldSystem(17));
    title->setText(discovery::text("title_finder_music"));
    bar->addSubview(title);
    // The line starts at y 63.5, so it covers the last half point of the 64-point bar.
    auto hairline = std::make_shared<platform::View>(Rect(0, 63.5, 320, 0.5));
    hairline->setBackgroundColor(platform::Color::black());
    hairline->setAlpha(0.5);
    bar->addSubview(hairline);
    root.addSubview(bar);
}

void VLRankingViewController::addBannerView() {
    // The static picture stays under the pager, so the band is not empty before banners arrive or
    // when none arrive.
    auto background = std::make_shared<platform::ImageView>(Rect(0, 0, 320, kBannerHeight));
    background->setImage(platform::Image::named(kBannerBackground, {320, kBannerHeight}));
    contentView_->addSubview(background);
    bannerScrollView_ = platform::construct<BannerPagerView>(Rect(0, 0, 320, kBannerHeight));
    // Converting to the interface's weak pointer keeps the pager from owning the controller.
    bannerScrollView_->setDataSource(std::weak_ptr<BannerPagerDataSource>(weakSelf().lock()));
    contentView_->addSubview(bannerScrollView_);
}

void VLRankingViewController::addRankTagView() {
    // The table starts right under the banner and takes the rest of the content view's height.
    const double top = kBannerHeight;
    rankTagTableView_ = std::make_shared<platform::TableView>(
        Rect(0, top, 320, contentView_->bounds().height() - top));
    rankTagTableView_->setBackgroundColor(platform::Color::clear());
    rankTagTableView_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    auto self = weakSelf().lock();
    rankTagTableView_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
    rankTagTableView_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
    contentView_->addSubview(rankTagTableView_);
}

// Both loads run on every appearance. loadBannerData returns at once once banners are held, while
// loadRankData always sends a new request and replaces the handle of any earlier one without
// cancelling it.
void VLRankingViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    loadBannerData();
    loadRankData();
    if (bannerScrollView_) bannerScrollView_->viewWillAppear();
}

void VLRankingViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    if (bannerScrollView_) bannerScrollView_->viewDidDisappear();
}

std::vector<std::shared_ptr<VLBanner>> VLRankingViewController::parseBannerData(const std::string& bytes) {
    return VLBanner::parseList(bytes);
}

std::vector<std::shared_ptr<VLRankTag>> VLRankingViewController::parseRankTagData(const std::string& bytes) {
    return VLRankTag::parseList(bytes);
}

void VLRankingViewController::showError(const platform::Error& error) {
    // Cancellations are silent, which covers the requests the destructor stops. Without a loaded
    // view there is nothing to show the toast on.
    if (discovery::isCancellation(error.code) || !isViewLoaded()) return;
    discovery::toast(error.localizedDescription, view());
}

void VLRankingViewController::showUnreadable() {
    if (isViewLoaded()) UnreadableAnswer::show(view());
}

void VLRankingViewController::loadBannerData() {
    // Once an answer brought banners they are kept for the process's life.
    if (!banners_.empty()) return;
    const std::string url = AppSettings::webApiUrl(kBannerPath) + "?" +
                            HttpUtils::queryString({{"lang", discovery::chartLanguage()}, {"location", "1"}, {"type", "ios"}});
    auto weak = weakSelf();
    bannerOperation_ = HttpUtils::doGet(
        url,
        [weak](const std::string& bytes) {
            // Parsing happens in the callback before the hop to the main queue, so only the parsed
            // list and one flag cross over.
            auto parsed = parseBannerData(bytes);
            // An answer counts as unreadable only when nothing was parsed from it and the bytes
            // themselves are judged unreadable. An empty answer that could be read just leaves the
            // banners as they are.
            const bool unreadable = parsed.empty() && UnreadableAnswer::isUnreadable(bytes);
            platform::DispatchQueue::main()->async([weak, parsed, unreadable] {
                auto self = weak.lock();
                if (!self) return;
                if (unreadable) return self->showUnreadable();
                // Two answers may be on their way (the tab was shown twice before
                // the first came): the first that brings banners wins.
                if (!self->banners_.empty() || parsed.empty()) return;
                self->banners_ = parsed;
                if (self->bannerScrollView_) self->bannerScrollView_->reloadData();
            });
        },
        [weak](const platform::Error& error) {
            if (auto self = weak.lock()) self->showError(error);
        });
}

// Unlike the banners, the chart list is asked for again on every appearance, and the newest answer
// to arrive is the one applied.
void VLRankingViewController::loadRankData() {
    const std::string url = AppSettings::webApiUrl(kChartListPath) + "?" +
                            HttpUtils::queryString({{"lang", discovery::chartLanguage()}, {"client_type", "ios"}});
    auto weak = weakSelf();
    rankTagOperation_ = HttpUtils::doGet(
        url,
        [weak](const std::string& bytes) {
            auto parsed = parseRankTagData(bytes);
            // An answer that cannot be read keeps the charts shown so far.
            const bool unreadable = parsed.empty() && UnreadableAnswer::isUnreadable(bytes);
            platform::DispatchQueue::main()->async([weak, parsed, unreadable] {
                auto self = weak.lock();
                if (!self) return;
                if (unreadable) return self->showUnreadable();
                // A readable answer replaces the list whole. An empty but readable answer
                // therefore leaves the table with no rows.
                self->rankTags_ = parsed;
                if (self->rankTagTableView_) self->rankTagTableView_->reloadData();
            });
        },
        [weak](const platform::Error& error) {
            if (auto self = weak.lock()) self->showError(error);
        });
}

// The count is read when the pager reloads, which the banner answer triggers once banners_ is
// filled.
int VLRankingViewController::numberOfPages(BannerPagerView&) { return int(banners_.size()); }

std::shared_ptr<platform::View> VLRankingViewController::pageAtIndex(BannerPagerView&, int index) {
    auto page = std::make_shared<platform::ImageView>(Rect(0, 0, 320, kBannerHeight));
    // A picture of another shape (a square cover) fills the banner and is
    // cropped, never stretched.
    page->setContentMode(platform::ContentMode::AspectFill);
    page->setClipsToBounds(true);
    // An out-of-range index gets a bare page. A banner without a picture URL loads an empty URL,
    // and the banner background serves as the placeholder.
    if (index >= 0 && index < int(banners_.size()))
        PixwellImageViewLoader::setImageWithURL(page, banners_[index]->picUrl.value_or(""),
                                                platform::Image::named(kBannerBackground, {320, kBannerHeight}));
    return page;
}

void VLRankingViewController::didClickPage(BannerPagerView&, int index) {
    // Stale indexes are ignored. A song banner is turned into a track and posted for the music
    // player, a web-page banner is pushed when the service builds a page for it, and any other
    // type does nothing.
    if (index < 0 || index >= int(banners_.size())) return;
    const auto& banner = *banners_[index];
    if (banner.type == VLBanner::kTypeSong) {
        auto track = discovery::makeTrack(banner.title.value_or(""), banner.artist.value_or(""),
                                          banner.md5sum.value_or(""), kBannerSource);
        platform::NotificationCenter::defaultCenter().post(discovery::kShowMusicPlayerNotification, track);
    } else if (banner.type == VLBanner::kTypeWebPage) {
        auto page = AppServices::shared().webPage(banner.content.value_or(""), banner.desc.value_or(""));
        if (page) VLController::sharedInstance().pushViewController(page);
    }
}

int VLRankingViewController::numberOfRows(platform::TableView&, int) { return int(rankTags_.size()); }

std::shared_ptr<platform::TableViewCell> VLRankingViewController::cellForRow(platform::TableView& table,
                                                                             platform::IndexPath path) {
    // If the dequeued cell is of another class, the cast gives null, so a fresh cell is made.
    auto cell = std::dynamic_pointer_cast<VLRankTagCell>(table.dequeueReusableCell(VLRankTagCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<VLRankTagCell>();
    if (path.row >= 0 && path.row < int(rankTags_.size())) cell->setRankTag(*rankTags_[path.row]);
    return cell;
}

std::optional<double> VLRankingViewController::heightForRow(platform::TableView&, platform::IndexPath) {
    return VLRankTagCell::kHeight;
}

std::optional<double> VLRankingViewController::heightForHeader(platform::TableView&, int) { return kHeaderHeight; }

std::shared_ptr<platform::View> VLRankingViewController::viewForHeader(platform::TableView&, int) {
    auto header = std::make_shared<platform::View>(Rect(0, 0, 320, kHeaderHeight));
    header->setBackgroundColor(rgb(233, 233, 233));
    // The 16-point accent bar sits at y 8, which centres it in the 32-point header because (32 −
    // 16) / 2 = 8.
    auto accent = std::make_shared<platform::View>(Rect(10, 8, 3, 16));
    accent->setBackgroundColor(rgb(0, 172, 244));
    accent->setCornerRadius(1.5);
    header->addSubview(accent);
    auto label = std::make_shared<platform::Label>(Rect(35, 0, 200, kHeaderHeight));
    label->setBackgroundColor(platform::Color::clear());
    label->setTextColor(platform::Color::black());
    label->setFont(platform::Font::system(18));
    label->setText(discovery::text("ranking_rank"));
    header->addSubview(label);
    return header;
}

void VLRankingViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
    // The row is deselected first, so the highlight fades even for a row outside the list. The
    // pushed chart screen shares the same tag object.
    table.deselectRow(path, true);
    if (path.row < 0 || path.row >= int(rankTags_.size())) return;
    VLController::sharedInstance().pushViewController(VLRanking2ViewController::initWithRankTag(rankTags_[path.row]));
}
