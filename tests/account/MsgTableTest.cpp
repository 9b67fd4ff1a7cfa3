/*
 * Exercises DBMsgTable. It turns a service answer into letter items with parseMsgJSON and stores
 * them through a database queue with addMsgItem. It then reads them back as conversations,
 * conversation groups and unread flags, and computes the timeline that the next poll asks after.
 * Each test takes its database from the StorageTest fixture's social(), except one, which builds
 * the earlier table layout on a queue opened before any SocialDatabase is made over it. The tests
 * check which letters survive parsing, how read marks are set, how duplicates are handled, in what
 * order letters come back, and how the service's clock bounds the timeline.
 */
#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include <SQLiteCpp/Database.h>

#include "account/DBMsgTable.h"
#include "common/DictionaryAccessors.h"
#include "storage/DatabaseQueue.h"
#include "storage/SocialDatabase.h"
#include "storage/StorageTest.h"

namespace {

// Adds nothing to StorageTest; social() and the database helpers come from there.
class MsgTableTest : public storagetest::StorageTest {};

// What the service's clock said at its last answer, for the timeline's bound.
constexpr double kServiceClock = 1'800'000'000;

TEST_F(MsgTableTest, LettersFirstFetchReadMarksAndConversations) {
    auto db = social();
    // Two well-formed conversations hold four letters: three in c1, one of them sent by me, and
    // one in c2. bad1 has no user_info and its letter has no uid or time, and bad2 has no message,
    // so a count of four shows that both are dropped whole.
    const auto answer = nlohmann::json::parse(R"({"status":1,"contents":[{
        "c1":{"icon_url":"http://i/1","user_info":{"nickname":"Ann"},"message":{"contents":[
            {"mid":"1","uid":"ann","obj_uid":"me","contents":"hi","time":"1400000100","status":true},
            {"mid":"2","uid":"ann","obj_uid":"me","contents":"old","time":"1400000090","status":false},
            {"mid":"3","uid":"me","obj_uid":"ann","contents":"yo","time":"1400000110","status":true}]}},
        "c2":{"icon_url":"x","user_info":{"nickname":"Bob"},"message":{"contents":[
            {"mid":"4","uid":"bob","obj_uid":"me","contents":"hey","time":"1400000120","status":false}]}},
        "bad1":{"icon_url":"x","message":{"contents":[{"mid":"9"}]}},
        "bad2":{"user_info":{"nickname":"C"}}}]})");
    // With no letter stored, the timeline is "0".
    EXPECT_EQ(DBMsgTable::getTimeLine(*db->queue(), kServiceClock), "0");
    auto letters = DBMsgTable::parseMsgJSON(answer, true, db->userID());
    ASSERT_EQ(letters.size(), 4u);
    std::map<std::string, std::shared_ptr<DBMsgItem>> byId;
    // Parse order is not asserted, so letters are looked up by id.
    for (auto& l : letters) byId[*l->msgID] = l;
    EXPECT_FALSE(byId["1"]->read);   // status true on a first fetch: unread
    EXPECT_TRUE(byId["2"]->read);    // status false on a first fetch: read
    EXPECT_TRUE(byId["3"]->sendByMe);
    EXPECT_EQ(*byId["3"]->objUserID, "ann");
    // Letter 4 has status false on a first fetch, so it counts as read; this is why only ann's
    // conversation has anything unread later on.
    EXPECT_TRUE(byId["4"]->read);
    // Later fetches: every letter from the other user is unread, own letters read.
    for (auto& l : DBMsgTable::parseMsgJSON(answer, false, db->userID())) {
        // Letters 1, 2 and 4 come from another user and are unread; letter 3 is mine and read.
        EXPECT_EQ(l->read, l->sendByMe) << *l->msgID;
    }

    EXPECT_TRUE(DBMsgTable::addMsgItem(letters, *db->queue()));
    // A copy of letter 1 with new contents; the conversation check below still finds "hi", so the
    // stored row was not replaced.
    auto changed = std::make_shared<DBMsgItem>(*byId["1"]);
    changed->content = "changed";
    DBMsgTable::addMsgItem({changed}, *db->queue());  // already stored: keeps its first contents
    // The newest stored time is letter 4's 1400000120, below kServiceClock, so it becomes the
    // timeline.
    EXPECT_EQ(DBMsgTable::getTimeLine(*db->queue(), kServiceClock), "1400000120");
    auto groups = DBMsgTable::getAllMsgGroup(*db->queue());
    ASSERT_EQ(groups.size(), 2u);
    // There is one group per conversation, each carrying its newest letter, newest first: bob's
    // letter 4 at 1400000120 comes before ann's letter 3 at 1400000110.
    EXPECT_EQ(*groups[0]->msgID, "4");
    EXPECT_EQ(*groups[1]->msgID, "3");
    auto conversation = DBMsgTable::getConversation("ann", *db->queue());
    ASSERT_EQ(conversation.size(), 3u);
    // Oldest first: letter 2 at 1400000090, then 1 at 1400000100, then 3 at 1400000110.
    EXPECT_EQ(*conversation[0]->msgID, "2");
    EXPECT_EQ(*conversation[1]->content, "hi");
    // Letter 1 was stored unread, so ann's conversation has news.
    EXPECT_TRUE(DBMsgTable::hasNewMsg("ann", *db->queue()));
    DBMsgTable::markAllAsRead("ann", *db->queue());
    EXPECT_FALSE(DBMsgTable::hasNewMsg("ann", *db->queue()));
    // With ann's letters marked read and bob's letter 4 stored as read, no conversation has news
    // left.
    EXPECT_FALSE(DBMsgTable::hasNewMsg(*db->queue()));
    // groups[1] is ann's group, so removing by its other user leaves only bob's.
    DBMsgTable::removeMsgsByObjUserID({groups[1]}, *db->queue());
    EXPECT_EQ(DBMsgTable::getAllMsgGroup(*db->queue()).size(), 1u);

    // An empty contents array, a non-object element, an object in place of the array and a bare
    // array as the whole answer each give no letters.
    for (const char* bad : {R"({"contents":[]})", R"({"contents":[1]})", R"({"contents":{}})", "[]"})
        EXPECT_TRUE(DBMsgTable::parseMsgJSON(nlohmann::json::parse(bad), true, db->userID()).empty()) << bad;
}

// Builds a letter with only its id, other user, contents and time set; every other field keeps
// DBMsgItem's defaults.
std::shared_ptr<DBMsgItem> letterOf(const std::string& id, const std::string& other, const std::string& content,
                                    const std::string& time) {
    auto m = std::make_shared<DBMsgItem>();
    m->msgID = id;
    m->objUserID = other;
    m->content = content;
    m->postTime = time;
    return m;
}

std::vector<std::string> contentsOf(const std::vector<std::shared_ptr<DBMsgItem>>& letters) {
    std::vector<std::string> out;
    // "?" stands for a letter with no contents, so a missing text shows up in the failure message.
    for (const auto& m : letters) out.push_back(m->content.value_or("?"));
    return out;
}

// The service numbers letters within a conversation: two conversations may
// hold the same letter id, and each keeps its own letters. The same id in
// the same conversation is the same letter, stored once.
TEST_F(MsgTableTest, LettersOfTwoConversationsWithTheSameIdsAreEachKept) {
    auto db = social();
    // addMsgItem answers with the number of letters stored: all four, since ids 1 and 2 repeat
    // only across conversations.
    EXPECT_EQ(DBMsgTable::addMsgItem({letterOf("1", "ann", "ann one", "1400000100"),
                                      letterOf("2", "ann", "ann two", "1400000200"),
                                      letterOf("1", "bob", "bob one", "1400000150"),
                                      letterOf("2", "bob", "bob two", "1400000250")},
                                     *db->queue()),
              4);
    // This letter has the same id and conversation as ann's first letter, so nothing is stored and
    // the conversation below keeps "ann one".
    EXPECT_EQ(DBMsgTable::addMsgItem({letterOf("1", "ann", "again", "1400000100")}, *db->queue()), 0);
    EXPECT_EQ(contentsOf(DBMsgTable::getConversation("ann", *db->queue())),
              (std::vector<std::string>{"ann one", "ann two"}));
    EXPECT_EQ(contentsOf(DBMsgTable::getConversation("bob", *db->queue())),
              (std::vector<std::string>{"bob one", "bob two"}));
    EXPECT_EQ(DBMsgTable::getAllMsgGroup(*db->queue()).size(), 2u);
}

// A file of the earlier version keyed its letters by id alone: at the first
// start every stored letter is kept, unread marks and all, and from then on
// a letter of another conversation with a stored id is kept too.
TEST_F(MsgTableTest, AnEarlierFileKeepsEveryLetterAndTakesTheSameIdInAnotherConversation) {
    // The queue is opened directly so that the earlier layout, keyed by msgid alone, exists before
    // any SocialDatabase touches the file.
    auto queue = SocialDatabase::openQueueForUser("me");
    ASSERT_TRUE(queue->inDatabase([](SQLite::Database& db) {
        db.exec("CREATE TABLE msg (msgid TEXT PRIMARY KEY, objuid TEXT, sendbyme INTEGER, username TEXT, "
                "usericonurl TEXT, posttime TEXT, content TEXT, \"read\" INTEGER)");
        db.exec("INSERT INTO msg VALUES ('1', 'ann', 0, 'Ann', 'http://i/1', '1400000100', 'ann one', 0)");
        db.exec("INSERT INTO msg VALUES ('2', 'ann', 1, 'Ann', 'http://i/1', '1400000200', 'mine', 1)");
        // This row has no other user: it stays in the file but belongs to no conversation, so
        // neither conversation lists it.
        db.exec("INSERT INTO msg VALUES ('3', NULL, 0, NULL, NULL, '1400000300', 'nobody', 1)");
    }));
    // Opening twice checks the conversion at the first start, and that a second start over a file
    // already converted loses nothing.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        auto db = std::make_shared<SocialDatabase>(queue, "me");
        auto ann = DBMsgTable::getConversation("ann", *db->queue());
        EXPECT_EQ(contentsOf(ann), (std::vector<std::string>{"ann one", "mine"}));
        ASSERT_EQ(ann.size(), 2u);
        // The earlier row's read value of 0 stays unread.
        EXPECT_FALSE(ann[0]->read);
        EXPECT_TRUE(ann[1]->sendByMe);
        EXPECT_EQ(ann[1]->userIconUrl, "http://i/1");
        int rows = 0;
        db->queue()->inDatabase([&](SQLite::Database& d) { rows = d.execAndGet("SELECT count(*) FROM msg").getInt(); });
        // Start 0 sees the three earlier rows; start 1 sees them plus bob's letter added during
        // start 0.
        EXPECT_EQ(rows, 3 + start) << "every earlier row is kept";
        if (start == 0)
            EXPECT_EQ(DBMsgTable::addMsgItem({letterOf("1", "bob", "bob one", "1400000150")}, *db->queue()), 1);
        // At the second start this finds the letter stored during the first, so it outlived the
        // reopening.
        EXPECT_EQ(contentsOf(DBMsgTable::getConversation("bob", *db->queue())), std::vector<std::string>{"bob one"});
    }
}

// Damaged letters are never stored: each would be a conversation row with
// nobody, take the key of later letters, or move the timeline the next poll
// asks after. Letters already stored stay as they were.
TEST_F(MsgTableTest, OnlyLettersWithAnIdTheOtherUserAndATimeAreStored) {
    auto db = social();
    const auto kept = nlohmann::json::parse(
        R"({"mid":"1","uid":"ann","obj_uid":"me","contents":"kept","time":"1400000100","status":true})");
    // good's time is a JSON number rather than text, and it is still accepted.
    const auto good = nlohmann::json::parse(
        R"({"mid":"2","uid":"ann","obj_uid":"me","contents":"new","time":1400000200,"status":true})");
    // Wraps the given letters into one conversation, c1, with ann's icon and nickname.
    auto answerOf = [](const nlohmann::json& letters) {
        return nlohmann::json{{"status", 1},
                              {"contents", {{{"c1", {{"icon_url", "http://i/1"},
                                                     {"user_info", {{"nickname", "Ann"}}},
                                                     {"message", {{"contents", letters}}}}}}}}};
    };
    const auto first = DBMsgTable::parseMsgJSON(answerOf(nlohmann::json::array({kept})), true, db->userID());
    ASSERT_TRUE(DBMsgTable::addMsgItem(first, *db->queue()));
    // The cases cover non-object elements; an id that is missing, null, empty or an object; stored
    // id 1 again without a time; a uid that is missing or empty; a letter from "me" with no
    // obj_uid; an overlong uid; and a time that is null, has trailing junk, is not a number, is
    // too large or is an array.
    const char* const damaged[] = {
        "1", "null", "\"x\"", "[]", "{}",
        R"({"uid":"ann","contents":"no id","time":"1400000300"})",
        R"({"mid":null,"uid":"ann","contents":"null id","time":"1400000300"})",
        R"({"mid":"","uid":"ann","contents":"empty id","time":"1400000300"})",
        R"({"mid":{"a":1},"uid":"ann","contents":"object id","time":"1400000300"})",
        R"({"mid":"1","uid":"ann","contents":"same id, no time"})",
        R"({"mid":"7","contents":"nobody","time":"1400000300"})",
        R"({"mid":"7","uid":"","contents":"nobody","time":"1400000300"})",
        R"({"mid":"7","uid":"me","contents":"to nobody","time":"1400000300"})",
        R"({"mid":"7","uid":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef+","contents":"x",
            "time":"1400000300"})",
        R"({"mid":"7","uid":"ann","contents":"no time","time":null})",
        R"({"mid":"7","uid":"ann","contents":"bad time","time":"12abc"})",
        R"({"mid":"7","uid":"ann","contents":"bad time","time":"zzz"})",
        R"({"mid":"7","uid":"ann","contents":"bad time","time":1e30})",
        R"({"mid":"7","uid":"ann","contents":"bad time","time":[1400000300]})",
    };
    for (const char* element : damaged) {
        SCOPED_TRACE(element);
        const auto damage = nlohmann::json::parse(element);
        auto letters =
            DBMsgTable::parseMsgJSON(answerOf(nlohmann::json::array({damage, good, damage})), false, db->userID());
        ASSERT_EQ(letters.size(), 1u);
        EXPECT_EQ(*letters[0]->msgID, "2");
    }
    auto longLetter = good;
    // At 300 KiB, this letter is far longer than kLongestRecordText, so its contents are cut to
    // exactly that length instead of the letter being dropped.
    longLetter["contents"] = std::string(300 * 1024, 'w');
    auto cut = DBMsgTable::parseMsgJSON(answerOf(nlohmann::json::array({longLetter})), false, db->userID());
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0]->content->size(), kLongestRecordText) << "a text no person could have typed is cut";

    // Non-object elements beside good are skipped, while good is stored.
    auto all = DBMsgTable::parseMsgJSON(answerOf(nlohmann::json::array({1, good, "x", nlohmann::json::object()})),
                                        false, db->userID());
    DBMsgTable::addMsgItem(all, *db->queue());
    // good's numeric time of 1400000200 is stored as the same decimal text and moves the timeline.
    EXPECT_EQ(DBMsgTable::getTimeLine(*db->queue(), kServiceClock), "1400000200");
    auto conversation = DBMsgTable::getConversation("ann", *db->queue());
    ASSERT_EQ(conversation.size(), 2u);
    // The damaged "same id, no time" letter never reached the table, so letter 1 keeps "kept".
    EXPECT_EQ(*conversation[0]->content, "kept");
    EXPECT_EQ(*conversation[1]->content, "new");
    EXPECT_EQ(DBMsgTable::getAllMsgGroup(*db->queue()).size(), 1u);
}

// A letter's time is its own claim: whatever it says, a well-formed letter is
// kept. The next poll asks after the newest stored time, so only a time the
// service's clock has reached may be that: a letter dated ahead would hide
// every letter written until then, and "9" sorts after every real time as text.
TEST_F(MsgTableTest, EveryLetterIsKeptAndTheTimelineIsTheNewestTimeTheServicesClockHasReached) {
    auto db = social();
    // Gives whole seconds as decimal text; for example, kServiceClock - 100 gives "1799999900".
    auto at = [](double seconds) { return std::to_string(static_cast<long long>(seconds)); };
    // Besides a past time and one 100 s before the clock, the times are 1 h and 2 days ahead of
    // the clock, the short text "9", two very large whole numbers (one as text, one as a JSON
    // integer) and a fractional text.
    const nlohmann::json times = {"1400000200",  at(kServiceClock - 100),  at(kServiceClock + 3600),
                                  at(kServiceClock + 2 * 24 * 3600),  "9",  "9007199254740992",
                                  9007199254740993LL, "99999999999.5"};
    nlohmann::json letters = nlohmann::json::array();
    for (std::size_t i = 0; i < times.size(); ++i)
        letters.push_back({{"mid", std::to_string(i)}, {"uid", "ann"}, {"contents", "x"}, {"time", times[i]}});
    const auto answer = nlohmann::json{
        {"status", 1},
        {"contents", {{{"c1", {{"user_info", {{"nickname", "Ann"}}}, {"message", {{"contents", letters}}}}}}}}};
    // All eight letters come from ann with an id and a time that parses, so all of them are
    // stored.
    ASSERT_TRUE(DBMsgTable::addMsgItem(DBMsgTable::parseMsgJSON(answer, false, db->userID()), *db->queue()));
    EXPECT_EQ(DBMsgTable::getConversation("ann", *db->queue()).size(), times.size()) << "every letter is kept";

    struct Case {
        double serviceClock;
        std::string timeline;
    };
    // At the clock, the newest time reached is clock - 100. At clock - 101 that letter is excluded
    // and the timeline falls back to 1400000200. At clock + 3600 the 1 h letter is included. At
    // 1400000199 every time but 9 is ahead, so the timeline is "9", though it sorts last as text.
    // At 8 nothing is reached, giving "0".
    for (const Case& c : {Case{kServiceClock, at(kServiceClock - 100)}, Case{kServiceClock - 101, "1400000200"},
                          Case{kServiceClock + 3600, at(kServiceClock + 3600)}, Case{1400000199, "9"},
                          Case{8, "0"}}) {
        EXPECT_EQ(DBMsgTable::getTimeLine(*db->queue(), c.serviceClock), c.timeline) << at(c.serviceClock);
    }
}

}  // namespace
