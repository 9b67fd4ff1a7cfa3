#pragma once

#include <memory>

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

// One row of the scrolling lyric: a centred, wrapping line of text.
class LyricCell : public platform::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "lyric indentifier";
    static constexpr platform::Color kHighlight{174 / 255.0, 253 / 255.0, 247 / 255.0, 1};
    static constexpr platform::Color kNormal{153 / 255.0, 153 / 255.0, 153 / 255.0, 1};

    LyricCell();
    const std::shared_ptr<platform::Label>& lrcLabel() const { return lrcLb_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::Label> lrcLb_;
};
