#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

// One entry of a chart: a song (rankType 1) or an artist (2). For an artist
// `album` holds the address of the artist's photo.
struct VLRank : platform::Object {
    static constexpr int kTypeSong = 1;
    static constexpr int kTypeArtist = 2;
    static constexpr int kTendencyNew = 202;

    int rankID = 0;
    int rankType = 0;
    std::optional<std::string> md5sum;
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    int tendency = 0;  // places gained (+), lost (-), 0 steady, 202 new
    int searchCount = 0;
    std::optional<std::string> extra;
    int status = 0;

    // A chart's entries: {"status": 1, "data": {"content_type", "content": [...]}};
    // any other envelope gives no entries.
    static std::vector<std::shared_ptr<VLRank>> parseList(const std::string& bytes);
};
