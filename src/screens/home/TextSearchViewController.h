/*
 * Declares the text search screen as one object that serves as its own table data source and
 * delegate and as its text field's delegate. This one object owns the keyword, the saved history,
 * the results and the request in flight. contentFlag_ tells the table delegate methods whether
 * rows come from history, from results or from nothing. The public accessors expose this state,
 * and the private helpers keep the table, the progress dialog and messages in step with it.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/HttpUtils.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "player/Track.h"

// Finding songs by typed words: the last keywords searched, the service's
// music query, the songs found, and the chosen one opened in the song
// screen with the whole result list as its play list.
class TextSearchViewController : public platform::ViewController,
                                 public platform::TableViewDataSource,
                                 public platform::TableViewDelegate,
                                 public platform::TextFieldDelegate {
public:
    // This is the user defaults key under which the keyword list is kept between runs as a JSON
    // array of strings.
    static constexpr const char* kHistoryKey = "myTextSearchHistory";
    // This path is appended to the web API URL, and the keyword follows it as the word query
    // parameter.
    static constexpr const char* kQueryPath = "apptest/v2.php/music/query";
    static constexpr const char* kPageName = "textSearch";
    static constexpr const char* kSource = "src_text_search";
    static constexpr const char* kShowMusicPlayerNotification = "kNotificationShowMusicPlayer";
    // This caps historyArr_. Adding a new keyword at the cap drops the oldest one first.
    static constexpr std::size_t kMaxHistory = 6;
    // Typed or pasted text is refused once it would bring the field to this many characters or
    // more.
    static constexpr std::size_t kMaxKeywordLength = 50;
    static constexpr int kSearchButtonTag = 100;
    static constexpr int kBackButtonTag = 4301;
    static constexpr int kClearHistoryTag = 4302;
    // kNothing shows an empty table, kHistory shows remembered keywords newest first, and kResults
    // shows the songs found.
    enum ContentFlag : int { kNothing = 0, kHistory = 1, kResults = 2 };

    const std::string& keyWord() const { return keyWord_; }
    void setKeyWord(std::string keyWord) { keyWord_ = std::move(keyWord); }

    const std::vector<std::string>& historyArr() const { return historyArr_; }
    const std::vector<nlohmann::json>& resultArr() const { return resultArr_; }
    int contentFlag() const { return contentFlag_; }
    const std::shared_ptr<platform::TextField>& textField() const { return textField_; }
    const std::shared_ptr<platform::TableView>& textTbv() const { return textTbv_; }
    // This is true only while a request is held and it reports that it has not finished. A
    // cancelled or dropped request no longer counts once searchOp_ is reset.
    bool isSearching() const { return searchOp_ && !searchOp_->isFinished(); }

    void loadHistory();
    void savaHistory(const std::vector<std::string>& history);
    void addToHistory(const std::string& keyword);
    void clearHistory();
    void startSearch();
    void loadData();
    // The play list for a tapped result row: one track per result that is
    // an object, indexed at the tapped song; nullptr when that row is none.
    std::shared_ptr<TrackList> buildTrackList(platform::IndexPath path) const;
    void clickTextSearchBackButton();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Table
    int numberOfRows(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override;
    // Matches the 44-point row height set in loadView and the 44-point layout of TextSearchCell.
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath) override { return 44.0; }
    void didSelectRow(platform::TableView& table, platform::IndexPath path) override;
    // Text field
    bool shouldChangeCharacters(platform::TextField& field, platform::TextRange range,
                                const std::string& replacement) override;
    void didChange(platform::TextField& field) override;
    bool shouldReturn(platform::TextField& field) override;
    void didBeginEditing(platform::TextField& field) override;

private:
    void reload();
    void toastKey(const char* key);
    void hideOverlay();

    std::shared_ptr<platform::TextField> textField_;
    std::shared_ptr<platform::TableView> textTbv_;
    std::shared_ptr<platform::View> footer_;
    // Holds keywords oldest-first, without duplicates and at most kMaxHistory of them.
    std::vector<std::string> historyArr_;
    // Holds only the entries of the query answer that are objects naming an md5sum. This list is
    // cleared before each new search.
    std::vector<nlohmann::json> resultArr_;
    int contentFlag_ = kNothing;
    // The progress dialog of the current search, or empty when none is shown.
    std::shared_ptr<platform::Overlay> loadWindow_;
    // The latest search request. Callbacks whose handle differs from it are ignored.
    HttpUtils::Handle searchOp_;
    std::string keyWord_;
};
