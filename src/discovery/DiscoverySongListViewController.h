#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "common/HttpUtils.h"
#include "discovery/SongOptionSheet.h"
#include "platform/ui/TableView.h"
#include "kit/BaseViewController.h"

class TrackList;
class RankViewCell;

// What the artist page and the similar-songs list share: a list of song
// objects fetched once when the view has loaded, shown in song rows with
// their covers, the option sheet behind each row's more button, a row tap
// that pushes the song screen on the whole list, and a back action that
// cancels what is still running. A running request is also cancelled each
// time the page is about to disappear.
class DiscoverySongListViewController : public BaseViewController,
                                        public platform::TableViewDataSource,
                                        public platform::TableViewDelegate {
public:
    DiscoverySongListViewController(SongOptionSheet::Config config, std::string pageName, std::string cellIdentifier,
                                    double rowHeight);
    ~DiscoverySongListViewController() override;

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void clickBaseBackButton() override;

    // A track for every element that is an object, in order, with the row
    // index as the list's index.
    std::shared_ptr<TrackList> buildTrackList(const nlohmann::json& songs, long index) const;

    const nlohmann::json& songs() const { return songs_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return table_; }
    const std::shared_ptr<SongOptionSheet>& optionSheet() const { return sheet_; }
    bool isRequestRunning() const { return request_ != nullptr; }

    int numberOfRows(platform::TableView&, int) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath path) override;
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath) override { return rowHeight_; }
    void didSelectRow(platform::TableView&, platform::IndexPath path) override;

protected:
    // Builds the table in the frame and the sheet; subclasses call it from loadView.
    void addTable(platform::Rect frame);
    // Sends the GET; `extract` turns a successful answer into the song array
    // (nullopt leaves the list as it was).
    void startRequest(const std::string& url,
                      std::function<std::optional<nlohmann::json>(const nlohmann::json& answer)> extract);
    void cancelRequest();
    virtual int maxRows() const { return -1; }
    // After the song screen was pushed for a row.
    virtual void didOpenSong(const std::shared_ptr<TrackList>&) {}

private:
    SongOptionSheet::Config config_;
    std::string pageName_;
    std::string cellIdentifier_;
    double rowHeight_;
    nlohmann::json songs_ = nlohmann::json::array();
    std::shared_ptr<platform::TableView> table_;
    std::shared_ptr<SongOptionSheet> sheet_;
    HttpUtils::Handle request_;
};
