#pragma once

namespace standin {

class StandinServer;

// The sharing and feedback paths of the web API. Stateless: what a client
// sent is read back from the server's request log.
//
//   GET  zorvekData/get_share_url.php?md5     the song's playable address as plain text
//                                             (404 without a plain md5)
//   POST apptest/v1.php/feedback/entire?uuid[&uid][&phonetype][&version][&connect]
//        form contents                        {"status": 1}; refusal without uuid or contents
class ShareFeedbackService {
public:
    static constexpr const char* kShareUrlPath = "/zorvekData/get_share_url.php";
    static constexpr const char* kFeedbackPath = "/apptest/v1.php/feedback/entire";
    // Where the playable addresses it hands out point.
    static constexpr const char* kPlayablePrefix = "/share/music/";

    static void registerWith(StandinServer& server);
};

}  // namespace standin
