#pragma once

#include <memory>
#include <string>

#include "kit/BaseViewController.h"
#include "kit/TabShellDelegates.h"

// A light screen for tests: its own bar with the screen's title and a short
// note in the middle, standing in for screens a test does not exercise.
class PlaceholderViewController : public BaseViewController {
public:
    PlaceholderViewController() = default;

    const std::shared_ptr<platform::Label>& noteLabel() const { return note_; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

protected:
    // The note's text; the home screen's stand-in says something else.
    virtual std::string noteText() const;

private:
    std::shared_ptr<platform::Label> note_;
};

// A light home tab: it takes the shell's second touch on the home tab and
// keeps the shell as its tab-bar delegate, without a microphone.
class HomePlaceholderViewController : public PlaceholderViewController, public TabSearchDelegate {
public:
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
