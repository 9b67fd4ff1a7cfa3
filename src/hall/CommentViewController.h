#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/HttpUtils.h"
#include "hall/CommentDelegate.h"
#include "hall/CommentHeights.h"
#include "common/SendGuard.h"
#include "common/SentText.h"
#include "hall/CommentExchanges.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "records/CommentItem.h"
#include "kit/BaseViewController.h"

// The comments on one object (a song from the song screen) and an editor
// bar that adds one; after a comment it tells its delegate and closes.
class CommentViewController : public BaseViewController,
                              public platform::TableViewDataSource,
                              public platform::TableViewDelegate,
                              public platform::TextViewDelegate {
public:
    static constexpr const char* kPageName = "commentPage";
    static constexpr int kSendButtonTag = 7601;

    ~CommentViewController() override;

    void set_objId(std::string objId) { objId_ = std::move(objId); }
    void set_type(std::string type) { type_ = std::move(type); }
    const std::string& objId() const { return objId_; }
    const std::string& type() const { return type_; }
    void setIndexpath(std::optional<platform::IndexPath> path) { indexpath_ = path; }
    void setDelegate(std::weak_ptr<CommentDelegate> d) { delegate_ = std::move(d); }

    const std::vector<std::shared_ptr<CommentItem>>& commentArr() const { return commentArr_; }
    const std::shared_ptr<platform::TableView>& table() const { return table_; }
    const std::shared_ptr<platform::TextView>& editField() const { return editField_; }
    const std::shared_ptr<platform::View>& editView() const { return editView_; }
    bool isLoading() const { return commentOp_ && !commentOp_->isFinished(); }
    SendGuard::State sendState() const { return sendGuard_.state(); }

    void loadData();
    void sendBtnClick();
    void userPhotoBtnClick(int row);
    void clickCommentBackButton();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    int numberOfRows(platform::TableView&, int) override { return int(commentArr_.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override;
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath path) override;
    std::optional<double> estimatedHeightForRow(platform::TableView&, platform::IndexPath path) override;

    bool shouldChangeText(platform::TextView& view, platform::TextRange range, const std::string& replacement) override;
    void didChange(platform::TextView& view) override;

private:
    std::shared_ptr<CommentViewController> self();
    void keyboardFrameChanged(const platform::Notification& note);
    void goToLogin();
    void cancelLoad();
    // What this screen does with a comment exchange's refusal and failure.
    CommentExchanges::Handlers exchangeHandlers();
    // The comment sent is on the service (its answer said so, or a list
    // read after a lost answer shows it): the opener is told, and the screen
    // closes after saying so.
    void commentAdded();
    // A list came that may answer a send whose answer was lost.
    void listArrived();

    std::string objId_, type_;
    std::optional<platform::IndexPath> indexpath_;
    std::weak_ptr<CommentDelegate> delegate_;
    std::vector<std::shared_ptr<CommentItem>> commentArr_;
    CommentHeights heights_{platform::Font::system(12), 240};
    // The latest list asked for; an older answer that comes back later is dropped.
    std::uint64_t listGeneration_ = 0;
    HttpUtils::Handle commentOp_;
    std::shared_ptr<platform::TableView> table_;
    std::shared_ptr<platform::View> editView_;
    std::shared_ptr<platform::TextView> editField_;
    // One comment on its way at a time; after a lost answer the list is read
    // again before another goes.
    SendGuard sendGuard_;
    SentText sentText_;
    std::shared_ptr<platform::Label> placeholder_;
    std::vector<std::shared_ptr<platform::ObserverToken>> observers_;
};
