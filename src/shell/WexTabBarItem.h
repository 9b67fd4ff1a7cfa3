#pragma once

#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

// One item of the shell's tab bar: draws its selected or unselected image,
// with its title under it when it has one, and can carry the unread dot.
class WexTabBarItem : public platform::Control {
public:
    struct TitleAttributes {
        platform::Font font = platform::Font::system(12);
        platform::Color color;
    };
    struct Offset {
        double horizontal = 0;
        double vertical = 0;
    };

    explicit WexTabBarItem(platform::Rect frame = {});

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::shared_ptr<platform::Image>& selectedImage() const { return selectedImage_; }
    const std::shared_ptr<platform::Image>& unselectedImage() const { return unselectedImage_; }
    // Sets each image that is given and differs from the current one.
    void setFinishedSelectedImage(std::shared_ptr<platform::Image> selected,
                                  std::shared_ptr<platform::Image> unselected);

    const TitleAttributes& selectedTitleAttributes() const { return selectedTitle_; }
    void setSelectedTitleAttributes(TitleAttributes a) { selectedTitle_ = a; }
    const TitleAttributes& unselectedTitleAttributes() const { return unselectedTitle_; }
    void setUnselectedTitleAttributes(TitleAttributes a) { unselectedTitle_ = a; }
    Offset titlePositionAdjustment() const { return titleOffset_; }
    void setTitlePositionAdjustment(Offset o) { titleOffset_ = o; }
    Offset imagePositionAdjustment() const { return imageOffset_; }
    void setImagePositionAdjustment(Offset o) { imageOffset_ = o; }
    double itemHeight() const { return itemHeight_; }
    void setItemHeight(double h) { itemHeight_ = h; }

    // Adds the shell's unread dot as a subview of this item.
    void addNotifyspot(const std::shared_ptr<platform::View>& spot);

    // Where the image and the title land in the bounds in the current state
    // (empty title rectangle without a title).
    platform::Rect imageRect() const;
    platform::Rect titleRect() const;

    std::string accessibilityText() const override { return title_; }
    void draw(platform::Painter& painter) const override;

private:
    const std::shared_ptr<platform::Image>& currentImage() const;
    const TitleAttributes& currentTitleAttributes() const;
    platform::Size titleSize() const;

    std::string title_;
    std::shared_ptr<platform::Image> selectedImage_;
    std::shared_ptr<platform::Image> unselectedImage_;
    TitleAttributes selectedTitle_;
    TitleAttributes unselectedTitle_;
    Offset titleOffset_;
    Offset imageOffset_;
    double itemHeight_ = 0;
};
