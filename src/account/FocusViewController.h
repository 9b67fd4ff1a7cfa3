#pragma once

#include "account/FollowListViewController.h"

// The users a given user follows (the signed-in user when no id is set).
class FocusViewController : public FollowListViewController {
public:
    static constexpr const char* kPageName = "followedPage";
    static constexpr const char* kListPath = "apptest/v1.php/sns/user/get_following_list";
    // The title is a fixed text here, not a localization key.
    static constexpr const char* kTitle = "关注";

    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

protected:
    std::string listTitle() const override { return kTitle; }
    const char* listPath() const override { return kListPath; }
    FollowListAnswer::ItemReader itemReader() const override {
        return [](const nlohmann::json& array) { return array; };
    }
    const char* relationAfterUnfollow() const override { return "0"; }
    bool asksFirst(int code) const override { return code != 0 && code != 3; }
};
