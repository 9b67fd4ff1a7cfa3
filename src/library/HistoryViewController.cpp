/*
 * Runs the history screen: two lists side by side in one scroll view, the manual list at x 0 and
 * the auto list at x 320, each with its table, its "no history" page and its delete menu. Each
 * list is filled by a HistoryListRead that reads in steps on the database's queue. At most one
 * read's steps run at a time: a read that finds the other list's read running waits, and that
 * read's answer begins it. Answers land in showRead, which swaps the rows in and sends the old
 * ones to a worker to be freed. New auto rows are fetched past the highest id shown and put at the
 * top.
 */
#include "library/HistoryViewController.h"

#include <algorithm>
#include <ctime>
#include <utility>
#include <iomanip>
#include <sstream>
#include <unordered_set>

#include "common/AlbumArtAddress.h"
#include "common/AnalyticsUtils.h"
#include "common/PixwellImageViewLoader.h"
#include "common/TimeUtils.h"
#include "library/HistoryViewCell.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "recognition/RecordSingleton.h"
#include "kit/VLController.h"
#include "storage/VelmoDatabase.h"

using platform::Rect;

namespace {

constexpr const char* kManual = DBHistory2Item::kManualTable;
constexpr const char* kAuto = DBHistory2Item::kAutoTable;

std::string localized(const char* key) { return platform::Localization::shared().string(key); }

// The new screen moves in from the bottom (or the old one out to the top).
void slide(const std::shared_ptr<platform::View>& view, double from, double to) {
    // The layer is translated vertically from `from` to `to` over kTransitionSeconds, easing out.
    // goToHistory passes the screen height and 0, and clickBackButton passes minus the screen
    // height and 0.
    auto move = platform::Animation::basic("transform.translation.y");
    move->fromValue = from;
    move->toValue = to;
    move->duration = HistoryViewController::kTransitionSeconds;
    move->curve = platform::AnimationCurve::EaseOut;
    view->addAnimation(move, "history_transition");
}

// Reads a row's time text as seconds. std::stod takes a leading number and ignores the rest, so
// "12.5x" gives 12.5. Text with no leading number, such as an empty string, gives 0, and a 0 is
// never at or after a positive run start, so that row is not marked fresh.
double toSeconds(const std::string& text) {
    try {
        return std::stod(text);
    } catch (...) {
        return 0;
    }
}

}  // namespace

// The flag and the delegate are set before the push. loadView reads showAutoFirst_ to choose the
// shown segment and offset, so it must already be set when the view is built. The push itself is
// not animated, and the slide from one screen height below up to 0 stands in for it.
std::shared_ptr<HistoryViewController> HistoryViewController::goToHistory(bool showAutoFirst,
                                                                          std::weak_ptr<HistoryViewDelegate> delegate) {
    auto screen = std::make_shared<HistoryViewController>();
    screen->setShowAutoFirst(showAutoFirst);
    screen->setHistoryViewDelegate(std::move(delegate));
    VLController::sharedInstance().pushViewController(screen, false);
    slide(screen->view(), platform::Device::screenHeight(), 0);
    return screen;
}

// Both lists are moved into the worker's pair, so the members are already empty by the time the
// destructor's own cleanup runs.
HistoryViewController::~HistoryViewController() { letGoOnAWorker(std::move(normalHistorys_), std::move(autoHistorys_)); }

void HistoryViewController::letGoOnAWorker(Rows first, Rows second) {
    // A heavy history is hundreds of thousands of small objects: freeing
    // them took a tenth of a second of the window's turn that closed the
    // screen (or showed a list read again). A worker lets them go.
    if (first.empty() && second.empty()) return;
    // The queued task alone holds the pair, so the rows are released when the task clears them on
    // the global queue, away from the main thread.
    auto rows = std::make_shared<std::pair<Rows, Rows>>(std::move(first), std::move(second));
    platform::DispatchQueue::global()->async([rows] {
        rows->first.clear();
        rows->second.clear();
    });
}

// Every view is built here at once: both lists, their empty pages and their menus exist from the
// start, so switching segments only scrolls.
void HistoryViewController::loadView() {
    const double width = platform::Device::screenWidth();
    const double height = platform::Device::screenHeight();
    auto root = std::make_shared<platform::View>(Rect(0, 0, width, height));
    root->setBackgroundColor(platform::Color::white());
    setView(root);
    auto self = std::static_pointer_cast<HistoryViewController>(shared_from_this());
    std::weak_ptr<HistoryViewController> weak = self;

    // The scroll area starts below the 64-point bar and is two screens wide. Paging is on, but the
    // user cannot scroll it, so only the code in onSegmentChanged and the offset set below move
    // between the lists.
    content_ = std::make_shared<platform::ScrollView>(Rect(0, 64, width, height - 64));
    content_->setPagingEnabled(true);
    content_->setScrollEnabled(false);
    content_->setContentSize({width * 2, height - 64});
    root->addSubview(content_);
    // Each pass builds one list's table, empty page and menu at the same x. Views added later lie
    // on top, so the empty page covers its table and the menu covers both.
    for (bool automatic : {false, true}) {
        double x = automatic ? 320 : 0;
        auto table = std::make_shared<platform::TableView>(Rect(x, 0, 320, height - 64));
        table->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
        table->setRowHeight(70);
        table->setScrollsToTop(!automatic);
        table->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
        table->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
        content_->addSubview(table);
        auto empty = std::make_shared<platform::View>(Rect(x, 0, 320, height - 64));
        empty->setBackgroundColor(platform::Color::white());
        auto image = std::make_shared<platform::ImageView>(Rect(110, 100, 100, 100));
        image->setImage(platform::Image::named("history_empty@2x", {100, 100}));
        empty->addSubview(image);
        auto first = std::make_shared<platform::Label>(Rect(0, 215, 320, 20), localized("label_no_history"));
        first->setTextAlignment(platform::TextAlignment::Center);
        empty->addSubview(first);
        auto second = std::make_shared<platform::Label>(Rect(0, 240, 320, 18), localized("label_goto_search"));
        second->setTextAlignment(platform::TextAlignment::Center);
        second->setTextColor(platform::Color::gray(0.55));
        second->setFont(platform::Font::system(13));
        empty->addSubview(second);
        // The empty page starts hidden and stays so until setEmptyViews finds a list with no rows
        // and a read that answered.
        empty->setHidden(true);
        content_->addSubview(empty);
        // The menu starts just off the visible area: at height - 64 it sits at the scroll view's
        // bottom edge. showAbove and hideBelow move it in and out.
        auto menu = platform::construct<VLDeleteMenu>(Rect(x, height - 64, 320, 45));
        menu->setDelegate(std::weak_ptr<VLDeleteMenuDelegate>(self));
        content_->addSubview(menu);
        (automatic ? autoTable_ : normalTable_) = table;
        (automatic ? autoEmpty_ : normalEmpty_) = empty;
        (automatic ? autoMenu_ : normalMenu_) = menu;
    }

    auto bar = std::make_shared<platform::View>(Rect(0, 0, width, 64));
    bar->setBackgroundColor(platform::Color::white());
    auto hairline = std::make_shared<platform::View>(Rect(0, 63.5, width, 0.5));
    hairline->setBackgroundColor(platform::Color::gray(0.8));
    bar->addSubview(hairline);
    backButton_ = std::make_shared<platform::Button>(Rect(0, 20, 50, 44));
    backButton_->setImage(platform::Image::named("common_back1@2x", {50, 44}));
    backButton_->setImage(platform::Image::named("common_back2@2x", {50, 44}), platform::ControlState::Highlighted);
    backButton_->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->clickBackButton();
    });
    bar->addSubview(backButton_);
    segmentedControl_ = std::make_shared<platform::SegmentedControl>(
        std::vector<std::string>{localized("title_history"), localized("title_recognize")}, Rect(70, 28, 180, 28));
    // The segment and the offset below both follow showAutoFirst_: index 1 and offset 320 show the
    // auto list.
    segmentedControl_->setSelectedSegmentIndex(showAutoFirst_ ? 1 : 0);
    segmentedControl_->addAction(platform::ControlEvent::ValueChanged, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->onSegmentChanged();
    });
    bar->addSubview(segmentedControl_);
    editButton_ = platform::construct<platform::Button>(Rect(270, 20, 50, 44), localized("local_edit"));
    editButton_->setTitleColor(platform::Color{37 / 255.0, 159 / 255.0, 244 / 255.0, 1});
    editButton_->titleLabel()->setFont(platform::Font::boldSystem(14));
    editButton_->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->onEditButtonClicked();
    });
    bar->addSubview(editButton_);
    root->addSubview(bar);
    // The offset is set without animation, so the screen opens directly on the auto list.
    if (showAutoFirst_) content_->setContentOffset({320, 0}, false);

    // The spinner covers only the first load. viewDidLoad starts it, and a read's answer stops it
    // once the other list is no longer reading.
    indicator_ = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicator::Style::Gray);
    indicator_->setCenter({width / 2, height / 2});
    indicator_->setHidesWhenStopped(true);
    root->addSubview(indicator_);
}

void HistoryViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    std::weak_ptr<HistoryViewController> weak = std::static_pointer_cast<HistoryViewController>(shared_from_this());
    auto& center = platform::NotificationCenter::defaultCenter();
    // Clearing first means a second load of the view does not register each observer twice.
    observers_.clear();
    // News of auto results goes to onNewAutoResults, which fetches only rows past the highest id
    // shown. News for the unrecognised list re-reads the manual list whole.
    observers_.push_back(center.addObserver(kAutoNewResultNotification, [weak](const platform::Notification&) {
        if (auto screen = weak.lock()) screen->onNewAutoResults();
    }));
    observers_.push_back(center.addObserver(kUnrecognizedNewResultNotification, [weak](const platform::Notification&) {
        if (auto screen = weak.lock()) screen->readManualList();
    }));
    // Both reads are asked for, but only the manual one begins here: the auto read finds the
    // manual read running and waits, and the manual read's answer begins it.
    loading_ = true;
    indicator_->startAnimating();
    startRead(false);
    startRead(true);
}

// A new read replaces any read of the same list, which is stopped first.
void HistoryViewController::startRead(bool automatic) {
    auto& read = automatic ? autoRead_ : normalRead_;
    if (read) read->stop();
    std::weak_ptr<HistoryViewController> weak = std::static_pointer_cast<HistoryViewController>(shared_from_this());
    read = HistoryListRead::make(VelmoDatabase::queue(), automatic ? kAuto : kManual,
                                 [weak, automatic](std::optional<Rows> rows) {
                                     auto screen = weak.lock();
                                     if (!screen) return;
                                     // Each answer shows its rows, reloads its table and then
                                     // updates the spinner and the empty pages, in that order.
                                     // isReading and the list contents must be current before
                                     // either is checked.
                                     screen->showRead(automatic, std::move(rows));
                                     screen->table(automatic)->reloadData();
                                     // The spinner stops only when this list has answered and the
                                     // other list is not still reading.
                                     if (screen->loading_ && !screen->isReading(!automatic)) {
                                         screen->loading_ = false;
                                         screen->indicator_->stopAnimating();
                                     }
                                     screen->setEmptyViews();
                                     // The other list's read waited for this one.
                                     if (auto other = screen->readOf(!automatic)) other->begin();
                                     // Auto news that arrived while the auto read was running is
                                     // handled now, against the rows just shown.
                                     if (automatic && screen->autoNewsWhileReading_) screen->onNewAutoResults();
                                 });
    // One read's steps on the queue at a time: a read the window makes
    // meanwhile waits behind one step, not one of each list.
    auto other = readOf(!automatic);
    // The read begins at once unless the other list's read has begun and is still running. A read
    // that exists but has not begun does not hold this one back. Example: startRead(true) straight
    // after startRead(false) waits for the manual answer.
    if (!(other && other->hasBegun() && other->isReading())) read->begin();
}

bool HistoryViewController::isReading(bool automatic) const {
    const auto& read = readOf(automatic);
    return read && read->isReading();
}

void HistoryViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
}

void HistoryViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    // Leaving the screen ends its reads; another screen over it (a result)
    // or another tab lets them go on.
    if (isMovingFromParentViewController())
        for (auto* read : {&normalRead_, &autoRead_})
            if (*read) std::exchange(*read, nullptr)->stop();
    AnalyticsUtils::endPage(kPageName);
}

void HistoryViewController::showRead(bool automatic, std::optional<Rows> read) {
    // A refused read leaves the list as it was, and says nothing of what is
    // stored: the "no history" page waits for a read that answered.
    (automatic ? autoUnread_ : normalUnread_) = !read && rowsOf(automatic).empty();
    // A refused read (nullopt) stops here and leaves the rows untouched. The unread flag is set
    // only if the list is also empty, so a refusal over shown rows keeps both the rows and the
    // hidden empty page.
    if (!read) return;
    if (editing_) {
        // Rows the user ticked while the read was on its way keep their ticks.
        std::unordered_set<std::int64_t> ticked;
        for (const auto& row : rowsOf(automatic))
            if (row->checked) ticked.insert(row->historyID);
        if (!ticked.empty())
            for (auto& row : *read) row->checked = ticked.count(row->historyID) > 0;
    }
    // After the swap, *read holds the old rows, which go to a worker to be freed. Under editing,
    // the delete count is refreshed because the rows behind it changed.
    std::swap(rowsOf(automatic), *read);
    letGoOnAWorker(std::move(*read), {});
    if (editing_) refreshDeleteCount();
}

void HistoryViewController::setEmptyViews() {
    // A list whose read is on its way says nothing of what is stored yet.
    normalEmpty_->setHidden(!normalHistorys_.empty() || normalUnread_ || isReading(false));
    // Example: an auto list with no rows, a read that answered and no read running shows the page.
    // Any rows, a refused read or a running read keeps it hidden.
    autoEmpty_->setHidden(!autoHistorys_.empty() || autoUnread_ || isReading(true));
}

void HistoryViewController::readManualList() { startRead(false); }

void HistoryViewController::onNewAutoResults() {
    // The read on its way may have passed the new rows already (they are
    // stored while its last rows are put in order): the news waits for it.
    if (isReading(true)) {
        // Nothing is fetched now. When the auto read's answer arrives, its callback sees this flag
        // and calls back here.
        autoNewsWhileReading_ = true;
        return;
    }
    const bool afterARead = std::exchange(autoNewsWhileReading_, false);
    // An empty list fetches only right after a read. Then `after` stays 0, and every displayable
    // auto row is fetched.
    if (autoHistorys_.empty() && !afterARead) return;
    // The rows listed are those up to the highest id read: the newest row
    // by time need not be the last written (a pulled row, a clock set back).
    std::int64_t after = 0;
    for (const auto& row : autoHistorys_) after = std::max(after, row->historyID);
    std::weak_ptr<HistoryViewController> weak = std::static_pointer_cast<HistoryViewController>(shared_from_this());
    platform::DispatchQueue::global()->async([weak, after] {
        // The database is read off the main thread. The rows come back to the main queue, where
        // the list is changed and the table reloaded.
        auto more = VelmoDatabase::getMoreDisplayableHistorys(kAuto, after);
        platform::DispatchQueue::main()->async([weak, more] {
            auto screen = weak.lock();
            if (!screen || more.empty()) return;
            // New rows go at the top, in the order the database returns them, ahead of the rows
            // already listed.
            screen->autoHistorys_.insert(screen->autoHistorys_.begin(), more.begin(), more.end());
            screen->autoTable_->reloadData();
            screen->setEmptyViews();
        });
    });
}

void HistoryViewController::onSegmentChanged() {
    // A value of 1 from shownList() scrolls, animated, to the auto page at x 320; any other value
    // scrolls to the manual page at 0.
    content_->setContentOffset({shownList() == 1 ? 320.0 : 0.0, 0}, true);
}

std::optional<double> HistoryViewController::lastRunStart() const {
    // Parses the recorder's last time as local time in the form "%Y-%m-%d %H:%M:%S", with an
    // optional fraction read as whole milliseconds, so ".250" adds 0.25 s. Empty text, text that
    // does not parse or a time mktime cannot represent all give no value.
    std::string text = RecordSingleton::getInstance()->lastTime();
    if (text.empty()) return std::nullopt;
    std::tm tm{};
    std::istringstream in(text);
    in >> std::get_time(&tm, "%Y-%m-%d %H:%M:%S");
    if (in.fail()) return std::nullopt;
    double millis = 0;
    if (in.peek() == '.') {
        in.get();
        int ms = 0;
        if (in >> ms) millis = ms / 1000.0;
    }
    // -1 lets mktime decide whether daylight saving was in force at that time.
    tm.tm_isdst = -1;
    std::time_t seconds = std::mktime(&tm);
    if (seconds == -1) return std::nullopt;
    return double(seconds) + millis;
}

int HistoryViewController::numberOfRows(platform::TableView& table, int) {
    return static_cast<int>(rowsOf(isAutoTable(table)).size());
}

std::shared_ptr<platform::TableViewCell> HistoryViewController::cellForRow(platform::TableView& table,
                                                                           platform::IndexPath path) {
    bool automatic = isAutoTable(table);
    // at() throws on a row past the end instead of reading past it.
    const auto& item = rowsOf(automatic).at(size_t(path.row));
    // Every auto row and every recognised manual row uses the result layout. Only unrecognised
    // manual rows get the no-result kind.
    int flag = (automatic || item->recognized) ? 1 : 0;
    const char* identifier = flag ? HistoryViewCell::kResultIdentifier : HistoryViewCell::kNoResultIdentifier;
    std::weak_ptr<HistoryViewController> weak = std::static_pointer_cast<HistoryViewController>(shared_from_this());
    // Cells are reused per identifier, so a reused cell already has the right flag. The edit flag
    // and check action are attached only when a cell is made, and the action finds its row through
    // the button's tag, which is set again on every use.
    auto cell = std::dynamic_pointer_cast<HistoryViewCell>(table.dequeueReusableCell(identifier));
    if (!cell) {
        cell = std::make_shared<HistoryViewCell>(identifier, flag);
        cell->setEditFlag([weak] {
            auto screen = weak.lock();
            return screen && screen->editing_;
        });
        cell->checkButton()->addAction(platform::ControlEvent::TouchUpInside,
                                       [weak, automatic](const std::shared_ptr<platform::Control>& sender) {
                                           if (auto screen = weak.lock())
                                               screen->onCheckButtonClicked(automatic, sender->tag());
                                       });
    }
    cell->checkButton()->setTag(path.row);
    cell->checked(item->checked);
    cell->time()->setText(TimeUtils::changeTimeStampToAutoStyle2Time(item->time));
    auto placeholder = platform::Image::named("history_noresult_default@2x.jpg", {54, 54});
    // A no-result cell keeps the title and cover from its construction, so only its tick and time
    // change here.
    if (flag == 0) return cell;
    std::string title, artist, cover;
    // An auto row shows a track only when it has exactly one, and a manual row shows the first of
    // any. With two or more tracks, the artist line shows the second track's title.
    bool showTrack = automatic ? item->tracks.size() == 1 : !item->tracks.empty();
    if (showTrack) {
        title = item->tracks[0].title;
        artist = item->tracks.size() == 1 ? item->tracks[0].artist : item->tracks[1].title;
        cover = item->tracks[0].md5;
    }
    cell->title()->setText(title);
    cell->artist()->setText(artist);
    // With no cover md5, any load still running for this reused cell is cancelled, so an earlier
    // row's cover cannot arrive late over the placeholder.
    if (cover.empty()) {
        PixwellImageViewLoader::cancelCurrentImageLoad(cell->cover());
        cell->cover()->setImage(placeholder);
    } else {
        PixwellImageViewLoader::setImageWithURL(cell->cover(), albumArtAddress(cover, "small"),
                                                placeholder);
    }
    bool fresh = false;
    if (automatic)
        if (auto start = lastRunStart()) fresh = toSeconds(item->time) >= *start;
    cell->resultIcon()->setHidden(!fresh);
    return cell;
}

void HistoryViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
    table.deselectRow(path, false);
    bool automatic = isAutoTable(table);
    auto& rows = rowsOf(automatic);
    // Taps do nothing while editing. The row is copied out before the delegate runs, so later
    // changes to the list do not reach it.
    if (editing_ || path.row < 0 || size_t(path.row) >= rows.size()) return;
    auto item = rows[size_t(path.row)];
    auto delegate = delegate_.lock();
    // A recognised row opens a single result or a list of results by its track count, and one with
    // no tracks does nothing. An unrecognised manual row is recognised again; an unrecognised auto
    // row does nothing.
    if (item->recognized) {
        if (item->tracks.size() == 1) {
            VelmoDatabase::addUserStatistic("4", item->tracks[0].md5);
            if (delegate) delegate->goSingleResult(item->result);
        } else if (item->tracks.size() > 1) {
            if (delegate) delegate->goMultiResult(item->result);
        }
        return;
    }
    if (!automatic) recognizeAgain(path.row);
}

void HistoryViewController::clickBackButton() {
    auto nav = navigationController();
    // With no navigation controller, or with this as its only screen, the screen is dismissed
    // instead of popped.
    if (!nav || nav->viewControllers().size() <= 1) {
        dismissViewController(true, nullptr);
        return;
    }
    if (auto below = nav->viewControllers().size() >= 2 ? nav->viewControllers()[nav->viewControllers().size() - 2]
                                                        : nullptr)
        if (below->isViewLoaded()) slide(below->view(), -platform::Device::screenHeight(), 0);
    nav->popViewController(false);
}
