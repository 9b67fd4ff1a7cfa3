/*
 * Declares the picker row cell. Its chosen look comes from the two colour constants, and its focus
 * flag mirrors the last setFocus call.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

// One line of the lyric picker, with a tick that shows whether it is chosen.
class LyricShareViewCell : public platform::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "lyric share indentifier";
    // setFocus uses these two colours for a chosen row, and a black background with white text
    // otherwise.
    static constexpr platform::Color kChosenBackground{51 / 255.0, 51 / 255.0, 51 / 255.0, 1};
    static constexpr platform::Color kChosenText{173 / 255.0, 1, 248 / 255.0, 1};

    LyricShareViewCell();
    void setLyricText(const std::string& text);
    void setFocus(bool focus);
    bool focused() const { return focus_; }
    void layoutSubviews() override;

    const std::shared_ptr<platform::ImageView>& lrcIcon() const { return lrcIcon_; }
    const std::shared_ptr<platform::Label>& lrcText() const { return lrcText_; }
    // Reads the label, so it follows setLyricText.
    std::string accessibilityText() const override { return lrcText_->text(); }

private:
    std::shared_ptr<platform::ImageView> lrcIcon_;
    std::shared_ptr<platform::Label> lrcText_;
    bool focus_ = false;
};
