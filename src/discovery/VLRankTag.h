#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

// One chart the service offers: its name and texts, icon, the address of
// its entries and whether those are songs (1) or artists (2).
struct VLRankTag : platform::Object {
    static constexpr int kTypeSongs = 1;
    static constexpr int kTypeArtists = 2;

    int tagID = 0;
    std::optional<std::string> desc1;
    std::optional<std::string> desc2;
    std::optional<std::string> desc3;
    std::optional<std::string> tagUrl;
    int tagType = 0;
    std::optional<std::string> iconUrl;

    // The chart-list answer: a bare JSON array; elements that are not objects
    // are skipped; any other body gives an empty list.
    static std::vector<std::shared_ptr<VLRankTag>> parseList(const std::string& bytes);
};
