#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "common/SendGuard.h"
#include "common/SentText.h"
#include "records/DBMsgItem.h"
#include "kit/BaseViewController.h"

// The letters exchanged with one other user as chat bubbles, oldest at the
// top, with a send bar that follows the keyboard. A sent letter shows up when
// the letter poller brings it back; a successful send makes it poll at once.
class LetterDetailViewController : public BaseViewController,
                                   public platform::TableViewDataSource,
                                   public platform::TableViewDelegate,
                                   public platform::TextFieldDelegate {
public:
    static constexpr const char* kPageName = "chatPage";
    static constexpr const char* kSendPath = "apptest/v1.php/sns/message/send";
    static constexpr std::size_t kMaxLength = 140;
    static constexpr double kBarHeight = 47;

    void setObjUserID(std::string uid) { objUserID_ = std::move(uid); }
    void setObjUserName(std::string name) { objUserName_ = std::move(name); }
    const std::string& objUserID() const { return objUserID_; }
    const std::string& objUserName() const { return objUserName_; }

    const std::vector<std::shared_ptr<DBMsgItem>>& commentArr() const { return commentArr_; }
    const std::shared_ptr<platform::TableView>& messageTb() const { return messageTb_; }
    const std::shared_ptr<platform::View>& postBar() const { return postBar_; }
    const std::shared_ptr<platform::TextField>& postTextField() const { return postTextField_; }
    const std::shared_ptr<platform::Button>& postBtn() const { return postBtn_; }
    SendGuard::State sendState() const { return sendGuard_.state(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void send();
    void userPhotoBtnClick(int row);
    void onMsgUpdate();

    int numberOfRows(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath) override;
    bool shouldChangeCharacters(platform::TextField&, platform::TextRange, const std::string& replacement) override;

    // The measured size of a letter's text in the bubble (0 x 0 without text).
    static platform::Size textSize(const DBMsgItem& letter);

private:
    std::shared_ptr<LetterDetailViewController> self();
    void reloadConversation();
    void scrollToBottom();
    void keybodyFrameChanged(const platform::Notification& note);
    void showText(const std::string& text);
    void sendLetter(const std::string& text);
    // After a lost answer: the next poll shows whether the letter arrived.
    void readConversationAgain();
    // Empties the field when it still holds the words the send carried.
    void clearSentWords();
    // The user's letters in the conversation shown that say `text`.
    std::size_t ownLettersSaying(const std::string& text) const;

    std::string objUserID_;
    std::string objUserName_;
    std::vector<std::shared_ptr<DBMsgItem>> commentArr_;
    std::shared_ptr<platform::TableView> messageTb_;
    std::shared_ptr<platform::View> postBar_;
    std::shared_ptr<platform::TextField> postTextField_;
    std::shared_ptr<platform::Button> postBtn_;
    SendGuard sendGuard_;
    SentText sentText_;
    std::shared_ptr<platform::ObserverToken> msgObserver_;
    std::shared_ptr<platform::ObserverToken> keyboardObserver_;
};
