#pragma once

#include "account/FollowListViewController.h"

// The users who follow a given user (the signed-in user when no id is set).
class FansListViewController : public FollowListViewController {
public:
    static constexpr const char* kPageName = "followerPage";
    static constexpr const char* kListPath = "apptest/v1.php/sns/user/get_followed_by_list";

    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

protected:
    std::string listTitle() const override;
    const char* listPath() const override { return kListPath; }
    FollowListAnswer::ItemReader itemReader() const override;
    const char* relationAfterUnfollow() const override { return "3"; }
    bool asksFirst(int code) const override { return code == 1 || code == 2; }
    void afterFirstLoad() override;
};
