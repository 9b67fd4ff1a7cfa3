#pragma once

#include <functional>
#include <memory>

#include "common/VLDeleteButton.h"
#include "platform/ui/View.h"

class VLDeleteMenu;

// What a list screen in edit mode does when the bar's buttons are tapped.
class VLDeleteMenuDelegate {
public:
    virtual ~VLDeleteMenuDelegate() = default;
    virtual void onDeleteButtonClicked(VLDeleteMenu& menu) = 0;
    virtual void onSelectAllButtonClicked(VLDeleteMenu& menu) = 0;
    virtual void onDeselectAllButtonClicked(VLDeleteMenu& menu) = 0;
};

// The bar at the bottom of a list in edit mode: a delete button whose title
// carries the number of picked rows and a select-all / select-none toggle.
// It keeps no selection: the screen sends the counts and gets the taps.
// The frame given at creation is its hidden place just below the content;
// shown, it sits one bar height higher.
class VLDeleteMenu : public platform::View {
public:
    static constexpr double kAnimationSeconds = 0.3;

    VLDeleteMenu(platform::ConstructionKey, platform::Rect frame);

    void setDelegate(std::weak_ptr<VLDeleteMenuDelegate> delegate) { delegate_ = std::move(delegate); }

    // `animations` runs inside the bar's animation with the bar's new frame
    // (the screen fits its table above the bar there); `completion` may be empty.
    void showWithAnimations(const std::function<void(platform::Rect)>& animations,
                            std::function<void(bool finished)> completion = nullptr);
    void hideWithAnimations(const std::function<void(platform::Rect)>& animations,
                            std::function<void(bool finished)> completion = nullptr);
    // The same, with `list`'s bottom edge following the bar's top edge, so the
    // list ends just above the bar (shown) or at the bottom (hidden). A list
    // gone by the time the bar moves (or none) is left alone.
    void showAbove(const std::shared_ptr<platform::View>& list,
                   std::function<void(bool finished)> completion = nullptr);
    void hideBelow(const std::shared_ptr<platform::View>& list,
                   std::function<void(bool finished)> completion = nullptr);

    void setSelectCount(unsigned selected, unsigned total);
    bool isAllSelected() const { return allSelected_; }

    const std::shared_ptr<VLDeleteButton>& deleteButton() const { return deleteButton_; }
    const std::shared_ptr<VLDeleteButton>& selectButton() const { return selectButton_; }
    platform::Rect originFrame() const { return originFrame_; }
    platform::Rect targetFrame() const { return targetFrame_; }

private:
    void didConstruct() override;
    void moveTo(platform::Rect frame, const std::function<void(platform::Rect)>& animations,
                std::function<void(bool)> completion);
    void deleteTapped();
    void selectTapped();

    std::weak_ptr<VLDeleteMenuDelegate> delegate_;
    std::shared_ptr<VLDeleteButton> deleteButton_;
    std::shared_ptr<VLDeleteButton> selectButton_;
    platform::Rect originFrame_;
    platform::Rect targetFrame_;
    bool allSelected_ = false;
};
