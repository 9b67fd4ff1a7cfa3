#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

// One page of a banner band: its picture over the whole page and what a tap
// on it opens (the banner's type, description and content as sent).
class TopViewCell : public platform::View {
public:
    TopViewCell(platform::ConstructionKey, platform::Rect frame);

    const std::shared_ptr<platform::ImageView>& cover() const { return cover_; }
    std::string picUrl;
    nlohmann::json content;
    std::string desc;
    int type = 0;

private:
    void didConstruct() override;

    std::shared_ptr<platform::ImageView> cover_;
};
