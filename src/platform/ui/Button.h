#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/EdgeInsets.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace platform {

// A tappable control with a title, an image and a background image for each
// state (normal, highlighted, selected, disabled and their combinations).
// What is shown for a state falls back to the state without highlighting,
// then to normal. The image sits left of the title and both are centred
// together in the content rectangle, each shifted by its own insets.
class Button : public Control {
public:
    enum class HorizontalAlignment { Center, Left, Right };

    // A button with a normal title (none when empty), in frame.
    explicit Button(Rect frame = {}, const std::string& title = "");

    void setTitle(std::optional<std::string> title, ControlState state = ControlState::Normal);
    std::optional<std::string> title(ControlState state) const;
    void setTitleColor(std::optional<Color> color, ControlState state = ControlState::Normal);
    std::optional<Color> titleColor(ControlState state) const;
    void setImage(std::shared_ptr<Image> image, ControlState state = ControlState::Normal);
    std::shared_ptr<Image> image(ControlState state) const;
    void setBackgroundImage(std::shared_ptr<Image> image, ControlState state = ControlState::Normal);
    std::shared_ptr<Image> backgroundImage(ControlState state) const;

    // What the current state shows.
    std::string currentTitle() const;
    Color currentTitleColor() const;
    std::shared_ptr<Image> currentImage() const;
    std::shared_ptr<Image> currentBackgroundImage() const;

    // The label and image view that show the current title and image; set
    // their font, lines or content mode here (their text and image follow
    // the state).
    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }

    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(EdgeInsets i);
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(EdgeInsets i);
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(EdgeInsets i);
    HorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(HorizontalAlignment a);
    // Dims the image while highlighted when no highlighted image was given.
    bool adjustsImageWhenHighlighted() const { return adjustsImage_; }
    void setAdjustsImageWhenHighlighted(bool a);

    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    std::string accessibilityText() const override;
    void draw(Painter& painter) const override;

protected:
    void didConstruct() override;

private:
    template <class T>
    static std::optional<T> lookup(const std::map<unsigned, T>& table, ControlState state);
    void refresh();
    // The label and image view join the tree when the button is constructed,
    // or on first layout when it was made by a bare make_shared.
    void attachParts();
    Size titleSize() const;

    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, std::shared_ptr<Image>> images_;
    std::map<unsigned, std::shared_ptr<Image>> backgrounds_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    EdgeInsets contentInsets_, titleInsets_, imageInsets_;
    HorizontalAlignment hAlign_ = HorizontalAlignment::Center;
    bool adjustsImage_ = true;
};

}  // namespace platform
