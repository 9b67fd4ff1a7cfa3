#pragma once

#include <memory>
#include <string>

#include "shell/BaseViewController.h"
#include "shell/TabShellDelegates.h"

// A light tab screen: its own bar with the screen's title and a short note
// in the middle. The shell wires it as it would a real tab screen (the hall
// and message centre keep the shell as delegate), so tests of the shell can
// stand it in for screens they do not exercise.
class PlaceholderViewController : public BaseViewController {
public:
    static constexpr const char* kNoteKey = "label_placeholder_note";

    PlaceholderViewController() = default;

    void setHallDelegate(std::weak_ptr<VLHallDelegate> d) { hallDelegate_ = std::move(d); }
    std::shared_ptr<VLHallDelegate> hallDelegate() const { return hallDelegate_.lock(); }
    void setMsgCenterDelegate(std::weak_ptr<MsgCenterViewDelegate> d) { msgDelegate_ = std::move(d); }
    std::shared_ptr<MsgCenterViewDelegate> msgCenterDelegate() const { return msgDelegate_.lock(); }

    const std::shared_ptr<platform::Label>& noteLabel() const { return note_; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

protected:
    // The note's text; the home screen's stand-in says something else.
    virtual std::string noteText() const;

private:
    std::shared_ptr<platform::Label> note_;
    std::weak_ptr<VLHallDelegate> hallDelegate_;
    std::weak_ptr<MsgCenterViewDelegate> msgDelegate_;
};

// A light home tab: it takes the shell's second touch on the home tab and
// keeps the shell as its tab-bar delegate, without a microphone.
class HomePlaceholderViewController : public PlaceholderViewController, public TabSearchDelegate {
public:
    static constexpr const char* kNoteKey = "label_home_placeholder";

    void setMainViewDelegate(std::weak_ptr<MainViewDelegate> d) { mainDelegate_ = std::move(d); }
    std::shared_ptr<MainViewDelegate> mainViewDelegate() const { return mainDelegate_.lock(); }

    void didSearchButtonClicked() override { ++searchClicks_; }
    int searchClicks() const { return searchClicks_; }

    void loadView() override;

protected:
    std::string noteText() const override;

private:
    std::weak_ptr<MainViewDelegate> mainDelegate_;
    int searchClicks_ = 0;
};
