/*
 * Serves the task (ask) and answer endpoints and the recording upload from in-memory state guarded
 * by one mutex. The constructor registers each route on the server. Every POST handler takes
 * mutex_, checks the caller with signedIn, then reads or edits asks_, answers_ and records_. Test
 * code seeds the same state through addUser, addTask, addAnswer, addRecord and adopt, and reads it
 * back through task, taskIDs, answers and records. The *Locked helpers and known, listed and
 * signedIn assume mutex_ is already held, so handlers call them rather than the public adders,
 * which would lock again and deadlock on the non-recursive mutex.
 */
#include "standin/TaskService.h"

#include <algorithm>

#include "standin/AccountRegistry.h"
#include "standin/ServiceClock.h"
#include "standin/StandinServer.h"

namespace standin {

namespace {

// Longest task or answer text accepted, counted in UTF-16 code units by utf16Units rather than in
// bytes or code points.
constexpr std::size_t kMaxTextUnits = 139;
// Largest frame length countFrames accepts; a prefix above it rejects the whole stream.
constexpr std::uint32_t kMaxFrameBytes = 2000;

std::string valueOr(const std::optional<std::string>& value) { return value.value_or(""); }

Answer notLogin() { return Answer::refusal("not login"); }

// Counts one unit per UTF-8 lead byte and skips continuation bytes (10xxxxxx). Lead bytes 0xF0 to
// 0xF7 start four-byte sequences, which need a surrogate pair and so count 2. Example: "a€😀" is 1
// + 1 + 2 = 4 units.
std::size_t utf16Units(const std::string& text) {
    std::size_t units = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) units += (c >> 3) == 0x1E ? 2 : 1;
    return units;
}

bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; });
}

// Counts the records of a length-prefixed stream; nullopt when it is not one.
std::optional<std::size_t> countFrames(const std::string& bytes) {
    // An empty string leaves the loop at once and yields 0 frames, not nullopt; upload refuses
    // that case separately.
    std::size_t at = 0, frames = 0;
    while (at < bytes.size()) {
        // Fewer than four bytes left cannot hold a length prefix, so trailing bytes make the
        // stream invalid.
        if (bytes.size() - at < 4) return std::nullopt;
        std::uint32_t length = 0;
        // Builds the length from the highest byte down, so the prefix is little-endian. Example:
        // 05 00 00 00 gives 5.
        for (int i = 3; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
        at += 4;
        // A zero length, an oversized length or a frame running past the end rejects the stream;
        // the subtraction is done only after the earlier check ensured at <= size.
        if (length == 0 || length > kMaxFrameBytes || bytes.size() - at < length) return std::nullopt;
        at += length;
        ++frames;
    }
    return frames;
}

std::optional<long long> integer(const std::optional<std::string>& text) {
    // Accepts only 1 to 12 decimal digits: no sign, so negatives are refused, and 12 digits keep
    // stoll far below overflow.
    if (!text || text->empty() || text->size() > 12) return std::nullopt;
    if (!std::all_of(text->begin(), text->end(), [](unsigned char c) { return std::isdigit(c); })) return std::nullopt;
    return std::stoll(*text);
}

// The entries after the one whose id is maxID, pageSize at most.
std::vector<nlohmann::json> pageAfter(const std::vector<nlohmann::json>& entries, const std::string& idKey,
                                      const std::string& maxID, std::size_t pageSize,
                                      const std::function<bool(const nlohmann::json&)>& keep) {
    // Example: ids [105, 104, 103] with maxID "104" start at index 2 and give [103].
    std::size_t start = 0;
    // "0" pages from the newest entry. An absent max_id arrives as "" and, like any id not
    // present, sets start past the end, giving an empty page.
    if (maxID != "0") {
        auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const nlohmann::json& e) { return e.value(idKey, "") == maxID; });
        start = found == entries.end() ? entries.size() : std::size_t(found - entries.begin()) + 1;
    }
    std::vector<nlohmann::json> page;
    // pageSize limits kept entries, so filtered-out entries do not shorten the page.
    for (std::size_t i = start; i < entries.size() && page.size() < pageSize; ++i)
        if (keep(entries[i])) page.push_back(entries[i]);
    return page;
}

}  // namespace

TaskService::TaskService(StandinServer& server) : server_(server), registry_(server.accounts()) {
    server.route("POST", kGetPath, [this](const LoggedRequest& r) { return list(r); });
    server.route("POST", kGetOnePath, [this](const LoggedRequest& r) { return getOne(r); });
    server.route("POST", kClosePath, [this](const LoggedRequest& r) { return close(r); });
    server.route("POST", kAddAskPath, [this](const LoggedRequest& r) { return addAsk(r); });
    server.route("POST", kUpdateStatusPath, [this](const LoggedRequest& r) { return updateStatus(r); });
    // Returns whatever setSamples stored, as a bare array, with no sign-in check.
    server.route("GET", kAskNewsPath, [this](const LoggedRequest&) {
        std::lock_guard lock(mutex_);
        return Answer::json(samples_);
    });
    server.route("POST", kGetAnswerPath, [this](const LoggedRequest& r) { return getAnswers(r); });
    server.route("POST", kAddAnswerPath, [this](const LoggedRequest& r) { return addAnswerRoute(r); });
    server.route("POST", kUploadPath, [this](const LoggedRequest& r) { return upload(r); });
    // The trailing "*" routes every path under the record prefix to record, which strips the
    // prefix itself.
    server.route("GET", std::string(kRecordPrefix) + "*", [this](const LoggedRequest& r) { return record(r); });
}

void TaskService::addUser(const User& user) {
    // An empty token is not admitted to the registry; the user is still stored for nickname and
    // icon lookups.
    if (!user.token.empty()) registry_.admit(user.uid, user.token);
    std::lock_guard lock(mutex_);
    users_[user.uid] = user;
}

// Users added through addUser take precedence over the registry's facts. A registry account
// without a token yields an empty token.
std::optional<TaskService::User> TaskService::known(const std::string& uid) const {
    auto found = users_.find(uid);
    if (found != users_.end()) return found->second;
    auto facts = registry_.facts(uid);
    if (!facts) return std::nullopt;
    return User{uid, registry_.tokenOf(uid).value_or(""), facts->nickname, facts->iconUrl};
}

std::string TaskService::addTask(const std::string& uid, int type, const std::string& text, int duration,
                                 const std::string& recordID, const std::string& playUrl) {
    std::lock_guard lock(mutex_);
    // Seeded tasks get a time of a fixed base plus the shared counter. Since nextID_ only grows, a
    // later seeded task is dated later and also lists first.
    return addTaskLocked(uid, type, text, duration, recordID, playUrl, 1700000000 + nextID_ + 1);
}

std::string TaskService::addTaskLocked(const std::string& uid, int type, const std::string& text, int duration,
                                       const std::string& recordID, const std::string& playUrl,
                                       long long postedAt) {
    // nextID_ is shared by tasks, answers and records, so no two of them get the same id.
    const std::string aid = std::to_string(nextID_++);
    nlohmann::json ask = {{"aid", aid},           {"uid", uid},          {"type", type},
                          {"text", text},         {"time", std::to_string(postedAt)},
                          {"record_id", recordID}, {"play_url", playUrl}, {"duration", duration},
                          {"comments_count", 0},  {"status", 1},         {"adopt_id", "0"}};
    // Inserting at the front keeps asks_ newest first, which pageAfter and taskIDs rely on. Status
    // 1 with adopt_id "0" marks an open task.
    asks_.insert(asks_.begin(), std::move(ask));
    return aid;
}

std::string TaskService::addAnswer(const std::string& aid, const std::string& uid, const std::string& text,
                                   const std::string& pid) {
    std::lock_guard lock(mutex_);
    return addAnswerLocked(aid, uid, text, pid);
}

std::string TaskService::addAnswerLocked(const std::string& aid, const std::string& uid, const std::string& text,
                                         const std::string& pid) {
    const std::string id = std::to_string(nextID_++);
    // Returns null for an unknown user, so userinfo or puserinfo is JSON null rather than an empty
    // object.
    auto info = [this](const std::string& who) -> nlohmann::json {
        auto user = known(who);
        if (!user) return nullptr;
        return {{"nickname", user->nickname}, {"photourl", user->iconUrl}};
    };
    // operator[] creates the answer list even when no task has this aid; the seeding path does not
    // check that the task exists.
    auto& list = answers_[aid];
    std::string puid = "0";
    nlohmann::json target = nullptr;
    // When pid names no answer in this task, the reply keeps its pid but gets puid "0" and a null
    // puserinfo.
    if (pid != "0") {
        auto found = std::find_if(list.begin(), list.end(), [&](const nlohmann::json& a) { return a["id"] == pid; });
        if (found != list.end()) {
            puid = (*found)["uid"].get<std::string>();
            target = info(puid);
        }
    }
    nlohmann::json answer = {{"id", id},   {"uid", uid},   {"userinfo", info(uid)}, {"pid", pid},
                             {"puid", puid}, {"puserinfo", target}, {"text", text},
                             {"time", std::to_string(1700000000 + nextID_)}};
    list.insert(list.begin(), std::move(answer));
    // Counts the answer on its task. When no task has this aid, nothing is counted.
    for (auto& ask : asks_)
        if (ask["aid"] == aid) ask["comments_count"] = ask["comments_count"].get<int>() + 1;
    return id;
}

std::string TaskService::addRecord(const std::string& uid, std::string bytes) {
    std::lock_guard lock(mutex_);
    Record stored{"r" + std::to_string(nextID_++), uid, std::move(bytes), 0};
    // Seeded bytes that are not a valid stream are still stored, with 0 frames, unlike upload,
    // which refuses them.
    stored.frames = countFrames(stored.bytes).value_or(0);
    records_[stored.rid] = stored;
    return stored.rid;
}

// Does not check that answerID names an answer; status 2 marks the task solved.
void TaskService::adopt(const std::string& aid, const std::string& answerID) {
    std::lock_guard lock(mutex_);
    for (auto& ask : asks_) {
        if (ask["aid"] != aid) continue;
        ask["adopt_id"] = answerID;
        ask["status"] = 2;
    }
}

void TaskService::setPageSize(std::size_t size) {
    std::lock_guard lock(mutex_);
    // Clamps 0 to 1 so that a page can always hold an entry.
    pageSize_ = std::max<std::size_t>(1, size);
}

void TaskService::setSamples(const nlohmann::json& samples) {
    std::lock_guard lock(mutex_);
    samples_ = samples;
}

nlohmann::json TaskService::listed(const nlohmann::json& ask) const {
    // Unknown askers still get a user object, with empty nickname and icon_url.
    nlohmann::json user = {{"uid", ask["uid"]}, {"nickname", ""}, {"icon_url", ""}};
    if (auto found = known(ask["uid"].get<std::string>())) {
        user["nickname"] = found->nickname;
        user["icon_url"] = found->iconUrl;
    }
    return {{"ask", ask}, {"user", user}};
}

nlohmann::json TaskService::task(const std::string& aid) const {
    std::lock_guard lock(mutex_);
    for (const auto& ask : asks_)
        if (ask["aid"] == aid) return listed(ask);
    return nullptr;
}

std::vector<std::string> TaskService::taskIDs() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> ids;
    for (const auto& ask : asks_) ids.push_back(ask["aid"].get<std::string>());
    return ids;
}

std::vector<nlohmann::json> TaskService::answers(const std::string& aid) const {
    std::lock_guard lock(mutex_);
    auto found = answers_.find(aid);
    return found == answers_.end() ? std::vector<nlohmann::json>{} : found->second;
}

std::vector<TaskService::Record> TaskService::records() const {
    std::lock_guard lock(mutex_);
    std::vector<Record> all;
    for (const auto& [rid, record] : records_) all.push_back(record);
    return all;
}

std::optional<TaskService::User> TaskService::signedIn(const LoggedRequest& request) const {
    // The token is read from the query but the uid from the form body; both must be present and
    // accepted by the registry.
    auto token = request.queryValue("token");
    auto uid = request.formValue("uid");
    if (!token || !uid) return std::nullopt;
    if (!registry_.accepts(*uid, *token)) return std::nullopt;
    // Falls back to a bare user for registry accounts with no stored facts, and always carries the
    // request's token.
    auto user = known(*uid).value_or(User{*uid, *token, "", ""});
    user.token = *token;
    return user;
}

Answer TaskService::list(const LoggedRequest& request) {
    std::lock_guard lock(mutex_);
    if (!signedIn(request)) return notLogin();
    const std::string type = valueOr(request.queryValue("type"));
    const std::string owner = valueOr(request.queryValue("obj_uid"));
    if (type != "all" && type != "personal") return Answer::refusal("bad type");
    // "personal" filters by obj_uid, which may name any user, not only the signed-in one.
    auto keep = [&](const nlohmann::json& ask) { return type == "all" || ask["uid"] == owner; };
    auto page = pageAfter(asks_, "aid", valueOr(request.queryValue("max_id")), pageSize_, keep);
    nlohmann::json data = nlohmann::json::array();
    for (const auto& ask : page) data.push_back(listed(ask));
    return Answer::json({{"status", 1}, {"data", data}});
}

Answer TaskService::getOne(const LoggedRequest& request) const {
    std::lock_guard lock(mutex_);
    if (!signedIn(request)) return notLogin();
    const std::string aid = valueOr(request.queryValue("aid"));
    auto found = std::find_if(asks_.begin(), asks_.end(), [&](const nlohmann::json& a) { return a["aid"] == aid; });
    if (found == asks_.end()) return Answer::refusal("no such task");
    return Answer::json({{"status", 1}, {"data", nlohmann::json::array({listed(*found)})}});
}

Answer TaskService::close(const LoggedRequest& request) {
    std::lock_guard lock(mutex_);
    auto user = signedIn(request);
    if (!user) return notLogin();
    const std::string aid = valueOr(request.queryValue("aid"));
    auto found = std::find_if(asks_.begin(), asks_.end(), [&](const nlohmann::json& a) { return a["aid"] == aid; });
    // Gives the same refusal to someone else's task as to a missing one.
    if (found == asks_.end() || (*found)["uid"] != user->uid) return Answer::refusal("no such task");
    asks_.erase(found);
    // Removing the answers with the task keeps answers_ from holding lists for aids that no longer
    // exist; the recordings stay in records_.
    answers_.erase(aid);
    return Answer::success();
}

Answer TaskService::addAsk(const LoggedRequest& request) {
    std::lock_guard lock(mutex_);
    auto user = signedIn(request);
    if (!user) return notLogin();
    auto type = integer(request.queryValue("type"));
    auto duration = integer(request.queryValue("duration"));
    const std::string recordID = valueOr(request.queryValue("recordid"));
    const std::string text = valueOr(request.formValue("text"));
    // Type must be 1 to 3 and duration a plain unsigned integer; both come from the query.
    if (!type || *type < 1 || *type > 3 || !duration) return Answer::refusal("bad request");
    // Example: 140 emoji count 280 units and are refused, while 139 ASCII letters pass.
    if (text.empty() || isBlank(text) || utf16Units(text) > kMaxTextUnits) return Answer::refusal("bad text");
    std::string playUrl;
    if (*type == 1) {
        // Text tasks (type 1) must carry recordid "0" and duration 0.
        if (recordID != "0" || *duration != 0) return Answer::refusal("text tasks have no recording");
    } else {
        // Recorded tasks need a record uploaded by this same user. Record ids carry the "r"
        // prefix, e.g. "r105".
        auto found = records_.find(recordID);
        if (found == records_.end() || found->second.uid != user->uid) return Answer::refusal("no such record");
        // The play URL points at this service's own record route, with the ".spx" suffix that
        // record strips again.
        playUrl = server_.url(std::string(kRecordPrefix) + recordID + ".spx");
    }
    const std::string aid = addTaskLocked(user->uid, int(*type), text, int(*duration), recordID, playUrl,
                                           serviceSecondsNow());
    return Answer::json({{"status", 1}, {"data", {{"aid", aid}}}});
}

Answer TaskService::updateStatus(const LoggedRequest& request) {
    std::lock_guard lock(mutex_);
    auto user = signedIn(request);
    if (!user) return notLogin();
    const std::string aid = valueOr(request.queryValue("aid"));
    const std::string adopt = valueOr(request.queryValue("adopt_id"));
    auto ask = std::find_if(asks_.begin(), asks_.end(), [&](const nlohmann::json& a) { return a["aid"] == aid; });
    if (ask == asks_.end() || (*ask)["uid"] != user->uid) return Answer::refusal("not your task");
    // operator[] may create an empty list for this aid; none_of then refuses the adoption.
    const auto& list = answers_[aid];
    if (std::none_of(list.begin(), list.end(), [&](const nlohmann::json& a) { return a["id"] == adopt; }))
        return Answer::refusal("no such answer");
    (*ask)["adopt_id"] = adopt;
    (*ask)["status"] = 2;
    return Answer::success();
}

Answer TaskService::getAnswers(const LoggedRequest& request) {
    std::lock_guard lock(mutex_);
    if (!signedIn(request)) return notLogin();
    const std::string aid = valueOr(request.queryValue("aid"));
    if (std::none_of(asks_.begin(), asks_.end(), [&](const nlohmann::json& a) { return a["aid"] == aid; }))
        return Answer::refusal("no such task");
    auto page = pageAfter(answers_[aid], "id", valueOr(request.queryValue("max_id")), pageSize_,
                          [](const nlohmann::json&) { return true; });
    return Answer::json({{"status", 1}, {"data", page}});
}

Answer TaskService::addAnswerRoute(const LoggedRequest& request) {
    std::lock_guard lock(mutex_);
    auto user = signedIn(request);
    if (!user) return notLogin();
    const std::string aid = valueOr(request.queryValue("aid"));
    const std::string pid = valueOr(request.queryValue("pid"));
    const std::string puid = valueOr(request.queryValue("puid"));
    const std::string text = valueOr(request.formValue("text"));
    if (std::none_of(asks_.begin(), asks_.end(), [&](const nlohmann::json& a) { return a["aid"] == aid; }))
        return Answer::refusal("no such task");
    // Runs after the task check, so an unknown aid is reported before bad text.
    if (text.empty() || isBlank(text) || utf16Units(text) > kMaxTextUnits) return Answer::refusal("bad text");
    // A reply must name an answer of this task together with that answer's author as puid. A
    // top-level answer must send puid "0".
    if (pid != "0") {
        const auto& list = answers_[aid];
        auto target = std::find_if(list.begin(), list.end(), [&](const nlohmann::json& a) { return a["id"] == pid; });
        if (target == list.end() || (*target)["uid"] != puid) return Answer::refusal("no such answer");
    } else if (puid != "0") {
        return Answer::refusal("bad reply");
    }
    addAnswerLocked(aid, user->uid, text, pid);
    return Answer::success();
}

Answer TaskService::upload(const LoggedRequest& request) {
    std::lock_guard lock(mutex_);
    auto user = signedIn(request);
    if (!user) return notLogin();
    const LoggedPart* part = request.part("record_data");
    // The part must arrive as a file, that is, carry a file name.
    if (!part || part->fileName.empty()) return Answer::refusal("no record");
    auto frames = countFrames(part->data);
    // Uploads of zero frames or malformed streams are refused before any id is taken from nextID_.
    if (!frames || *frames == 0) return Answer::refusal("not a speex stream");
    Record stored{"r" + std::to_string(nextID_++), user->uid, part->data, *frames};
    records_[stored.rid] = stored;
    return Answer::json({{"status", 1}, {"data", {{"rid", stored.rid}}}});
}

// Needs no sign-in, so play URLs work as plain links.
Answer TaskService::record(const LoggedRequest& request) const {
    std::lock_guard lock(mutex_);
    std::string name = request.path.substr(std::string(kRecordPrefix).size());
    // Strips ".spx" only when something precedes it. A bare ".spx" name stays unchanged and
    // misses.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".spx") == 0) name.resize(name.size() - 4);
    auto found = records_.find(name);
    if (found == records_.end()) return Answer::text("no such record", "text/plain", 404);
    return Answer::text(found->second.bytes, "application/octet-stream");
}

}  // namespace standin
