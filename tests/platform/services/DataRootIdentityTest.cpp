#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <optional>
#include <string>

#include "platform/foundation/Files.h"
#include "platform/services/DataRootIdentity.h"
#include "support/PlatformTest.h"
#include "support/StoredFileStandIns.h"

using platform::DataRootIdentity;

namespace {

class DataRootIdentityTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        root = dataRoot / "root";
        file = DataRootIdentity::filePath(root);
    }
    std::filesystem::path root;
    std::filesystem::path file;

    // Puts bytes where the identity is kept, as a user or another program might.
    void place(const std::string& bytes) {
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(platform::writeFileAtomically(file, bytes));
    }
};

}  // namespace

TEST_F(DataRootIdentityTest, AnIdentityIsMadeOnceAndMovesWithItsRoot) {
    const auto made = DataRootIdentity::of(root);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->made);
    EXPECT_EQ(made->id.size(), 36u);
    const auto folder = std::filesystem::status(file.parent_path()).permissions();
    EXPECT_EQ(folder & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none)
        << "the folder the credential file shares stays owner-only";
    const auto again = DataRootIdentity::of(root);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->made);
    EXPECT_EQ(again->id, made->id);

    std::filesystem::rename(root, dataRoot / "moved");
    const auto moved = DataRootIdentity::of(dataRoot / "moved");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->id, made->id);
    EXPECT_FALSE(moved->made);
    EXPECT_EQ(DataRootIdentity::of(dataRoot / "moved" / ".." / "moved")->id, made->id) << "another path to it";

    const auto other = DataRootIdentity::of(dataRoot / "other");
    ASSERT_TRUE(other);
    EXPECT_NE(other->id, made->id);
}

// The largest legitimate file: what the program writes, and that with the
// whitespace a hand edit leaves around it up to the bound, or kept elsewhere
// behind a link. Each is read as it is, nothing set aside.
TEST_F(DataRootIdentityTest, AnIdentityFileAsWrittenOrEditedByHandIsRead) {
    const std::string id = "0F8E3C1A-9B2D-4E5F-8A7B-6C5D4E3F2A1B";
    const std::string padded = "\n  " + id + std::string(DataRootIdentity::kMaxFileBytes - id.size() - 3, ' ');
    ASSERT_EQ(padded.size(), DataRootIdentity::kMaxFileBytes);
    struct Case {
        const char* what;
        std::string bytes;
        std::string id;
    };
    const Case cases[] = {
        {"as written", id + "\n", id},
        {"lower case", "0f8e3c1a-9b2d-4e5f-8a7b-6c5d4e3f2a1b", "0f8e3c1a-9b2d-4e5f-8a7b-6c5d4e3f2a1b"},
        {"whitespace up to the bound", padded, id},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        place(c.bytes);
        const auto read = DataRootIdentity::of(root);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->id, c.id);
        EXPECT_FALSE(read->made);
        EXPECT_TRUE(testsupport::setAsideBeside(file).empty());
    }

    place(id + "\n");
    ASSERT_FALSE(testsupport::linkToOutside(file).empty());
    EXPECT_EQ(DataRootIdentity::of(root)->id, id) << "a link the user made to a regular file is followed";
    EXPECT_TRUE(std::filesystem::is_symlink(file));
}

// Anything else where the identity is kept is no identity of this program's:
// it never stops the caller, goes aside by its name (never what a link leads
// to) and a new identity takes its place.
TEST_F(DataRootIdentityTest, AFileThatIsNoIdentityIsSetAsideUnreadAndANewOneMade) {
    const std::string id = "0F8E3C1A-9B2D-4E5F-8A7B-6C5D4E3F2A1B";
    const std::string texts[] = {
        id + std::string(DataRootIdentity::kMaxFileBytes - id.size() + 1, ' '),  // one byte past the bound
        "",
        "not an identity",
        id.substr(1),
        id + "0",
        "0F8E3C1A-9B2D-4E5F-8A7B+6C5D4E3F2A1B",
    };
    auto expectMadeAnew = [&](const std::string& what) {
        SCOPED_TRACE(what);
        std::optional<DataRootIdentity::Identity> read;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(testsupport::returnsWithoutWaitingOn(file, [&] { read = DataRootIdentity::of(root); }));
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->made);
        EXPECT_NE(read->id, id);
        EXPECT_EQ(DataRootIdentity::of(root)->id, read->id) << "the new one is kept";
        const auto aside = testsupport::setAsideBeside(file);
        EXPECT_EQ(aside.size(), 1u);
        EXPECT_NE(log.find("data root identity"), std::string::npos) << log;
        for (const auto& name : aside) std::filesystem::remove(name);
    };
    for (const auto& text : texts) {
        place(text);
        expectMadeAnew("text of " + std::to_string(text.size()) + " bytes");
    }
    for (auto kind : testsupport::storedFileStandIns()) {
        std::filesystem::remove(file);
        ASSERT_TRUE(testsupport::placeStandIn(file, kind));
        expectMadeAnew(testsupport::describe(kind));
    }
    EXPECT_TRUE(testsupport::nothingOutsideTouched()) << "only the name inside the data root is set aside";
}

// A link that leads nowhere where the identity is kept: the link goes aside
// and the new identity is made in its place, nothing made where it pointed.
TEST_F(DataRootIdentityTest, ALinkThatLeadsNowhereIsSetAsideAndNothingIsMadeWhereItPointed) {
    const auto nowhere = dataRoot / "elsewhere" / "root-id";
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::create_symlink(nowhere, file);
    const auto read = DataRootIdentity::of(root);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->made);
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_EQ(DataRootIdentity::of(root)->id, read->id);
    EXPECT_EQ(testsupport::setAsideBeside(file).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dataRoot / "elsewhere"));
}

// Two programs started at once on a fresh root both make an identity: they
// end with the same one, the first written, and no leftover beside it.
TEST_F(DataRootIdentityTest, TwoProgramsStartingAtOnceOnAFreshRootAgreeOnOneIdentity) {
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        const auto fresh = dataRoot / ("fresh-" + std::to_string(round));
        std::optional<DataRootIdentity::Identity> first, second;
        std::atomic<int> ready{0};
        auto start = [&](std::optional<DataRootIdentity::Identity>& into) {
            ++ready;
            while (ready.load() < 2) {
            }
            into = DataRootIdentity::of(fresh);
        };
        std::thread one(start, std::ref(first));
        std::thread two(start, std::ref(second));
        one.join();
        two.join();
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->id, second->id);
        EXPECT_EQ(DataRootIdentity::read(fresh), first->id);
        int names = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(DataRootIdentity::filePath(fresh).parent_path()))
            ++names;
        EXPECT_EQ(names, 1) << "only the identity file is left";
    }
}
