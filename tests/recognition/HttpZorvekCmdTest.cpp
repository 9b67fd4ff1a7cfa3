/*
 * Tests two helpers. HttpZorvekCmd keeps one entry per key, and the first value set for a key
 * wins. HttpZorvekArray is a locked list whose removals and out-of-range reads quietly do nothing.
 */
#include <gtest/gtest.h>

#include "recognition/HttpZorvekArray.h"
#include "recognition/HttpZorvekCmd.h"

namespace {

TEST(HttpZorvekCmdTest, FieldsAreKeptFromTheirFirstSetting) {
    HttpZorvekCmd cmd(HttpZorvekCmd::kResume);
    EXPECT_EQ(cmd.getCmdType(), "resume");
    EXPECT_EQ(*cmd.getTextForKey("cmd"), "resume");
    // The second request_id is dropped and "1" stays, so the list ends with four entries: cmd,
    // request_id, sample and isHeader, in that order.
    cmd.addParam(std::string("1"), "request_id");
    cmd.addParam(std::string("2"), "request_id");
    cmd.addParam(HttpZorvekBytes{"ab"}, "sample");
    cmd.addParam(1LL, "isHeader");
    EXPECT_EQ(*cmd.getTextForKey("request_id"), "1");
    EXPECT_EQ(std::get<HttpZorvekBytes>(*cmd.getDataForKey("sample")).data, "ab");
    EXPECT_EQ(cmd.getTextForKey("sample"), nullptr) << "bytes are not text";
    EXPECT_EQ(cmd.getDataForKey("sid"), nullptr);
    ASSERT_EQ(cmd.getParam().size(), 4u);
    EXPECT_EQ(cmd.getParam()[3].first, "isHeader");
}

TEST(HttpZorvekArrayTest, LockedListOperations) {
    // The argument 4 does not cap the list: all five added objects go in, and 4 is still present
    // afterwards.
    HttpZorvekArray<int> list(4);
    for (int i : {1, 2, 3, 2, 4}) list.addObject(i);
    // removeObject drops every equal element, so both 2s go and {1, 3, 4} is left.
    list.removeObject(2);
    EXPECT_EQ(list.snapshot(), (std::vector<int>{1, 3, 4}));
    list.removeLastObject();
    list.removeObjectAtIndex(0);
    // An index past the end is ignored. removeLast leaves {1, 3}, index 0 leaves {3}, and index 7
    // changes nothing.
    list.removeObjectAtIndex(7);
    EXPECT_EQ(list.count(), 1u);
    EXPECT_EQ(list.objectAtIndex(0), 3);
    EXPECT_EQ(list.objectAtIndex(1), std::nullopt);
    list.removeAllObjects();
    EXPECT_EQ(list.count(), 0u);
}

}  // namespace
