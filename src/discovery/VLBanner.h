#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

// One page of the chart tab's banner pager: a promoted song (type 1) or web
// page (type 2). Texts stay unset until an answer fills them.
struct VLBanner : platform::Object {
    static constexpr int kTypeSong = 1;
    static constexpr int kTypeWebPage = 2;

    int type = 0;
    std::optional<std::string> desc;
    std::optional<std::string> picUrl;
    std::optional<std::string> md5sum;
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> content;

    // The banner-list answer: a bare JSON array, one banner per element in
    // answer order; any other body (or bytes that are not JSON) gives none.
    static std::vector<std::shared_ptr<VLBanner>> parseList(const std::string& bytes);
};
