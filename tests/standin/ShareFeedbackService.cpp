/*
 * Registers two stateless routes. One turns a song's md5 into a playable address on this server;
 * the other accepts feedback that carries a uuid and non-empty contents.
 */
#include "standin/ShareFeedbackService.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "standin/StandinServer.h"

namespace standin {

namespace {

// Allows only letters, digits and underscores, at most 64 of them, so the md5 cannot put slashes
// or dots into the address built from it.
bool isPlainMd5(const std::string& text) {
    return !text.empty() && text.size() <= 64 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

}  // namespace

void ShareFeedbackService::registerWith(StandinServer& server) {
    server.route("GET", kShareUrlPath, [&server](const LoggedRequest& request) {
        auto md5 = request.queryValue("md5");
        if (!md5 || !isPlainMd5(*md5)) return Answer::text("not found", "text/plain; charset=utf-8", 404);
        // For md5 "ab12", answers the server's address for the playable prefix followed by
        // "ab12.mp3", as plain text.
        return Answer::text(server.url(std::string(kPlayablePrefix) + *md5 + ".mp3"));
    });
    server.route("POST", kFeedbackPath, [](const LoggedRequest& request) {
        auto uuid = request.queryValue("uuid");
        auto contents = request.formValue("contents");
        if (!uuid || uuid->empty()) return Answer::refusal("missing uuid");
        if (!contents || contents->empty()) return Answer::refusal("missing contents");
        return Answer::success();
    });
}

}  // namespace standin
