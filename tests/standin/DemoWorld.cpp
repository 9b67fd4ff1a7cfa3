/*
 * Builds the social side of a demo catalogue. read checks the "world" section and loads every
 * listener's photo and each song's sample into memory; serve then publishes everything in a fixed
 * order. serveListeners registers profiles, the demo account and the follow graph; serveFeeds
 * builds the square's feeds, comments, banners and biographies; serveTasks adds the tasks and
 * records which open and answered task later notices point at. welcome gives each account, once, a
 * share, a task, favourites, follows, letters and seven notices; it runs for the demo account
 * during serve and for later accounts through the account listener. follows_, welcomed_ and the id
 * counters are only changed while mutex_ is held.
 */
#include "standin/DemoWorld.h"

#include <algorithm>

#include "platform/foundation/Crypto.h"
#include "standin/AccountRegistry.h"
#include "standin/AccountService.h"
#include "standin/DemoFiles.h"
#include "standin/DiscoveryService.h"
#include "standin/HallService.h"
#include "standin/HistorySyncService.h"
#include "standin/LibraryService.h"
#include "standin/SocialGraphService.h"
#include "standin/SongCatalogue.h"
#include "standin/StandinServer.h"
#include "standin/TaskService.h"
#include "standin/WebApiBasics.h"
#include "standin/WebPageService.h"
#include "support/SpeexRecords.h"

namespace standin {

namespace {

// Photos are served under this prefix as "<uid>.png".
constexpr const char* kPhotoPrefix = "/demo/photos/";
constexpr long long kBaseTime = 1765000000;  // the demo's "now", so pictures do not change from day to day
constexpr int kSampleRate = 8000;
constexpr int kSquareCategory = 1;
constexpr int kUnlistedCategory = 0;  // no category of the square lists it

// Returns the value at key when it is a string and an empty string otherwise, so missing or
// mistyped fields read as "".
std::string text(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Gives the seconds count, as text, for that many minutes before kBaseTime; timeAgo(10) is
// kBaseTime - 600.
std::string timeAgo(long long minutes) { return std::to_string(kBaseTime - minutes * 60); }

// True when list is an array whose every item is an object with a string at each key. An empty
// array passes, but anything that is not an array fails, so an absent list is refused.
bool allObjectsWith(const nlohmann::json& list, std::initializer_list<const char*> keys) {
    if (!list.is_array()) return false;
    return std::all_of(list.begin(), list.end(), [&](const nlohmann::json& item) {
        return item.is_object() && std::all_of(keys.begin(), keys.end(), [&](const char* key) {
                   return item.contains(key) && item[key].is_string();
               });
    });
}

// A follow-list code: 1 both ways, 2 the viewer follows, 0 neither or only the other way.
int relation(bool viewerFollows, bool followsViewer) { return viewerFollows ? (followsViewer ? 1 : 2) : 0; }

}  // namespace

// The world is owned by a shared_ptr from the start because serve needs shared_from_this. Returns
// nullptr, with error filled, when any file or field is wrong.
std::shared_ptr<DemoWorld> DemoWorld::read(StandinServer& server, const std::filesystem::path& directory,
                                           const nlohmann::json& catalogue, std::string* error) {
    std::shared_ptr<DemoWorld> world(new DemoWorld(server));
    if (!world->readFiles(directory, catalogue, error)) return nullptr;
    return world;
}

// hall_ must be set before serveFeeds, which locks it. Tasks are served before the demo account's
// welcome, because its notices point at openTask_ and answeredTask_. The listener holds only a
// weak pointer, so it does not keep the world alive and does nothing once the world is gone.
void DemoWorld::serve(const std::shared_ptr<HallService>& hall) {
    hall_ = hall;
    serveListeners();
    serveFeeds();
    serveTasks();
    std::weak_ptr<DemoWorld> weak = shared_from_this();
    server_.accounts().addNewAccountListener([weak](const std::string& uid) {
        if (auto alive = weak.lock()) alive->welcome(uid);
    });
    // The demo account is welcomed at once; readFiles has already checked that its uid is not
    // empty.
    welcome(text(world_.at("account"), "uid"));
}

bool DemoWorld::readFiles(const std::filesystem::path& directory, const nlohmann::json& catalogue, std::string* error) {
    // Prefixes each reason with "world: " and returns false, so every check can end with return
    // fail(...).
    auto fail = [error](const std::string& why) {
        if (error) *error = "world: " + why;
        return false;
    };
    if (!catalogue.contains("world") || !catalogue["world"].is_object()) return fail("missing");
    world_ = catalogue["world"];
    // The demo account needs a uid, an email and a password, all non-empty strings.
    const auto& account = world_.value("account", nlohmann::json());
    if (!account.is_object() || text(account, "uid").empty() || text(account, "email").empty() ||
        text(account, "password").empty())
        return fail("the demo account lacks uid, email or password");
    demoEmail_ = text(account, "email");
    if (!allObjectsWith(world_.value("users", nlohmann::json()), {"uid", "nickname", "photo"}))
        return fail("malformed users");
    if (!allObjectsWith(world_.value("feeds", nlohmann::json()), {"fid", "uid", "md5sum"}))
        return fail("malformed feeds");
    if (!allObjectsWith(world_.value("comments", nlohmann::json()), {"fid", "uid", "text"}))
        return fail("malformed comments");
    if (!allObjectsWith(world_.value("tasks", nlohmann::json()), {"uid", "text"})) return fail("malformed tasks");
    // "own" holds what welcome gives every account: its share, task, favourites, downloads and
    // letters.
    if (!world_.value("own", nlohmann::json()).is_object()) return fail("missing the signed-in user's part");

    // The demo account is added to the users so that it gets a photo too; any person without a
    // readable photo inside the directory fails the read.
    auto people = world_.at("users");
    people.push_back(account);
    for (const auto& person : people) {
        auto path = insideDemoDirectory(directory, person, "photo");
        auto png = path ? readDemoFile(*path) : std::nullopt;
        if (!png) return fail("missing or unsafe photo of " + text(person, "uid"));
        photos_[text(person, "uid")] = std::move(*png);
    }
    // Samples are optional per song, but a song with a "sample" key must name a readable one.
    for (const auto& song : catalogue.value("songs", nlohmann::json::array())) {
        if (!song.contains("sample")) continue;
        auto path = insideDemoDirectory(directory, song, "sample");
        auto pcm = path ? readDemoFile(*path) : std::nullopt;
        if (!pcm) return fail("missing or unsafe sample of " + text(song, "md5sum"));
        samples_[text(song, "md5sum")] = std::move(*pcm);
    }
    return true;
}

// Only people whose photo was read get an address; everyone else gets an empty one.
std::string DemoWorld::photoUrl(const std::string& uid) const {
    return photos_.count(uid) ? server_.url(kPhotoPrefix + uid + ".png") : "";
}

std::string DemoWorld::artUrl(const std::string& md5sum) const {
    return server_.url(std::string(WebApiBasics::kAlbumImagePrefix) + md5sum + "_big.png");
}

// The nickname comes from the account registry's facts, so it is empty for a uid the registry does
// not know.
nlohmann::json DemoWorld::feedUser(const std::string& uid) const {
    auto facts = server_.accounts().facts(uid);
    return {{"user_id", uid}, {"user_name", facts ? facts->nickname : ""}, {"icon_url", photoUrl(uid)}};
}

nlohmann::json DemoWorld::commenter(const std::string& uid) const {
    auto facts = server_.accounts().facts(uid);
    return {{"icon_url", photoUrl(uid)}, {"private_info", {{"nickname", facts ? facts->nickname : ""}}}};
}

void DemoWorld::serveListeners() {
    // The route gets its own copy of the photos, so it does not depend on this object.
    auto photos = std::make_shared<std::map<std::string, std::string>>(photos_);
    server_.route("GET", std::string(kPhotoPrefix) + "*", [photos](const LoggedRequest& request) {
        std::string name = request.path.substr(std::string(kPhotoPrefix).size());
        // Example: "u7.png" is looked up as "u7", cut at the last dot; unknown names get a 404.
        auto found = photos->find(name.substr(0, name.rfind('.')));
        return found != photos->end() ? Answer::text(found->second, "image/png")
                                      : Answer::text("no such photo", "text/plain", 404);
    });

    auto people = world_.at("users");
    const auto& account = world_.at("account");
    people.push_back(account);
    for (const auto& person : people) {
        const std::string uid = text(person, "uid");
        nlohmann::json profile = {{"nickname", text(person, "nickname")},
                                  {"idesc", text(person, "idesc")},
                                  {"sex", text(person, "sex")},
                                  {"photourl", photoUrl(uid)},
                                  {"tag", {{"status", 1}, {"content", person.value("tags", nlohmann::json::array())}}}};
        // Only the demo account is added as a user with email, password and a token; the others
        // only get a profile. Every person also gets account facts and a task-service user.
        if (uid == text(account, "uid"))
            server_.account().addUser(text(account, "email"), text(account, "password"), uid,
                                      server_.accounts().issueToken(uid), profile);
        else
            server_.account().setProfile(uid, profile);
        server_.account().setUserFacts(uid, text(person, "nickname"), photoUrl(uid));
        server_.tasks().addUser({uid, "", text(person, "nickname"), photoUrl(uid)});
    }

    // Who follows whom among the listeners; welcome() adds each new account.
    std::lock_guard guard(mutex_);
    // The lock is held across publishFollowLists, which reads follows_; welcome holds it the same
    // way.
    for (const auto& pair : world_.value("follows", nlohmann::json::array())) {
        // Pairs that are not two strings are skipped; each pair reads as "first follows second".
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) continue;
        follows_.insert({pair[0].get<std::string>(), pair[1].get<std::string>()});
    }
    publishFollowLists();
}

// Recomputes every list from follows_ for every uid that appears in any pair, so each call
// republishes all of them. Both callers hold mutex_.
void DemoWorld::publishFollowLists() {
    std::set<std::string> everyone;
    for (const auto& [from, to] : follows_) everyone.insert({from, to});
    for (const auto& uid : everyone) {
        nlohmann::json followers = nlohmann::json::array(), following = nlohmann::json::array();
        for (const auto& [from, to] : follows_) {
            if (to == uid) {
                // The relation is seen from uid. With pairs (b, a) and (a, b), b is listed among
                // a's followers with 1; with (b, a) alone, b is listed with 0.
                auto item = SocialGraphService::item(from, nickname(from), relation(follows_.count({uid, from}) > 0, true));
                item["icon_url"] = photoUrl(from);
                followers.push_back(item);
            }
            if (from == uid) {
                // uid follows each of these by definition, so the code is 1 when they follow back
                // and 2 otherwise.
                auto item = SocialGraphService::item(to, nickname(to), relation(true, follows_.count({to, uid}) > 0));
                item["icon_url"] = photoUrl(to);
                following.push_back(item);
            }
        }
        server_.social().setFollowers(uid, followers);
        server_.social().setFollowing(uid, following);
        // Relationship codes are set for every ordered pair of known uids, including pairs with no
        // follow either way, which get 0.
        for (const auto& other : everyone)
            if (other != uid)
                server_.social().setRelationship(uid, other,
                                                 relation(follows_.count({uid, other}) > 0, follows_.count({other, uid}) > 0));
    }
    // The counts go out as text: following_cnt counts the pairs that start at uid, and
    // followed_by_cnt the pairs that end at it.
    for (const auto& uid : everyone)
        server_.account().mergeProfile(uid, {{"following_cnt", std::to_string(std::count_if(
                                                  follows_.begin(), follows_.end(), [&](const auto& f) { return f.first == uid; }))},
                                             {"followed_by_cnt", std::to_string(std::count_if(
                                                  follows_.begin(), follows_.end(), [&](const auto& f) { return f.second == uid; }))}});
}

std::string DemoWorld::nickname(const std::string& uid) const {
    auto facts = server_.accounts().facts(uid);
    return facts ? facts->nickname : "";
}

void DemoWorld::serveFeeds() {
    // Does nothing when the hall is gone.
    auto hall = hall_.lock();
    if (!hall) return;
    // Feeds are stamped 600, 510, 420 and so on minutes back, so later entries are newer.
    long long minutes = 600;
    for (const auto& entry : world_.value("feeds", nlohmann::json::array())) {
        auto feed = makeFeed(text(entry, "fid"), text(entry, "uid"), text(entry, "md5sum"), text(entry, "comment"), minutes);
        minutes -= 90;
        // Only a feed listed earlier can be the original of a repost. Its stored copy gets one
        // more total_repost, and that count reaches the hall because the feeds are added only
        // after this loop.
        if (auto original = feedsById_.find(text(entry, "repost_of")); original != feedsById_.end()) {
            const std::string from = (*original).second["user"].value("user_id", "");
            (*original).second["total_repost"] = (*original).second.value("total_repost", 0) + 1;
            feed["ffeed"] = {{"status", 1},
                             {"fid", (*original).first},
                             {"uid", from},
                             {"icon_url", photoUrl(from)},
                             {"user_info", {{"nickname", nickname(from)}}}};
        }
        feedsById_[text(entry, "fid")] = feed;
    }
    // Comment ids start at 601, and each comment is stamped cid % 50 + 5 minutes back, so cid 601
    // is 6 minutes back.
    long long cid = 600;
    std::map<std::string, nlohmann::json> firstComment;
    std::map<std::string, int> commentCount;
    auto comment = [&](const std::string& type, const std::string& objId, const nlohmann::json& entry) {
        nlohmann::json made = {{"cid", std::to_string(++cid)}, {"uid", text(entry, "uid")}, {"obj_id", objId},
                               {"score", 0}, {"time", timeAgo(cid % 50 + 5)}, {"contents", text(entry, "text")},
                               {"user", commenter(text(entry, "uid"))}};
        hall->addComment(type, objId, made);
        return made;
    };
    for (const auto& entry : world_.value("comments", nlohmann::json::array())) {
        auto made = comment("feed", text(entry, "fid"), entry);
        // The first comment on each feed is kept as that feed's preview.
        if (!firstComment.count(text(entry, "fid"))) firstComment[text(entry, "fid")] = made;
        ++commentCount[text(entry, "fid")];
    }
    // Song comments go to the hall with the md5sum as object id, and no feed counts them.
    for (const auto& entry : world_.value("song_comments", nlohmann::json::array()))
        if (entry.is_object()) comment("song", text(entry, "md5sum"), entry);
    // Feeds go to the square in the map's fid order, not in file order; a feed without comments
    // gets 0 through commentCount's default entry.
    for (auto& [fid, feed] : feedsById_) {
        feed["total_comment"] = commentCount[fid];
        if (auto first = firstComment.find(fid); first != firstComment.end())
            feed["comment"] = {{"ordinary_area", nlohmann::json::array({first->second})}};
        hall->addFeed(kSquareCategory, feed);
    }

    // Discovery around the songs: a banner each, the world's biographies and videos.
    nlohmann::json banners = nlohmann::json::array();
    // Adds one banner per catalogue song; each video of the world whose md5sum matches the song
    // goes to setOwnVideos with the song's art as its cover.
    for (const auto& song : server_.catalogue().all()) {
        banners.push_back({{"type_id", 1},
                           {"description", song.name},
                           {"pic_url", artUrl(song.md5sum)},
                           {"content", {{"md5sum", song.md5sum}, {"title", song.name}, {"artist", song.artist}}}});
        for (const auto& video : world_.value("videos", nlohmann::json::array()))
            if (text(video, "md5sum") == song.md5sum)
                server_.library().setOwnVideos(song.artist, song.name,
                                               nlohmann::json::array({{{"title", text(video, "title")},
                                                                       {"artist", song.artist},
                                                                       {"cover_src", artUrl(song.md5sum)},
                                                                       {"url", server_.webPages().pageUrl("video.html")}}}));
    }
    server_.discovery().setBanners(banners);
    const auto biographies = world_.value("biographies", nlohmann::json::object());
    // Biographies that are not strings are skipped.
    for (const auto& [artist, biography] : biographies.items())
        if (biography.is_string()) server_.discovery().setBiography(artist, biography.get<std::string>());
}

nlohmann::json DemoWorld::makeFeed(const std::string& fid, const std::string& uid, const std::string& md5sum,
                                   const std::string& comment, long long minutesAgo) const {
    // An md5sum that is not in the catalogue gives a feed with an empty song name and artist.
    auto song = server_.catalogue().find(md5sum).value_or(CatalogueSong{});
    auto feed = HallService::makeFeed(fid, uid, song.name);
    // post_time and time carry the same stamp.
    feed["post_time"] = feed["time"] = timeAgo(minutesAgo);
    feed["owner_comment"] = comment;
    feed["total_comment"] = 0;  // serveFeeds counts the world's comments
    feed["total_repost"] = 0;
    feed["music"] = {{"music_id", md5sum}, {"title", song.name}, {"artist", song.artist}, {"cover_url", artUrl(md5sum)}};
    feed["user"] = feedUser(uid);
    return feed;
}

// Returns empty when the song has no sample. Otherwise seconds is the byte count over 2 *
// kSampleRate, truncated; for example, 48000 bytes give 3 seconds.
std::string DemoWorld::recordOf(const std::string& md5sum, int* seconds) {
    auto sample = samples_.find(md5sum);
    if (sample == samples_.end()) return "";
    std::string records = testsupport::speexRecords(sample->second);
    if (seconds) *seconds = int(sample->second.size() / (2 * kSampleRate));
    return records;
}

// Without a sample, the task is added with 1 and only the question. With one, the record is stored
// first and the task is added with 2, its length, the record id and the record's ".spx" address.
std::string DemoWorld::addTask(const std::string& uid, const std::string& question, const std::string& sampleOf) {
    int seconds = 0;
    std::string records = sampleOf.empty() ? "" : recordOf(sampleOf, &seconds);
    if (records.empty()) return server_.tasks().addTask(uid, 1, question);
    const std::string rid = server_.tasks().addRecord(uid, records);
    return server_.tasks().addTask(uid, 2, question, seconds, rid,
                                   server_.url(std::string(TaskService::kRecordPrefix) + rid + ".spx"));
}

void DemoWorld::serveTasks() {
    for (const auto& task : world_.value("tasks", nlohmann::json::array())) {
        const std::string aid = addTask(text(task, "uid"), text(task, "text"), text(task, "sample"));
        std::vector<std::string> answerIDs;
        for (const auto& answer : task.value("answers", nlohmann::json::array()))
            if (answer.is_object()) answerIDs.push_back(server_.tasks().addAnswer(aid, text(answer, "uid"), text(answer, "text")));
        auto adopted = task.find("adopted");
        // adopted must be an unsigned index into this task's answers; any other value is ignored.
        if (adopted != task.end() && adopted->is_number_unsigned() && *adopted < answerIDs.size())
            server_.tasks().adopt(aid, answerIDs[adopted->get<std::size_t>()]);
        // openTask_ becomes the first task without an "adopted" key. answeredTask_ ends up as the
        // last task that has answers, paired with that task's first answer.
        if (openTask_.empty() && (adopted == task.end())) openTask_ = aid;
        if (!answerIDs.empty()) answeredTask_ = {aid, answerIDs.front()};
    }
    nlohmann::json examples = nlohmann::json::array();
    int id = 0;
    // Example ids count 1, 2 and so on over string entries only; each text is base64-encoded and
    // stamped 30, 60 and so on minutes back.
    for (const auto& example : world_.value("examples", nlohmann::json::array()))
        if (example.is_string())
            examples.push_back({{"id", std::to_string(++id)}, {"time", timeAgo(id * 30)},
                                {"content", platform::base64Encode(example.get<std::string>())}});
    server_.tasks().setSamples(examples);
}

void DemoWorld::welcome(const std::string& uid) {
    {
        std::lock_guard guard(mutex_);
        // An empty uid, or one already welcomed, returns at once. The insert happens under the
        // lock, so two calls for the same uid welcome it only once.
        if (uid.empty() || !welcomed_.insert(uid).second) return;
    }
    const auto& own = world_.at("own");
    auto hall = hall_.lock();

    // A share of their own, reposted by a listener.
    const auto& share = own.value("feed", nlohmann::json::object());
    std::string fid;
    {
        std::lock_guard guard(mutex_);
        // Feed ids come from nextFeed_ under the lock, so each welcome gets a distinct id.
        fid = std::to_string(nextFeed_++);
    }
    // Only the demo account's share joins the square, so new accounts do not crowd it.
    const int category = uid == text(world_.at("account"), "uid") ? kSquareCategory : kUnlistedCategory;
    auto ownFeed = makeFeed(fid, uid, text(share, "md5sum"), text(share, "comment"), 30);
    int replies = 0;
    for (const auto& reply : share.value("comments", nlohmann::json::array())) {
        if (!reply.is_object()) continue;
        // Reply ids are 900000 + fid * 10 + n, so fid 5 with its first reply gives 900051; the
        // replies are stamped 19, 18 and so on minutes back.
        nlohmann::json made = {{"cid", std::to_string(900000 + std::stoll(fid) * 10 + ++replies)}, {"uid", text(reply, "uid")}, {"obj_id", fid},
                               {"score", 0}, {"time", timeAgo(20 - replies)}, {"contents", text(reply, "text")},
                               {"user", commenter(text(reply, "uid"))}};
        // No preview in the card: the card stays short enough to show its comment button.
        if (hall) hall->addComment("feed", fid, made);
    }
    ownFeed["total_comment"] = replies;
    if (hall) hall->addFeed(category, ownFeed);

    // A task of their own, answered.
    const auto& task = own.value("task", nlohmann::json::object());
    // The account's own task gets one answer, and the fourth notice points at that answer's id.
    const std::string aid = addTask(uid, text(task, "text"), text(task, "sample"));
    const auto& answer = task.value("answer", nlohmann::json::object());
    const std::string answerer = text(answer, "uid");
    const std::string answerID = server_.tasks().addAnswer(aid, answerer, text(answer, "text"));

    // Songs they like, downloaded and heard.
    long long minutes = 120;
    // Favourites and downloads share one clock, stamped 180, 240 and so on minutes back, one step
    // per entry. Favourites not found in the catalogue and downloads that are not strings are
    // skipped.
    for (const auto& md5sum : own.value("favourites", nlohmann::json::array())) {
        auto song = server_.catalogue().find(md5sum.is_string() ? md5sum.get<std::string>() : "");
        if (song) server_.library().addFavorite(uid, song->md5sum, song->name, song->artist, timeAgo(minutes += 60));
    }
    for (const auto& md5sum : own.value("downloads", nlohmann::json::array()))
        if (md5sum.is_string()) server_.historySync().addEntry(uid, "download", md5sum.get<std::string>(), timeAgo(minutes += 60));

    // Followed by and following the listeners.
    std::vector<std::string> listeners;
    for (const auto& person : world_.at("users")) listeners.push_back(text(person, "uid"));
    {
        std::lock_guard guard(mutex_);
        // Example with listeners a, b and c: the account follows a and c (the even indexes), and a
        // and c follow it back, while b has no follow either way, so a and c show relation 1.
        for (std::size_t i = 0; i < listeners.size(); ++i) {
            if (i % 2 == 0) follows_.insert({uid, listeners[i]});
            if (i != 1) follows_.insert({listeners[i], uid});
        }
        publishFollowLists();
    }
    // collect_cnt counts every listed favourite, including ones not found in the catalogue.
    server_.account().mergeProfile(uid, {{"collect_cnt", std::to_string(own.value("favourites", nlohmann::json::array()).size())},
                                         {"feed", "1"},
                                         {"ask", "1"}});

    // Letters from listeners.
    long long letterMinutes = 50;
    // Letters get their ids from nextLetter_ under the lock and are stamped 40, 30, 20 and so on
    // minutes back.
    for (const auto& letter : own.value("letters", nlohmann::json::array())) {
        std::string mid;
        {
            std::lock_guard guard(mutex_);
            mid = std::to_string(nextLetter_++);
        }
        server_.account().addLetter({mid, text(letter, "from"), uid, text(letter, "text"), timeAgo(letterMinutes -= 10), true});
    }

    // A notice of each kind: a share of theirs, a task, a follow, an answer
    // to their task, a reply, a repost of their share, a feed.
    auto pick = [&](std::size_t i) { return listeners.empty() ? std::string() : listeners[i % listeners.size()]; };
    auto song = server_.catalogue().find(text(share, "md5sum")).value_or(CatalogueSong{});
    // Each notice's type is its position, 1 to 7. pick wraps around the listeners, so with two
    // listeners pick(3) is the second one, and with none it gives an empty uid. The third notice
    // carries no data, the fourth comes from the task's answerer, and the last points at the
    // smallest fid among the world's feeds, or at the account's own share when there are none.
    const std::vector<std::pair<std::string, nlohmann::json>> notices = {
        {pick(1), {{"feed", {{"fid", fid}, {"type", "1"}, {"content", {{"md5sum", song.md5sum}, {"title", song.name}}}}}}},
        {pick(3), {{"ask", {{"aid", openTask_}}}}},
        {pick(0), nlohmann::json::object()},
        {answerer, {{"aid", aid}, {"answer_id", answerID}}},
        {pick(0), {{"reply", {{"aid", answeredTask_.first}, {"answer_id", answeredTask_.second}}}}},
        {pick(3), {{"repost_feed", {{"fid", fid}, {"ffid", fid}, {"md5sum", song.md5sum}}}}},
        {pick(1), {{"feed", {{"fid", feedsById_.empty() ? fid : feedsById_.begin()->first}}}}},
    };
    nlohmann::json ids = nlohmann::json::array();
    int type = 0;
    // Notice ids come from nextNotice_ under the lock, and notice n is stamped 7n minutes back.
    for (const auto& [from, data] : notices) {
        long long id;
        {
            std::lock_guard guard(mutex_);
            id = nextNotice_++;
        }
        ++type;
        server_.account().setNoticeEntity(
            id, {{"id", id},
                 {"time", timeAgo(type * 7)},
                 {"entity", {{"type", type},
                             {"master", {{"uid", from}, {"nickname", nickname(from)}, {"photourl", photoUrl(from)}}},
                             {"data", data}}}});
        ids.push_back(id);
    }
    // The seven ids go to the account as its notice list.
    server_.account().setNoticeIds(uid, ids);
}

}  // namespace standin
