/*
 * Declares the page that shows another user's profile. The openers are the entry points; the
 * setters are meant to be called before the view loads, because loadView copies the nickname,
 * photo and icon address into views at that point. isFollowed_, focusStr_, numQuery_ and numShare_
 * are then filled in by loadNumbers' answers and follow taps, while the table, header and
 * background are created in loadView. The read-only accessors expose this state and these views.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "account/PersonalHeaderView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "kit/BaseViewController.h"

// Another user's page: photo, nickname, follower and following counts,
// signature, a send-letter and a follow button, and rows to that user's
// tasks and shares. Every screen that shows a user opens it through the
// class operations below.
class VLUserZoneViewController : public BaseViewController,
                                 public platform::TableViewDataSource,
                                 public platform::TableViewDelegate {
public:
    static constexpr const char* kVisitEvent = "visit_user";
    // These paths are relative to the web API base that AppSettings::webApiUrl prepends; display
    // info is fetched by GET with obj_uid, and the other three are posted with uid and obj_uid
    // through a token address.
    static constexpr const char* kDisplayInfoPath = "apptest/v1.php/sns/user/get_display_info";
    static constexpr const char* kRelationshipPath = "apptest/v1.php/sns/user/get_relationship";
    static constexpr const char* kFollowPath = "apptest/v1.php/sns/user/follow";
    static constexpr const char* kUnfollowPath = "apptest/v1.php/sns/user/unfollow";
    // Tags on the letter and follow buttons in the buttons cell and on the follow request's
    // progress dialog.
    static constexpr int kLetterButtonTag = 6201;
    static constexpr int kFocusButtonTag = 6202;
    static constexpr int kProgressTag = 1000;

    // Each records "visit_user", makes a fresh page and pushes it.
    static std::shared_ptr<VLUserZoneViewController> goToVLUserZoneWithName(const std::string& nickName,
                                                                            const std::string& uid,
                                                                            std::shared_ptr<platform::Image> photo);
    static std::shared_ptr<VLUserZoneViewController> goToVLUserZoneWithNameIconUrl(
        const std::string& nickName, const std::string& uid, std::optional<std::string> iconUrl);
    static std::shared_ptr<VLUserZoneViewController> goToVLUserZoneWithNamePhotoIsFollowed(
        const std::string& nickName, const std::string& uid, std::shared_ptr<platform::Image> photo, bool isFollowed);

    // The uid is also read by loadNumbers, the follow request and the row routes, so changing it
    // later affects only the requests and routes made afterwards.
    void setUid(std::string uid) { uid_ = std::move(uid); }
    void setNickName(std::string name) { nickName_ = std::move(name); }
    void setPhoto(std::shared_ptr<platform::Image> photo) { photo_ = std::move(photo); }
    void setIconUrl(std::optional<std::string> url) { iconUrl_ = std::move(url); }
    void setIsFollowed(bool followed) { isFollowed_ = followed; }

    const std::string& uid() const { return uid_; }
    const std::string& nickName() const { return nickName_; }
    bool isFollowed() const { return isFollowed_; }
    // Empty until a relationship answer, a successful follow tap or the first buttons cell fills
    // it in.
    const std::optional<std::string>& focusStr() const { return focusStr_; }
    // Task and share counts for section 1's rows 0 and 1; both remain 0 until display info
    // arrives.
    int numQuery() const { return numQuery_; }
    int numShare() const { return numShare_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return table_; }
    const std::shared_ptr<PersonalHeaderView>& header() const { return header_; }
    const std::shared_ptr<platform::ImageView>& background() const { return background_; }

    void loadView() override;
    void viewDidLoad() override;
    // Asks the service for the person's counts and relation (again).
    void loadNumbers();

    void letterBtnClick();
    void focusBtnClick();
    void goToUserFollowerViewController();
    void goToUserFollowedViewController();

    int numberOfSections(platform::TableView&) override { return 2; }
    // Section 0 has one row for the buttons strip, and section 1 has two rows, one for tasks and
    // one for shares.
    int numberOfRows(platform::TableView&, int section) override { return section == 0 ? 1 : 2; }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath path) override;
    void didSelectRow(platform::TableView&, platform::IndexPath) override;
    void scrollViewDidScroll(platform::ScrollView&) override;

private:
    std::shared_ptr<VLUserZoneViewController> self();
    void showError(const std::string& text);
    std::shared_ptr<platform::TableViewCell> buttonsCell(platform::TableView& table);

    std::string uid_;
    std::string nickName_;
    std::shared_ptr<platform::Image> photo_;
    std::optional<std::string> iconUrl_;
    // Decides whether a tap posts the follow path or the unfollow path.
    bool isFollowed_ = false;
    std::optional<std::string> focusStr_;
    int numQuery_ = 0;
    int numShare_ = 0;
    std::shared_ptr<platform::TableView> table_;
    std::shared_ptr<PersonalHeaderView> header_;
    std::shared_ptr<platform::ImageView> background_;
};
