/*
 * Builds and drives the hall screen: a white bar with a category button, a two-title switch, and a
 * horizontally paged scroll area whose left page lists the feeds of the chosen category and whose
 * right page lists tasks. Categories are shown from storage first and then asked from the service.
 * Each category's typeID keys its own feed list in sortedFeedMaps_, and sortIndex_ decides which
 * list the share table's delegate shows. Feed pages come over HTTP from the refresh header (first
 * page, max_id "0") and footer (the page after the last feed), and are filed on the main queue
 * under the typeID they were asked for. Callbacks hold the controller weakly, so an answer that
 * arrives after it is gone does nothing.
 */
#include "hall/VLHallViewController.h"

#include <cmath>

#include "common/AnalyticsUtils.h"
#include "common/AppSettings.h"
#include "common/ShareUtils.h"
#include "common/UnreadableAnswer.h"
#include "hall/DBFeedItemTable.h"
#include "hall/FeedTracks.h"
#include "hall/HallServices.h"
#include "hall/SortTableViewCell.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Localization.h"
#include "records/DBTaskItem.h"
#include "records/JsonUtils.h"
#include "services/AppServices.h"
#include "kit/ShellColors.h"
#include "tasks/TaskClipPlayback.h"

using platform::Rect;

namespace {

// Height of the navigation bar; the page switch sits right under it, so the content area starts at
// 64 + 36 = 100.
constexpr double kTop = 64;
constexpr double kSwitchHeight = 36;
// Row height of the category drop-down, also used for its open height: five categories open it to
// 5 × 44 = 220.
constexpr double kSortRowHeight = 44;

std::string localized(const char* key) { return platform::Localization::shared().string(key); }

// Colour of the active page title and of the underline beneath it; plainColor is for the inactive
// title.
platform::Color highlightColor() { return rgb(0, 172, 244); }
platform::Color plainColor() { return rgb(134, 137, 137); }

// The content height: the 4-inch screen has more room than the 3.5-inch one.
double contentHeight() { return platform::Device::screenHeight() >= 568 ? 420 : 332; }

}  // namespace

VLHallViewController::VLHallViewController() = default;

// Frees the four refresh views tied to their tables by setScrollView; null ones are skipped.
VLHallViewController::~VLHallViewController() {
    for (auto view : std::initializer_list<std::shared_ptr<QeRefreshBaseView>>{shareHeader_, shareFooter_, taskHeader_,
                                                                                taskFooter_})
        if (view) view->free();
    cachedCells_.clear();
}

// Valid only once the controller is owned by a shared_ptr, so no builder that calls it may run
// from the constructor.
std::shared_ptr<VLHallViewController> VLHallViewController::self() {
    return std::static_pointer_cast<VLHallViewController>(shared_from_this());
}

// Uses find rather than operator[], so an unknown typeID gives null instead of adding an entry;
// late answers for such a category are then dropped.
VLHallViewController::FeedList VLHallViewController::feedListFor(std::int32_t typeID) const {
    auto found = sortedFeedMaps_.find(typeID);
    return found == sortedFeedMaps_.end() ? nullptr : found->second;
}

std::string VLHallViewController::currentSource() const {
    if (sortIndex_ < 0 || std::size_t(sortIndex_) >= sortTypes_.size()) return {};
    return "src_hall_" + std::to_string(sortTypes_[std::size_t(sortIndex_)]->typeID);
}

// --- views -------------------------------------------------------------------------

void VLHallViewController::loadView() {
    // Made once, and before buildContentArea, because the share table takes it there as data
    // source and delegate; feed row taps come back to this controller through the weak
    // FeedClickDelegate.
    if (!shareTableViewDelegate_)
        shareTableViewDelegate_ = HallTableViewDelegate::initWithType(
            HallTableViewDelegate::kTypeHall, std::weak_ptr<FeedClickDelegate>(self()), "");
    auto root = std::make_shared<platform::View>(Rect(0, 0, platform::Device::screenWidth(), platform::Device::screenHeight()));
    root->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
    root->setBackgroundColor(rgb(237, 237, 237));
    setView(root);
    // Order matters: the tables must exist before the refresh views attach to them, and the switch
    // and bar are added after the scroll area so they are drawn above it.
    buildContentArea(kTop + kSwitchHeight, contentHeight());
    addShareHeaderAndFooter();
    addTaskHeader();
    addTaskFooter();
    buildPageSwitch(kTop);
    buildNavigationBar(kTop);
}

void VLHallViewController::buildContentArea(double top, double height) {
    // Content is twice the screen width: page 0 at x 0, page 1 at x 320, and paging snaps to one
    // of them.
    contentSv_ = std::make_shared<platform::ScrollView>(Rect(0, top, 320, height));
    contentSv_->setPagingEnabled(true);
    contentSv_->setContentSize({640, height});
    // The controller follows this scroll view to move the page indicator and to work out the
    // current page.
    contentSv_->setDelegate(std::weak_ptr<platform::ScrollViewDelegate>(std::static_pointer_cast<platform::TableViewDelegate>(self())));
    contentSv_->setBounces(false);
    contentSv_->setScrollsToTop(false);
    contentSv_->setShowsHorizontalScrollIndicator(false);
    contentSv_->setShowsVerticalScrollIndicator(false);
    contentSv_->setBackgroundColor(rgb(237, 237, 237));

    shareTableView_ = std::make_shared<platform::TableView>(Rect(0, 0, 320, height));
    shareTableView_->setBackgroundColor(platform::Color::clear());
    shareTableView_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    shareTableView_->setAlwaysBounceVertical(true);
    shareTableView_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(shareTableViewDelegate_));
    shareTableView_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(shareTableViewDelegate_));
    contentSv_->addSubview(shareTableView_);

    // The task table is page 1 and is served by this controller, which also serves the drop-down;
    // the shared callbacks tell the two apart by table address.
    taskTableView_ = std::make_shared<platform::TableView>(Rect(320, 0, 320, height));
    taskTableView_->setBackgroundColor(platform::Color::clear());
    taskTableView_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    // Turned off here, on contentSv_ and on the drop-down, which leaves shareTableView_ the only
    // one of them with scrollsToTop on.
    taskTableView_->setScrollsToTop(false);
    taskTableView_->setAlwaysBounceVertical(true);
    taskTableView_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self()));
    taskTableView_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self()));
    contentSv_->addSubview(taskTableView_);

    // Placed inside page 1 (320 to 640): x 580 + 45 = 625 leaves 15 points on the right, and
    // height - 60 leaves 15 points under the button.
    createTaskButton_ = std::make_shared<platform::Button>(Rect(580, height - 60, 45, 45));
    createTaskButton_->setImage(platform::Image::named("task_create1@2x", {45, 45}));
    createTaskButton_->setImage(platform::Image::named("task_create2@2x", {45, 45}), platform::ControlState::Highlighted);
    createTaskButton_->setTag(kCreateTaskButtonTag);
    // Captured weakly so the button's action does not keep the controller alive.
    std::weak_ptr<VLHallViewController> weak = self();
    createTaskButton_->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->createTask();
    });
    contentSv_->addSubview(createTaskButton_);
    view()->addSubview(contentSv_);
}

// The header starts loadNewShareData; the footer asks for the page after the last feed listed.
void VLHallViewController::addShareHeaderAndFooter() {
    std::weak_ptr<VLHallViewController> weak = self();
    std::weak_ptr<HallTableViewDelegate> weakList = shareTableViewDelegate_;
    shareHeader_ = platform::construct<QeRefreshHeaderView>(std::string("hall"));
    shareHeader_->setScrollView(shareTableView_);
    shareHeader_->setBeginRefreshingBlock([weak](QeRefreshBaseView& v) {
        if (auto screen = weak.lock()) screen->loadNewShareData(v);
    });
    shareFooter_ = platform::construct<QeRefreshFooterView>();
    shareFooter_->setScrollView(shareTableView_);
    shareFooter_->setBeginRefreshingBlock([weak, weakList](QeRefreshBaseView& v) {
        auto screen = weak.lock();
        auto list = weakList.lock();
        // Nothing to page from when the list is empty or its last feed has no feedID, and no
        // request is made, so the footer is ended here.
        if (!screen || !list || list->feeds().empty() || !list->feeds().back()->feedID) {
            v.endRefreshing();
            return;
        }
        screen->loadMoreShareData(v, *list->feeds().back()->feedID);
    });
}

void VLHallViewController::buildPageSwitch(double top) {
    auto bar = std::make_shared<platform::View>(Rect(0, top, 320, kSwitchHeight));
    bar->setBackgroundColor(platform::Color::white());
    // The bottom line fills the last half point of the 36-point bar; the divider at x 160 splits
    // the two titles.
    auto bottomLine = std::make_shared<platform::View>(Rect(0, 35.5, 320, 0.5));
    bottomLine->setBackgroundColor(rgb(226, 229, 233));
    bar->addSubview(bottomLine);
    auto divider = std::make_shared<platform::View>(Rect(160, 0, 0.5, kSwitchHeight));
    divider->setBackgroundColor(rgb(226, 229, 233));
    bar->addSubview(divider);
    bar->addSubview(sharePageTitle_ = std::make_shared<platform::Label>(Rect(0, 0, 160, kSwitchHeight)));
    bar->addSubview(taskPageTitle_ = std::make_shared<platform::Label>(Rect(160, 0, 160, kSwitchHeight)));
    sharePageTitle_->setText(localized("title_share"));
    taskPageTitle_->setText(localized("title_task"));
    for (const auto& title : {sharePageTitle_, taskPageTitle_}) {
        title->setBackgroundColor(platform::Color::clear());
        title->setTextAlignment(platform::TextAlignment::Center);
    }
    // The 160-wide indicator holds a 90-wide underline centred in it (35 + 90 + 35);
    // scrollViewDidScroll moves it by half the content offset.
    pageIndicator_ = std::make_shared<platform::View>(Rect(0, 34, 160, 2));
    pageIndicator_->setBackgroundColor(platform::Color::clear());
    auto underline = std::make_shared<platform::View>(Rect(35, 0, 90, 2));
    underline->setBackgroundColor(highlightColor());
    pageIndicator_->addSubview(underline);
    bar->addSubview(pageIndicator_);
    // Needs both title labels, so it comes after they are made.
    highlightPage(0);

    std::weak_ptr<VLHallViewController> weak = self();
    // Transparent buttons over the labels take the taps; they are added after the labels so they
    // lie on top.
    auto left = std::make_shared<platform::Button>(Rect(0, 0, 160, kSwitchHeight));
    left->setTag(kLeftTitleButtonTag);
    left->setAccessibilityLabel(localized("title_share"));
    left->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->clickLeftTitle();
    });
    auto right = std::make_shared<platform::Button>(Rect(160, 0, 160, kSwitchHeight));
    right->setTag(kRightTitleButtonTag);
    right->setAccessibilityLabel(localized("title_task"));
    right->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->clickRightTitle();
    });
    bar->addSubview(left);
    bar->addSubview(right);
    view()->addSubview(bar);
}

void VLHallViewController::buildNavigationBar(double top) {
    auto bar = std::make_shared<platform::View>(Rect(0, 0, 320, top));
    bar->setBackgroundColor(platform::Color::white());
    // The title fills the last 44 points of the bar: with top 64 it starts at y 20.
    titleLabel_ = std::make_shared<platform::Label>(Rect(50, top - 44, 220, 44), localized("title_hall"));
    titleLabel_->setFont(platform::Font::boldSystem(16));
    titleLabel_->setTextColor(platform::Color::black());
    titleLabel_->setTextAlignment(platform::TextAlignment::Center);
    titleLabel_->setBackgroundColor(platform::Color::clear());
    bar->addSubview(titleLabel_);
    auto line = std::make_shared<platform::View>(Rect(0, top - 0.5, 320, 0.5));
    line->setBackgroundColor({0, 0, 0, 0.5});
    bar->addSubview(line);
    // The sort button spans x 267 to 317 and toggles the category drop-down.
    sortButton_ = std::make_shared<platform::Button>(Rect(267, top - 44, 50, 44));
    sortButton_->setBackgroundColor(platform::Color::clear());
    sortButton_->setImage(platform::Image::named("hall_sort1@2x", {50, 44}));
    sortButton_->setImage(platform::Image::named("hall_sort2@2x", {50, 44}), platform::ControlState::Highlighted);
    sortButton_->setTag(kSortButtonTag);
    std::weak_ptr<VLHallViewController> weak = self();
    sortButton_->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->showSortView();
    });
    bar->addSubview(sortButton_);
    view()->addSubview(bar);
}

// --- life cycle ----------------------------------------------------------------------

void VLHallViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // Stored categories come first so a feed list can be bound before the service answers; index 0
    // is chosen only if any were stored.
    setUpCategories(DBHallFeedSortTypeItem::loadItems());
    if (!sortTypes_.empty()) setCurSortIndex(0);
    fetchCategories();
    std::weak_ptr<VLHallViewController> weak = self();
    // Starting the header runs loadNewShareData; with no category yet, requestSharePage ends it at
    // once and asks for categories.
    shareHeader_->beginRefreshing();
    loadNewTaskData();
    // The old token is dropped before a new one is taken, so a second viewDidLoad leaves one
    // observer per notification.
    noticeObserver_.reset();
    noticeObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        kUpdateNoticeNotification, [weak](const platform::Notification&) {
            if (auto screen = weak.lock()) screen->loadNewTaskData();
        });
    // A user who just signed in expects the tasks to come without a pull.
    userObserver_.reset();
    userObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        kUpdateUserInfoNotification, [weak](const platform::Notification&) {
            // Both reloads touch views and controller state, so they are moved onto the main
            // queue.
            platform::DispatchQueue::main()->async([weak] {
                if (auto screen = weak.lock()) {
                    screen->reloadTaskPageForNewUser();
                    screen->reloadSharePageForNewUser();
                }
            });
        });
}

void VLHallViewController::fetchCategories() {
    // At most one request in flight, and none once a readable answer has come.
    if (categoriesAsking_ || categoriesAnswered_) return;
    categoriesAsking_ = true;
    std::weak_ptr<VLHallViewController> weak = self();
    DBHallFeedSortTypeItem::loadItemsInBackground(
        [weak](std::vector<std::shared_ptr<DBHallFeedSortTypeItem>> items, std::optional<platform::Error> error) {
            platform::DispatchQueue::main()->async([weak, items = std::move(items), error] {
                auto screen = weak.lock();
                if (!screen) return;
                // Cleared before the error check so a failed attempt can be tried again.
                screen->categoriesAsking_ = false;
                // The categories kept from before stay. A transfer that failed
                // or an answer that could not be read is said, and asked for
                // again at the next pull: every feed waits on a category.
                if (error) {
                    screen->toast(error->localizedDescription.empty() ? UnreadableAnswer::text()
                                                                      : error->localizedDescription);
                    return;
                }
                // Set even for an empty answer: it is not asked again and the stored categories
                // stay shown.
                screen->categoriesAnswered_ = true;
                if (items.empty()) return;
                // Saved so the next viewDidLoad shows these at once.
                DBHallFeedSortTypeItem::saveItems(items);
                screen->setUpCategories(items);
                int count = int(screen->sortTypes_.size());
                // The current index is kept if still in range, else 0: sortIndex_ 4 with three new
                // categories becomes 0, and -1 (none chosen yet) becomes 0.
                screen->setCurSortIndex(screen->sortIndex_ >= 0 && screen->sortIndex_ < count ? screen->sortIndex_ : 0);
            });
        });
}

void VLHallViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Retries categories after a failed attempt; the reloads pick up changes made while the screen
    // was away.
    fetchCategories();
    AnalyticsUtils::beginPage(kPageName);
    // appScreenVisible is an optional hook and is called only when set.
    if (HallServices::shared().appScreenVisible) HallServices::shared().appScreenVisible(true);
    shareTableView_->reloadData();
    taskTableView_->reloadData();
    TaskClipPlayback::follow(std::weak_ptr<AQPlayerDelegate>(self()));
}

void VLHallViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
    if (HallServices::shared().appScreenVisible) HallServices::shared().appScreenVisible(false);
    // The task page's sample stops with the screen.
    TaskClipPlayback::leave();
}

// --- categories ----------------------------------------------------------------------

void VLHallViewController::setUpCategories(const std::vector<std::shared_ptr<DBHallFeedSortTypeItem>>& items) {
    // Replaces sortTypes_ but keeps sortedFeedMaps_, so a category that comes back keeps its
    // loaded feeds; null items are skipped.
    sortTypes_.clear();
    for (const auto& item : items) {
        if (!item) continue;
        sortTypes_.push_back(item);
        // Each category gets its own feed table on the signed-in user's socialQueue; nothing is
        // created while signed out.
        if (auto user = AppServices::shared().currentUser ? AppServices::shared().currentUser() : std::nullopt)
            DBFeedItemTable::createTable(DBFeedItemTable::feedSortTableName(item->typeID), user->socialQueue);
        if (!sortedFeedMaps_.count(item->typeID))
            sortedFeedMaps_[item->typeID] = std::make_shared<std::vector<std::shared_ptr<DBFeedItem>>>();
    }
}

void VLHallViewController::setCurSortIndex(int index) {
    // An out-of-range index changes nothing, sortIndex_ included.
    if (index < 0 || std::size_t(index) >= sortTypes_.size()) return;
    sortIndex_ = index;
    const auto& category = sortTypes_[std::size_t(index)];
    // operator[] may have inserted a null entry, which is replaced by an empty list.
    auto list = sortedFeedMaps_[category->typeID];
    if (!list) list = sortedFeedMaps_[category->typeID] = std::make_shared<std::vector<std::shared_ptr<DBFeedItem>>>();
    // The delegate shares the vector itself, so pages appended later by requestSharePage show
    // after a reload.
    shareTableViewDelegate_->setFeeds(list);
    shareTableViewDelegate_->setSource(currentSource());
    if (shareTableView_) shareTableView_->reloadSections({0}, true);
    if (sortTableView_) sortTableView_->reloadData();
    // An empty list, such as a category opened for the first time, starts a first-page request.
    if (list->empty() && shareHeader_) shareHeader_->beginRefreshing();
}

void VLHallViewController::showSortView() {
    if (!sortTableView_) {
        // Built lazily, hidden and zero high, at x 195 to 315 just under the bar.
        sortTableView_ = std::make_shared<platform::TableView>(Rect(195, kTop, 120, 0));
        sortTableView_->setBackgroundColor(platform::Color::white());
        sortTableView_->setBorderWidth(1);
        sortTableView_->setBorderColor(rgb(238, 238, 238));
        sortTableView_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
        sortTableView_->setScrollsToTop(false);
        sortTableView_->setClipsToBounds(true);
        sortTableView_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self()));
        sortTableView_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self()));
        sortTableView_->setHidden(true);
        view()->addSubview(sortTableView_);
    }
    auto table = sortTableView_;
    auto frame = table->frame();
    // Opening unhides before growing to 44 × count; closing shrinks to 0 and hides only when the
    // animation ends, so it stays visible while shrinking.
    if (table->isHidden()) {
        table->setHidden(false);
        table->reloadData();
        frame.size.height = kSortRowHeight * double(sortTypes_.size());
        platform::View::animate(0.2, [table, frame] { table->setFrame(frame); }, nullptr);
    } else {
        frame.size.height = 0;
        platform::View::animate(0.2, [table, frame] { table->setFrame(frame); },
                                [table](bool) { table->setHidden(true); });
    }
}

void VLHallViewController::onSortNameButtonClicked(const std::shared_ptr<platform::Button>& button) {
    showSortView();
    // The button's tag is its row, set in cellForRow; tapping the current category only closes the
    // drop-down.
    if (button && button->tag() != sortIndex_) setCurSortIndex(button->tag());
}

// --- feed pages ----------------------------------------------------------------------

void VLHallViewController::loadNewShareData(QeRefreshBaseView& view) {
    // A pull also retries categories, and "0" as max_id asks for the first page.
    fetchCategories();
    requestSharePage(view, "0", false);
}

void VLHallViewController::reloadSharePageForNewUser() {
    auto user = AppServices::shared().currentUser ? AppServices::shared().currentUser() : std::nullopt;
    // Unset means no first page was asked yet; an equal id means the same user (or "" for signed
    // out both times), so nothing is redone.
    if (!sharePageUser_ || *sharePageUser_ == (user ? user->userID : std::string())) return;
    // Starting the header runs loadNewShareData; it is left alone while already refreshing.
    if (shareHeader_ && !shareHeader_->isRefreshing()) shareHeader_->beginRefreshing();
}

void VLHallViewController::loadMoreShareData(QeRefreshBaseView& view, const std::string& maxId) {
    requestSharePage(view, maxId, true);
}

void VLHallViewController::requestSharePage(QeRefreshBaseView& view, const std::string& maxId, bool more) {
    auto user = AppServices::shared().currentUser ? AppServices::shared().currentUser() : std::nullopt;
    const std::string uid = user ? user->userID : std::string();
    const std::string token = user ? user->token : std::string();
    if (sortIndex_ < 0 || std::size_t(sortIndex_) >= sortTypes_.size()) {
        // No category yet: a pull at the list's end asks for them too.
        fetchCategories();
        view.endRefreshing();
        return;
    }
    const std::int32_t typeID = sortTypes_[std::size_t(sortIndex_)]->typeID;
    // Only the first page, which replaces the list, records whom it was asked for.
    if (!more) sharePageUser_ = uid;
    // Query fields: token, count 20, max_id and agr_num set to the category's typeID; uid goes in
    // the POST body.
    const std::string url = AppSettings::webApiUrl(kSquarePath) + "?" +
                            HttpUtils::queryString({{"token", token},
                                                    {"count", std::to_string(kPageCount)},
                                                    {"max_id", maxId},
                                                    {"agr_num", std::to_string(typeID)}});
    std::weak_ptr<VLHallViewController> weak = self();
    // Needs the refresh view to be owned by a shared_ptr; held weakly so the request does not keep
    // it alive.
    std::weak_ptr<QeRefreshBaseView> weakView =
        std::static_pointer_cast<QeRefreshBaseView>(view.shared_from_this());
    // The handle of the latest request replaces any earlier one.
    shareOperation_ = HttpUtils::doPost(
        url, {{"uid", uid}},
        [weak, weakView, typeID, more](const std::string& bytes) {
            // Every answer ends the refresh on the main queue, before parsing.
            platform::DispatchQueue::main()->async([weakView] {
                if (auto v = weakView.lock()) v->endRefreshing();
            });
            // Parsing runs on the thread that delivers the answer; only the results go to the main
            // queue.
            auto feeds = bytes.empty() ? std::vector<std::shared_ptr<DBFeedItem>>()
                                       : JsonUtils::parseFeedArrayFromDataV1(bytes);
            if (feeds.empty()) {
                // An answer that cannot be read is said on every page; a
                // readable one without feeds only on a further page. The
                // list shown so far stays either way.
                const bool unreadable = UnreadableAnswer::isUnreadable(bytes);
                if (unreadable || more)
                    platform::DispatchQueue::main()->async([weak, unreadable] {
                        if (auto screen = weak.lock())
                            screen->toast(unreadable ? UnreadableAnswer::text() : localized("label_load_fail"));
                    });
                return;
            }
            platform::DispatchQueue::main()->async([weak, feeds, typeID, more] {
                auto screen = weak.lock();
                if (!screen) return;
                // The page is filed under the category it was asked for.
                auto list = screen->feedListFor(typeID);
                // Null only for a typeID never set up, since setUpCategories never erases entries.
                if (!list) return;
                // A first page replaces the list; a further page is appended.
                if (!more) list->clear();
                list->insert(list->end(), feeds.begin(), feeds.end());
                // The table is rebound and reloaded only if that category is still current;
                // otherwise the list fills quietly and shows when chosen.
                if (screen->sortIndex_ >= 0 && std::size_t(screen->sortIndex_) < screen->sortTypes_.size() &&
                    screen->sortTypes_[std::size_t(screen->sortIndex_)]->typeID == typeID) {
                    screen->shareTableViewDelegate_->setFeeds(list);
                    screen->shareTableView_->reloadData();
                }
            });
        },
        [weak, weakView](const platform::Error& error) {
            // A failed transfer is said and the refresh ended, both on the main queue; the list
            // stays as it was.
            platform::DispatchQueue::main()->async([weak, weakView, error] {
                if (auto screen = weak.lock()) screen->toast(error.localizedDescription);
                if (auto v = weakView.lock()) v->endRefreshing();
            });
        });
}

void VLHallViewController::updateHallFeedDB() {
    auto user = AppServices::shared().currentUser ? AppServices::shared().currentUser() : std::nullopt;
    // Nothing is saved while signed out.
    if (!user) return;
    // A snapshot of the items themselves, not of the pointers: the main
    // thread goes on changing counts and flags while the save runs.
    std::vector<std::shared_ptr<DBFeedItem>> snapshot;
    for (const auto& feed : shareTableViewDelegate_->feeds())
        if (feed) snapshot.push_back(std::make_shared<DBFeedItem>(*feed));
    auto queue = user->socialQueue;
    // Clearing and saving run in one block on the user's queue, so the save always follows the
    // clear; kHallTable gets the current category's feeds.
    platform::DispatchQueue::global()->async([snapshot, queue] {
        DBFeedItemTable::clearItemsInTable(kHallTable, queue);
        DBFeedItemTable::saveItems(snapshot, kHallTable, queue);
    });
}

// --- page switch ---------------------------------------------------------------------

void VLHallViewController::highlightPage(int page) {
    // Font size is 16 for zh-Hans and 14 otherwise; page 0 highlights the share title, page 1 the
    // task title, any other value neither.
    const double size = ShareUtils::getCurrentLanguage() == "zh-Hans" ? 16 : 14;
    sharePageTitle_->setFont(platform::Font::system(size));
    taskPageTitle_->setFont(platform::Font::system(size));
    sharePageTitle_->setTextColor(page == 0 ? highlightColor() : plainColor());
    taskPageTitle_->setTextColor(page == 1 ? highlightColor() : plainColor());
}

void VLHallViewController::clickLeftTitle() {
    highlightPage(0);
    contentSv_->setContentOffset({0, 0}, true);
    // Set here as well, so a later end of deceleration on this page does not highlight it again.
    curPage_ = 0;
}

void VLHallViewController::clickRightTitle() {
    highlightPage(1);
    contentSv_->setContentOffset({320, 0}, true);
    curPage_ = 1;
}

void VLHallViewController::scrollViewDidScroll(platform::ScrollView& scrollView) {
    // Other scroll views that report to this controller, such as the task table, are ignored.
    if (&scrollView != contentSv_.get()) return;
    auto frame = pageIndicator_->frame();
    // Half the content offset: offset 0 puts the indicator at x 0, offset 320 at x 160 under the
    // task title.
    frame.origin.x = scrollView.contentOffset().x / 2;
    pageIndicator_->setFrame(frame);
}

void VLHallViewController::scrollViewDidEndDecelerating(platform::ScrollView& scrollView) {
    if (&scrollView != contentSv_.get()) return;
    // Rounds at the midpoint: offset 0 gives floor(-0.5) + 1 = 0, 160 gives 1, 320 gives 1.
    int page = int(std::floor((scrollView.contentOffset().x - 160) / 320)) + 1;
    if (page == curPage_) return;
    highlightPage(page);
    curPage_ = page;
}

// --- tables: the task page and the category drop-down ---------------------------------

int VLHallViewController::numberOfRows(platform::TableView& table, int) {
    // Any table other than the task table is the category drop-down.
    if (&table == taskTableView_.get()) return int(tasks_.size());
    return int(sortTypes_.size());
}

std::optional<double> VLHallViewController::heightForRow(platform::TableView& table, platform::IndexPath path) {
    if (&table == taskTableView_.get()) return taskRowHeight(path);
    return kSortRowHeight;
}

std::shared_ptr<platform::TableViewCell> VLHallViewController::cellForRow(platform::TableView& table,
                                                                          platform::IndexPath path) {
    if (&table == taskTableView_.get()) return taskCell(table, path);
    // The action is added only to a new cell; a reused cell keeps it, and the tag set below makes
    // it report the current row.
    auto cell = std::dynamic_pointer_cast<SortTableViewCell>(table.dequeueReusableCell(SortTableViewCell::kReuseIdentifier));
    if (!cell) {
        cell = std::make_shared<SortTableViewCell>();
        std::weak_ptr<VLHallViewController> weak = self();
        cell->typeNameButton->addAction(platform::ControlEvent::TouchUpInside,
                                        [weak](const std::shared_ptr<platform::Control>& c) {
                                            if (auto screen = weak.lock())
                                                screen->onSortNameButtonClicked(std::dynamic_pointer_cast<platform::Button>(c));
                                        });
    }
    int row = path.row;
    cell->typeNameButton->setTag(row);
    // An out-of-range row keeps the cell's earlier title.
    if (row >= 0 && std::size_t(row) < sortTypes_.size())
        cell->typeNameButton->setTitle(sortTypes_[std::size_t(row)]->typeName);
    // The current category's name is drawn blue; the first row hides its top line.
    cell->typeNameButton->setTitleColor(row == sortIndex_ ? rgb(39, 187, 248) : platform::Color::black());
    cell->topLine->setHidden(row == 0);
    return cell;
}

void VLHallViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
    // Drop-down choices come through the row button, not row selection.
    if (&table == taskTableView_.get()) openTask(path.row);
}

// --- helpers ---------------------------------------------------------------------------

void VLHallViewController::toast(const std::string& text) {
    // Text is shown only once the view has been loaded.
    if (isViewLoaded()) HttpUtils::ShowAlertWithText(text, view());
}

void VLHallViewController::goToLogin() {
    // goToLogin is an optional hook and is called only when set.
    if (AppServices::shared().goToLogin) AppServices::shared().goToLogin(self());
}
