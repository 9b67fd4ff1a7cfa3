#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "account/FollowListAnswer.h"
#include "common/HttpUtils.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "kit/BaseViewController.h"
#include "services/UserInfoNotification.h"

// What the followers list and the following list share: the list request
// for one user, the rows with their follow buttons, and follow / unfollow.
// The two lists differ in title, request, how they read the answer, what an
// unfollow leaves in the row and when they observe.
class FollowListViewController : public BaseViewController,
                                 public platform::TableViewDataSource,
                                 public platform::TableViewDelegate {
public:
    static constexpr const char* kFollowPath = "apptest/v1.php/sns/user/follow";
    static constexpr const char* kUnfollowPath = "apptest/v1.php/sns/user/unfollow";
    static constexpr const char* kUpdateUserInfo = kNotificationUpdateUserInfo;

    void setObj_uid(std::string uid) { obj_uid_ = std::move(uid); }
    const std::string& obj_uid() const { return obj_uid_; }
    const nlohmann::json& items() const { return items_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return table_; }

    void loadView() override;
    void viewDidLoad() override;

    void showListState(bool loaded);
    void loadData();
    void focusBtnClick(int row);

    int numberOfRows(platform::TableView&, int) override { return static_cast<int>(items_.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
    void didSelectRow(platform::TableView&, platform::IndexPath) override;

protected:
    virtual std::string listTitle() const = 0;
    virtual const char* listPath() const = 0;
    virtual FollowListAnswer::ItemReader itemReader() const = 0;
    // The relation a row shows after an unfollow.
    virtual const char* relationAfterUnfollow() const = 0;
    // Whether a tap on the row's button asks before it acts (an unfollow).
    virtual bool asksFirst(int code) const = 0;
    virtual void afterFirstLoad() {}

    void startObserving();
    void stopObserving() { observer_.reset(); }
    void cancelRequest();

private:
    std::shared_ptr<FollowListViewController> self();
    void sendRelationChange(int row, bool follow);
    void takeAnswer(unsigned long generation, FollowListAnswer answer);

    std::string obj_uid_;
    nlohmann::json items_ = nlohmann::json::array();
    HttpUtils::Handle request_;
    unsigned long answerGeneration_ = 0;  // of the newest list answer; older ones are dropped
    std::shared_ptr<platform::TableView> table_;
    std::shared_ptr<platform::ObserverToken> observer_;
};
