/*
 * Runs the text search screen. loadView builds the bar, the table and the clear-history footer.
 * The keyword history is read from and written to user defaults. A search sends the keyword to the
 * music query and keeps only the answers that name a song. contentFlag_ picks which list the table
 * shows, and every change to it or to either list is followed by reload so that the rows and the
 * footer agree. Only the request held in searchOp_ may touch the screen, because its callbacks
 * drop anything that a newer request replaced. A tapped result posts a track list built from all
 * results.
 */
#include "screens/home/TextSearchViewController.h"

#include <algorithm>

#include "common/AnalyticsUtils.h"
#include "common/AppSettings.h"
#include "common/DictionaryAccessors.h"
#include "common/NotKeptAlert.h"
#include "common/ScreenClosing.h"
#include "common/UnreadableAnswer.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "screens/home/TextSearchCell.h"
#include "platform/foundation/JsonLimits.h"
#include "services/AppServices.h"

namespace {

// History rows are dequeued under their own identifier, apart from result rows under
// TextSearchCell::kReuseIdentifier, and cellForRow still resets frames and visibility for both
// kinds.
constexpr const char* kHistoryIdentifier = "historyidentifier";
// The table starts below this bar and takes the rest of the screen. On a 568-point screen that
// leaves 568 - 81 = 487 points.
constexpr double kBarHeight = 81;

std::string localized(const char* key) { return platform::Localization::shared().string(key); }

// Failure handlers use this to stay silent when a request was cancelled on purpose, as when a
// newer search replaces it or the screen disappears.
bool isCancellation(const platform::Error& error) { return error.code == platform::kURLErrorCancelled; }

std::string textOf(const nlohmann::json& song, const char* key) { return stringForKey(song, key); }

// A result is a song only when it names one: the song screen opens it by its
// md5sum. Anything else in a damaged answer would be a row with nothing behind it.
bool isSong(const nlohmann::json& result) { return result.is_object() && hasIdentifierForKey(result, "md5sum"); }

}  // namespace

void TextSearchViewController::loadView() {
    const double height = platform::Device::screenHeight();
    auto root = std::make_shared<platform::View>(platform::Rect(0, 0, platform::Device::screenWidth(), height));
    root->setBackgroundColor({0.95, 0.95, 0.95, 1});
    setView(root);
    // shared_from_this requires the controller to be owned by a shared_ptr before loadView runs.
    // The buttons' closures hold only a weak pointer, so the views they live in do not keep the
    // controller alive.
    std::weak_ptr<TextSearchViewController> weak = std::static_pointer_cast<TextSearchViewController>(shared_from_this());

    auto bar = std::make_shared<platform::View>(platform::Rect(0, 0, 320, kBarHeight));
    bar->setBackgroundColor({0.16, 0.17, 0.2, 1});
    auto back = std::make_shared<platform::Button>(platform::Rect(0, 28.5, 50, 44));
    back->setImage(platform::Image::named("single_cn_back1@2x", {50, 44}));
    back->setImage(platform::Image::named("single_cn_back2@2x", {50, 44}), platform::ControlState::Highlighted);
    back->setTag(kBackButtonTag);
    back->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->clickTextSearchBackButton();
    });
    bar->addSubview(back);
    auto box = std::make_shared<platform::View>(platform::Rect(52, 32.5, 220, 36));
    box->setBackgroundColor(platform::Color::white());
    box->setCornerRadius(4);
    // The field sits 8 points inside the white rounded box, which gives its text a margin on both
    // sides of the 220-point box.
    textField_ = std::make_shared<platform::TextField>(platform::Rect(8, 0, 204, 36));
    textField_->setFont(platform::Font::system(14));
    textField_->setTextColor(platform::Color::black());
    textField_->setPlaceholder(localized("label_you_want"));
    textField_->setReturnKeyType(platform::ReturnKeyType::Done);
    // The controller answers the field's return, change and length checks through the
    // TextFieldDelegate methods below.
    textField_->setDelegate(std::weak_ptr<platform::TextFieldDelegate>(
        std::static_pointer_cast<TextSearchViewController>(shared_from_this())));
    box->addSubview(textField_);
    bar->addSubview(box);
    auto search = std::make_shared<platform::Button>(platform::Rect(274, 32.5, 43, 36));
    search->setImage(platform::Image::named("text_search_action1@2x", {43, 36}));
    search->setImage(platform::Image::named("text_search_action2@2x", {43, 36}), platform::ControlState::Highlighted);
    search->setTag(kSearchButtonTag);
    search->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->startSearch();
    });
    bar->addSubview(search);
    root->addSubview(bar);

    // The table starts at the bottom of the bar and fills the remaining height.
    textTbv_ = std::make_shared<platform::TableView>(platform::Rect(0, kBarHeight, 320, height - kBarHeight));
    textTbv_->setRowHeight(44);
    // Separators are off because each TextSearchCell draws its own half-point rule.
    textTbv_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    textTbv_->setBackgroundColor(platform::Color::clear());
    auto self = std::static_pointer_cast<TextSearchViewController>(shared_from_this());
    textTbv_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
    textTbv_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
    root->addSubview(textTbv_);

    // The footer is built once but never added here. reload attaches it as the table footer only
    // while non-empty history is shown.
    footer_ = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 44));
    auto icon = std::make_shared<platform::ImageView>(platform::Rect(100, 14, 16, 16));
    icon->setImage(platform::Image::named("text_search_delete@2x", {16, 16}));
    footer_->addSubview(icon);
    auto clear = platform::construct<platform::Button>(platform::Rect(120, 0, 120, 44), localized("btn_clear_history"));
    clear->setTitleColor(platform::Color::gray(0.45));
    clear->setTag(kClearHistoryTag);
    clear->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->clearHistory();
    });
    footer_->addSubview(clear);
}

// History is loaded after loadView, so the reload in loadHistory already has a table to fill.
void TextSearchViewController::viewDidLoad() { loadHistory(); }

void TextSearchViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
}

void TextSearchViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
    // History is saved on every disappearance, and the search in flight is cancelled and dropped
    // so its answer cannot reach a screen that is gone.
    savaHistory(historyArr_);
    if (searchOp_) searchOp_->cancel();
    searchOp_.reset();
    hideOverlay();
}

// --- history -------------------------------------------------------------------------

void TextSearchViewController::loadHistory() {
    // Only string entries of a stored array are taken. Any other stored value, or any non-string
    // entry, is ignored.
    auto stored = platform::UserDefaults::standard().objectForKey(kHistoryKey);
    if (stored && stored->is_array())
        for (const auto& entry : *stored)
            if (entry.is_string()) historyArr_.push_back(entry.get<std::string>());
    contentFlag_ = kHistory;
    reload();
}

// The whole vector is written as one JSON array, oldest keyword first, replacing what was stored.
void TextSearchViewController::savaHistory(const std::vector<std::string>& history) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setObject(kHistoryKey, nlohmann::json(history));
    defaults.synchronize();
}

// The list is kept oldest-first with the newest at the end. Take [a,b,c,d,e,f] at the cap of 6.
// Adding g drops a to give [b,c,d,e,f,g]. Adding c instead moves it to the end, giving
// [a,b,d,e,f,c], and nothing is dropped.
void TextSearchViewController::addToHistory(const std::string& keyword) {
    auto found = std::find(historyArr_.begin(), historyArr_.end(), keyword);
    if (found != historyArr_.end())
        historyArr_.erase(found);
    else if (historyArr_.size() >= kMaxHistory)
        historyArr_.erase(historyArr_.begin());
    historyArr_.push_back(keyword);
}

void TextSearchViewController::clearHistory() {
    auto& defaults = platform::UserDefaults::standard();
    defaults.removeObject(kHistoryKey);
    // The in-memory list is cleared below whether or not the stored copy could be synchronized. A
    // false result is reported through NotKeptAlert with the screen's view.
    if (!defaults.synchronize()) NotKeptAlert::change(view());
    historyArr_.clear();
    contentFlag_ = kHistory;
    reload();
}

// --- searching -----------------------------------------------------------------------

void TextSearchViewController::startSearch() {
    // The event is recorded on every tap, including taps with an empty field that the next line
    // turns away.
    AnalyticsUtils::event("text_search");
    if (!textField_ || textField_->text().empty()) return;
    textField_->resignFirstResponder();
    keyWord_ = textField_->text();
    // The keyword enters the history before the request is sent, so a search that fails or finds
    // nothing is still remembered.
    addToHistory(keyWord_);
    // Results are cleared before loadData reloads, so a table that is showing results shows no
    // rows while the request runs.
    resultArr_.clear();
    loadData();
}

void TextSearchViewController::loadData() {
    // The previous results are gone: nothing stale may be picked meanwhile.
    reload();
    hideOverlay();
    // The progress dialog is kept in loadWindow_ so that either callback, or a disappearance, can
    // take it down through hideOverlay.
    loadWindow_ = HttpUtils::showProgressDialog(localized("label_searching"), view());
    // The keyword travels as the single query parameter word, appended to the service URL built
    // from kQueryPath.
    const std::string url =
        AppSettings::webApiUrl(kQueryPath) + "?" + HttpUtils::queryString({{"word", keyWord_}});
    // The previous request is cancelled before searchOp_ is replaced. Its failure handler then
    // sees a cancellation, or a handle that no longer matches, and does nothing.
    if (searchOp_) searchOp_->cancel();
    searchOp_.reset();
    std::weak_ptr<TextSearchViewController> weak = std::static_pointer_cast<TextSearchViewController>(shared_from_this());
    // searchOp_ is only known after doGet returns, so both closures share this slot. It is filled
    // below, and each callback compares it with the current searchOp_ to tell whether its request
    // is still the latest.
    auto handle = std::make_shared<HttpUtils::Handle>();
    searchOp_ = HttpUtils::doGet(
        url,
        [weak, handle](const std::string& bytes) {
            auto screen = weak.lock();
            // An answer for a search that a newer one replaced is dropped.
            if (!screen || screen->searchOp_ != *handle) return;
            screen->hideOverlay();
            // A body that does not parse comes back discarded. A body that parses but is not an
            // array yields no songs and falls through to the no-result message.
            auto answer = platform::parseUntrustedJson(bytes);
            std::vector<nlohmann::json> songs;
            if (answer.is_array())
                for (const auto& result : answer)
                    if (isSong(result)) songs.push_back(result);
            if (!songs.empty()) {
                // Songs are appended to resultArr_, which every caller of loadData has just
                // cleared, so the table shows only this answer.
                screen->resultArr_.insert(screen->resultArr_.end(), songs.begin(), songs.end());
                screen->contentFlag_ = kResults;
                screen->reload();
            } else if (answer.is_discarded()) {
                // An answer that cannot be read is no news that nothing matched.
                UnreadableAnswer::show(screen->view());
            } else {
                // A readable answer with no entries that name a song counts as no match.
                screen->toastKey("label_no_result");
            }
        },
        [weak, handle](const platform::Error& error) {
            auto screen = weak.lock();
            // A cancelled search's failure reaches neither a newer search nor a closed screen.
            if (!screen || screen->searchOp_ != *handle || isCancellation(error)) return;
            screen->hideOverlay();
            HttpUtils::ShowAlertWithText(error.localizedDescription, screen->view());
        });
    *handle = searchOp_;
}

// Only result entries that are objects become tracks, and index tells which of them was tapped.
// With rows 0 to 3 where row 1 is not an object, tapping row 3 gives index 2. A row outside
// resultArr_, or one that is not an object, yields nullptr.
std::shared_ptr<TrackList> TextSearchViewController::buildTrackList(platform::IndexPath path) const {
    if (path.row < 0 || std::size_t(path.row) >= resultArr_.size() || !resultArr_[std::size_t(path.row)].is_object())
        return nullptr;
    std::vector<std::shared_ptr<Track>> tracks;
    long index = 0;
    for (std::size_t i = 0; i < resultArr_.size(); ++i) {
        const auto& song = resultArr_[i];
        if (!song.is_object()) continue;
        // The index counts only the songs kept, so it names the tapped one.
        if (long(i) == path.row) index = long(tracks.size());
        // Each track takes the song's name, artist name and md5sum, with kSource as its source.
        // The album is set on it afterwards.
        tracks.push_back(Track::create(textOf(song, "name"), textOf(song, "artist_name"), textOf(song, "md5sum"),
                                       std::nullopt, std::nullopt, 0, std::string(kSource), std::string(), true));
        tracks.back()->setAlbum(textOf(song, "album"));
    }
    auto list = std::make_shared<TrackList>();
    list->setTracks(std::move(tracks));
    list->setTrackIndex(index);
    return list;
}

void TextSearchViewController::clickTextSearchBackButton() { popOrDismiss(*this); }

// --- table ---------------------------------------------------------------------------

void TextSearchViewController::reload() {
    if (!textTbv_) return;
    // The footer shows only with history content and at least one keyword, so clearing history or
    // switching to results removes it.
    textTbv_->setTableFooterView(contentFlag_ == kHistory && !historyArr_.empty() ? footer_ : nullptr);
    textTbv_->reloadData();
}

int TextSearchViewController::numberOfRows(platform::TableView&, int) {
    // kNothing, the state before loadHistory runs, gives an empty table.
    if (contentFlag_ == kHistory) return int(historyArr_.size());
    if (contentFlag_ == kResults) return int(resultArr_.size());
    return 0;
}

std::shared_ptr<platform::TableViewCell> TextSearchViewController::cellForRow(platform::TableView& table,
                                                                              platform::IndexPath path) {
    if (contentFlag_ == kHistory) {
        // A cell dequeued under this identifier that is not a TextSearchCell fails the cast, and a
        // new one is made instead.
        auto cell = std::dynamic_pointer_cast<TextSearchCell>(table.dequeueReusableCell(kHistoryIdentifier));
        if (!cell) cell = std::make_shared<TextSearchCell>(kHistoryIdentifier);
        // The title is stretched to the full 44-point height and greyed because the artist line is
        // hidden on history rows.
        cell->title()->setFrame({45, 0, 260, 44});
        cell->title()->setTextColor(platform::Color::gray(0.45));
        // Rows run newest first. With history [a,b,c], row 0 shows c and row 2 shows a.
        cell->title()->setText(historyArr_[historyArr_.size() - 1 - std::size_t(path.row)]);
        cell->artist()->setHidden(true);
        cell->icon()->setHidden(false);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<TextSearchCell>(table.dequeueReusableCell(TextSearchCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<TextSearchCell>();
    const auto& song = resultArr_[std::size_t(path.row)];
    // Result rows hide the icon and shift title and artist left to x 15, widening them to 290
    // points.
    cell->icon()->setHidden(true);
    cell->title()->setFrame({15, 5, 290, 20});
    cell->artist()->setFrame({15, 25, 290, 15});
    cell->title()->setText(textOf(song, "name"));
    cell->artist()->setText(textOf(song, "artist_name"));
    cell->artist()->setHidden(false);
    return cell;
}

void TextSearchViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
    table.deselectRow(path, true);
    if (contentFlag_ == kHistory) {
        // A row that no longer fits the history, for example after clearing, is ignored.
        if (path.row < 0 || std::size_t(path.row) >= historyArr_.size()) return;
        std::string keyword = historyArr_[historyArr_.size() - 1 - std::size_t(path.row)];
        textField_->setText(keyword);
        keyWord_ = keyword;
        // Re-searching a remembered keyword moves it to the newest place in the history.
        addToHistory(keyword);
        resultArr_.clear();
        loadData();
        return;
    }
    // Taps are ignored while the table is in the kNothing state.
    if (contentFlag_ != kResults) return;
    auto list = buildTrackList(path);
    if (!list) return;
    platform::NotificationCenter::defaultCenter().post(kShowMusicPlayerNotification, list);
    // The statistic is sent for the tapped song's md5sum after the player notification has been
    // posted with the list.
    AppServices::shared().addUserStatistic("1", textOf(resultArr_[std::size_t(path.row)], "md5sum"));
}

// --- text field ----------------------------------------------------------------------

bool TextSearchViewController::shouldChangeCharacters(platform::TextField& field, platform::TextRange range,
                                                      const std::string& replacement) {
    // Deletions, which have an empty replacement, are always allowed, so text above the limit can
    // still be shortened.
    if (replacement.empty()) return true;
    const std::size_t length = platform::TextField::characterCount(field.text());
    // The check counts the whole current text, including any selection being replaced. With 45
    // characters, pasting 5 more gives 50, which is not below kMaxKeywordLength, so the paste is
    // refused and a message is shown.
    if (range.location >= kMaxKeywordLength ||
        length + platform::TextField::characterCount(replacement) >= kMaxKeywordLength) {
        toastKey("label_content_out_of_limit");
        return false;
    }
    return true;
}

void TextSearchViewController::didChange(platform::TextField& field) {
    // Emptying the field switches the table back to history. Typing text does not switch it to
    // results.
    if (!field.text().empty()) return;
    contentFlag_ = kHistory;
    reload();
}

bool TextSearchViewController::shouldReturn(platform::TextField& field) {
    // Return only closes the keyboard. Searching is started by the search button or by a history
    // row.
    field.resignFirstResponder();
    return true;
}

void TextSearchViewController::didBeginEditing(platform::TextField& field) {
    if (!field.isFirstResponder()) field.becomeFirstResponder();
}

// Shows the localized text for key over the screen's view through the same alert used for request
// errors.
void TextSearchViewController::toastKey(const char* key) { HttpUtils::ShowAlertWithText(localized(key), view()); }

void TextSearchViewController::hideOverlay() {
    // Resetting after hiding lets this be called any number of times, and it does nothing when no
    // dialog is up.
    if (loadWindow_) HttpUtils::hideProgressDialog(loadWindow_);
    loadWindow_.reset();
}
