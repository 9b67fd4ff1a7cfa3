// The three chart answers turned into records, read through the typed
// accessors so that the service's loose types (numbers as texts and back)
// give the same fields.
#include <nlohmann/json.hpp>

#include "common/DictionaryAccessors.h"
#include "discovery/VLBanner.h"
#include "discovery/VLRank.h"
#include "discovery/VLRankTag.h"
#include "platform/foundation/JsonLimits.h"

namespace {

// Values exactly as the answer gives them, for the banner's raw fields: a
// text stays a text; other kinds are kept in their JSON form so nothing is
// lost, and a missing key leaves the field unset.
std::optional<std::string> raw(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

nlohmann::json parse(const std::string& bytes) { return platform::parseUntrustedJson(bytes); }

}  // namespace

std::vector<std::shared_ptr<VLBanner>> VLBanner::parseList(const std::string& bytes) {
    std::vector<std::shared_ptr<VLBanner>> banners;
    auto answer = parse(bytes);
    if (!answer.is_array()) return banners;
    for (const auto& element : answer) {
        auto banner = std::make_shared<VLBanner>();
        // A stray element that is not an object still takes its place as an
        // empty banner of type 0, which opens nothing.
        if (element.is_object()) {
            banner->type = integerForKey(element, "type_id");
            banner->desc = raw(element, "description");
            banner->picUrl = raw(element, "pic_url");
            if (banner->type == kTypeSong) {
                auto content = element.find("content");
                if (content != element.end() && content->is_object()) {
                    banner->md5sum = stringForKey(*content, "md5sum");
                    banner->title = nameForKey(*content, "title");
                    banner->artist = nameForKey(*content, "artist");
                }
            } else if (banner->type == kTypeWebPage) {
                banner->content = raw(element, "content");
            }
        }
        banners.push_back(std::move(banner));
    }
    return banners;
}

std::vector<std::shared_ptr<VLRankTag>> VLRankTag::parseList(const std::string& bytes) {
    std::vector<std::shared_ptr<VLRankTag>> tags;
    auto answer = parse(bytes);
    if (!answer.is_array()) return tags;
    for (const auto& element : answer) {
        if (!element.is_object()) continue;
        auto tag = std::make_shared<VLRankTag>();
        tag->tagID = integerForKey(element, "id");
        tag->desc1 = nameForKey(element, "desc1");
        tag->desc2 = nameForKey(element, "desc2");
        tag->desc3 = nameForKey(element, "desc3");
        tag->tagUrl = stringForKey(element, "url");
        tag->tagType = integerForKey(element, "content_type");
        tag->iconUrl = stringForKey(element, "icon");
        tags.push_back(std::move(tag));
    }
    return tags;
}

std::vector<std::shared_ptr<VLRank>> VLRank::parseList(const std::string& bytes) {
    std::vector<std::shared_ptr<VLRank>> ranks;
    auto answer = parse(bytes);
    if (!answer.is_object() || integerForKey(answer, "status") != 1) return ranks;
    auto data = answer.find("data");
    if (data == answer.end() || !data->is_object()) return ranks;
    const int contentType = integerForKey(*data, "content_type");
    auto content = data->find("content");
    if (content == data->end() || !content->is_array()) return ranks;
    for (const auto& element : *content) {
        if (!element.is_object()) continue;
        auto rank = std::make_shared<VLRank>();
        rank->rankType = contentType;
        if (contentType == kTypeSong || contentType == kTypeArtist) {
            rank->rankID = integerForKey(element, "id");
            rank->artist = nameForKey(element, "artist");
            rank->tendency = integerForKey(element, "tendency");
            rank->searchCount = integerForKey(element, "count");
            rank->extra = stringForKey(element, "extra");
            rank->status = integerForKey(element, "status");
            if (contentType == kTypeSong) {
                rank->md5sum = stringForKey(element, "md5");
                rank->title = nameForKey(element, "title");
                rank->album = stringForKey(element, "album");
            } else {
                rank->album = stringForKey(element, "image");
            }
        }
        ranks.push_back(std::move(rank));
    }
    return ranks;
}
