/*
 * Declares the song card, which lays out its cover and labels once at construction. The accessors
 * hand out the subviews so callers can set text and images on them directly.
 */
#pragma once

#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

// A small song card: cover, title and artist.
class RecommendView : public platform::View {
public:
    explicit RecommendView(platform::Rect frame);
    const std::shared_ptr<platform::ImageView>& artworkImageView() const { return artwork_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return title_; }
    const std::shared_ptr<platform::Label>& artistLabel() const { return artist_; }

private:
    std::shared_ptr<platform::ImageView> artwork_;
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Label> artist_;
};
