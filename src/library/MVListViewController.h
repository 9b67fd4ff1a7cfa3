#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/HttpUtils.h"
#include "platform/ui/TableView.h"
#include "records/YoutubeItem.h"
#include "kit/BaseViewController.h"

// The music videos of one song, from the service's own search in "zh-Hans"
// and from a public video site's search feed otherwise; a tap opens the
// video's page in the in-app web page.
class MVListViewController : public BaseViewController,
                             public platform::TableViewDataSource,
                             public platform::TableViewDelegate {
public:
    static constexpr const char* kOwnSearchPath = "zorvekData/getmv_yyt.php";
    static constexpr const char* kFeedSetting = "service.video_search";
    static constexpr const char* kPageName = "mvPage";
    static constexpr const char* kPlaceholder = "mv_youtube@2x";

    // Makes the screen for a song and pushes it on the root navigation
    // controller (animated).
    static std::shared_ptr<MVListViewController> goToMVList(const std::optional<std::string>& name,
                                                            const std::optional<std::string>& artist);

    void setName(std::optional<std::string> name) { name_ = std::move(name); }
    void setArtist(std::optional<std::string> artist) { artist_ = std::move(artist); }
    const std::optional<std::string>& name() const { return name_; }
    const std::optional<std::string>& artist() const { return artist_; }
    const std::vector<std::shared_ptr<YoutubeItem>>& videoArr() const { return videoArr_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return mvTb_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    int numberOfRows(platform::TableView&, int) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath) override;
    void didSelectRow(platform::TableView&, platform::IndexPath) override;

private:
    void loadYinyuetaiVideo();
    void loadYoutubeVideo();
    void request(const std::string& url, bool ownSearch);

    std::optional<std::string> name_;
    std::optional<std::string> artist_;
    std::vector<std::shared_ptr<YoutubeItem>> videoArr_;
    HttpUtils::Handle videoRequest_;
    std::shared_ptr<platform::TableView> mvTb_;
};
