#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <string>

namespace standin {

class HallService;
class StandinServer;

// The people around the demo songs, from the "world" of a demo catalogue:
// listeners with photos, descriptions and tags; their feeds, reposts and
// comments; who follows whom; open and solved tasks with recorded samples
// and answers; and the demo account. Whoever signs in (the demo account, or
// any account registered or signed in through a social network) finds a
// share and a task of their own, favourites, downloads, followers and
// followings, letters and a notice of each kind waiting.
class DemoWorld : public std::enable_shared_from_this<DemoWorld> {
public:
    // Reads the world (nothing is served unless all of it reads well) and
    // serves it; error says why not. The world keeps itself alive through
    // the server's account registry, which tells it of each new account.
    static std::shared_ptr<DemoWorld> load(StandinServer& server, const std::shared_ptr<HallService>& hall,
                                           const std::filesystem::path& directory, const nlohmann::json& catalogue,
                                           std::string* error);

    // Fills uid's own corner of the world, once per account.
    void welcome(const std::string& uid);

    const std::string& demoEmail() const { return demoEmail_; }

private:
    DemoWorld(StandinServer& server, std::weak_ptr<HallService> hall) : server_(server), hall_(std::move(hall)) {}
    bool read(const std::filesystem::path& directory, const nlohmann::json& catalogue, std::string* error);
    void serveListeners();
    void serveFeeds();
    void serveTasks();
    void publishFollowLists();  // mutex_ held
    // A recorded task when the song has a sample, else a text task; its id.
    std::string addTask(const std::string& uid, const std::string& question, const std::string& sampleOf);
    // The song's sample as a Speex record stream ("" without one).
    std::string recordOf(const std::string& md5sum, int* seconds);
    nlohmann::json makeFeed(const std::string& fid, const std::string& uid, const std::string& md5sum,
                            const std::string& comment, long long minutesAgo) const;
    std::string nickname(const std::string& uid) const;
    nlohmann::json feedUser(const std::string& uid) const;
    nlohmann::json commenter(const std::string& uid) const;
    std::string photoUrl(const std::string& uid) const;
    std::string artUrl(const std::string& md5sum) const;

    StandinServer& server_;
    std::weak_ptr<HallService> hall_;
    nlohmann::json world_;
    std::string demoEmail_;
    std::map<std::string, std::string> samples_;  // md5sum -> 8 kHz PCM
    std::map<std::string, std::string> photos_;   // uid -> PNG
    std::map<std::string, nlohmann::json> feedsById_;
    std::string openTask_;                                  // a listener's unsolved task
    std::pair<std::string, std::string> answeredTask_;      // a listener's task and an answer to it

    std::mutex mutex_;
    std::set<std::string> welcomed_;
    std::set<std::pair<std::string, std::string>> follows_;  // (follower, followed)
    long long nextNotice_ = 7000;
    long long nextFeed_ = 3000;
    long long nextLetter_ = 8000;
};

}  // namespace standin
