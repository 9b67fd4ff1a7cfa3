/*
 * Tests DBHallFeedSortTypeItem, the hall's category list: parseItems on raw answer text, and
 * loadItemsInBackground against the test server, covering the language it asks in and how failing
 * answers come back. fetch() starts the load, waits for the callback to fill result, and returns
 * what the callback passed. If the wait runs out, EXPECT_TRUE records the failure and fetch()
 * returns an empty list with no error.
 */
#include "storage/DBHallFeedSortTypeItem.h"

#include "HallTestSupport.h"

namespace {

using halltest::HallTest;
using Items = std::vector<std::shared_ptr<DBHallFeedSortTypeItem>>;

class HallCategoriesTest : public HallTest {
protected:
    // Runs the fetch to its end.
    std::pair<Items, std::optional<platform::Error>> fetch() {
        std::optional<std::pair<Items, std::optional<platform::Error>>> result;
        DBHallFeedSortTypeItem::loadItemsInBackground(
            [&](Items items, std::optional<platform::Error> error) { result.emplace(std::move(items), error); });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
        return result.value_or(std::make_pair(Items{}, std::nullopt));
    }
};

TEST_F(HallCategoriesTest, ParsesOnlyABareArrayOfObjects) {
    // Only objects inside a top-level array become items. The bare 7 is skipped, "agr_num" given
    // as the string "5" still yields typeID 5, and a missing agr_name yields an empty name.
    auto items = DBHallFeedSortTypeItem::parseItems(R"([{"agr_num":3,"agr_name":"Pop"},7,{"agr_num":"5"}])");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->typeID, 3);
    EXPECT_EQ(items[0]->typeName, "Pop");
    EXPECT_EQ(items[1]->typeID, 5);
    EXPECT_EQ(items[1]->typeName, "");
    // An object, unparsable text, an empty string and an empty array each yield no items.
    for (const char* other : {R"({"status":0,"msg":"x"})", "garbage", "", "[]"})
        EXPECT_TRUE(DBHallFeedSortTypeItem::parseItems(other).empty()) << other;
}

TEST_F(HallCategoriesTest, AsksInTheUsersLanguage) {
    hall->setCategories("zh", {{2, "流行"}, {1, "摇滚"}});
    hall->setCategories("en", {{1, "Rock"}});
    struct Case {
        const char* language;
        const char* lang;
        std::size_t count;
    };
    // zh-Hans asks with lang "zh" and gets the two zh categories; zh-Hant and en both ask with
    // "en" and get one. No request carries a token parameter.
    for (const auto& c : {Case{"zh-Hans", "zh", 2}, Case{"zh-Hant", "en", 1}, Case{"en", "en", 1}}) {
        setLanguage(c.language);
        auto [items, error] = fetch();
        EXPECT_FALSE(error);
        EXPECT_EQ(items.size(), c.count) << c.language;
        auto requests = server->requestsTo(standin::HallService::kCategoriesPath);
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().queryValue("lang"), c.lang) << c.language;
        EXPECT_FALSE(requests.back().queryValue("token"));
    }
}

TEST_F(HallCategoriesTest, EmptyAnswerObjectAnswerAndDeadServer) {
    // An empty body yields no items and an error with the asserted domain and code 2001.
    server->setAnswer(standin::HallService::kCategoriesPath, standin::Answer::text(""));
    auto [empty, emptyError] = fetch();
    EXPECT_TRUE(empty.empty());
    ASSERT_TRUE(emptyError);
    EXPECT_EQ(emptyError->domain, "Zorvek Error");
    EXPECT_EQ(emptyError->code, 2001);

    // A JSON object instead of an array yields no items and also no error.
    server->setJsonAnswer(standin::HallService::kCategoriesPath, {{"status", 0}, {"msg", "x"}});
    auto [object, objectError] = fetch();
    EXPECT_TRUE(object.empty());
    EXPECT_FALSE(objectError);

    server->clearAnswer(standin::HallService::kCategoriesPath);
    // With the forced answer cleared, the request is dropped instead, and the load ends with an
    // error.
    server->fail(standin::HallService::kCategoriesPath, standin::Failure::Drop, 1);
    auto [dead, deadError] = fetch();
    EXPECT_TRUE(dead.empty());
    EXPECT_TRUE(deadError);
}

}  // namespace
