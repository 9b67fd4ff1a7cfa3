#pragma once

#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

// One card of the candidates screen: the cover over the title and artist,
// on a white panel with a soft grey shadow.
class MultiResultCell : public platform::View {
public:
    static constexpr double kWidth = 238;
    static constexpr double kHeight = 297;

    MultiResultCell(platform::ConstructionKey, platform::Rect frame = {0, 0, kWidth, kHeight}) : View(frame) {}

    const std::shared_ptr<platform::ImageView>& cover() const { return cover_; }
    const std::shared_ptr<platform::Label>& songName() const { return songName_; }
    const std::shared_ptr<platform::Label>& singerName() const { return singerName_; }

private:
    void didConstruct() override;

    std::shared_ptr<platform::ImageView> cover_;
    std::shared_ptr<platform::Label> songName_;
    std::shared_ptr<platform::Label> singerName_;
};
