/*
 * Declares the home screen's result card. It has a fixed 320 by 66 point frame, and accessors
 * expose its parts. The md5sum is kept for the card's lifetime; it identifies the song and
 * addresses its album art.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

// One automatic result on the home screen's strip: the album art, title and
// artist on blue, the whole card a button.
class AutoResultCard : public platform::View {
public:
    static constexpr double kWidth = 320;
    static constexpr double kHeight = 66;
    // Shown in the art view while the album art loads.
    static constexpr const char* kPlaceholderImage = "music_album_default2.jpg";
    // Passed to albumArtAddress together with the md5sum to choose which size of art to request.
    static constexpr const char* kAlbumArtSize = "small";

    AutoResultCard(platform::ConstructionKey, const std::string& md5sum, const std::string& title,
                   const std::string& artist, std::function<void()> onTap);

    const std::string& md5sum() const { return md5sum_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return title_; }
    const std::shared_ptr<platform::Label>& artistLabel() const { return artist_; }
    const std::shared_ptr<platform::ImageView>& artView() const { return art_; }
    const std::shared_ptr<platform::Button>& button() const { return button_; }

private:
    void didConstruct() override;

    std::string md5sum_;
    std::shared_ptr<platform::ImageView> art_;
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Label> artist_;
    // Transparent and as large as the card, so a tap anywhere on the card runs onTap.
    std::shared_ptr<platform::Button> button_;
};
