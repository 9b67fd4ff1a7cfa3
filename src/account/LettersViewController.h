#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "records/DBMsgItem.h"
#include "kit/BaseViewController.h"

// A plain list of letter conversations, one row per other user; a tap opens
// the conversation. No screen opens it today (the message centre shows the
// same list on its letters page).
class LettersViewController : public BaseViewController,
                             public platform::TableViewDataSource,
                             public platform::TableViewDelegate {
public:
    static constexpr const char* kPageName = "messagePage";

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void addClearBtn() {}

    const std::vector<std::shared_ptr<DBMsgItem>>& letters() const { return letters_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return table_; }

    int numberOfRows(platform::TableView&, int) override { return static_cast<int>(letters_.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
    void didSelectRow(platform::TableView&, platform::IndexPath) override;

private:
    std::shared_ptr<LettersViewController> self();
    void reload();

    std::vector<std::shared_ptr<DBMsgItem>> letters_;
    std::shared_ptr<platform::TableView> table_;
    std::shared_ptr<platform::ObserverToken> observer_;
};
