#include <sys/stat.h>

#include <cerrno>

#include "platform/foundation/Files.h"
#include "support/PlatformTest.h"
#include "support/StoredFileStandIns.h"

using namespace platform;
namespace fs = std::filesystem;

class FilesTest : public testsupport::PlatformTest {};

TEST_F(FilesTest, ReadFileGivesNothingForMissingFilesAndDirectories) {
    EXPECT_FALSE(readFile(dataRoot / "missing").has_value());
    EXPECT_FALSE(readFile(dataRoot).has_value());
}

TEST_F(FilesTest, ABoundedReadTakesAFileUpToItsLimitAndSaysWhenOneIsLarger) {
    const auto path = dataRoot / "stored.bin";
    ASSERT_TRUE(writeFileAtomically(path, std::string(100, 'x')));
    for (std::size_t limit : {std::size_t(100), std::size_t(1000)}) {
        const auto read = readFileUpTo(path, limit);
        EXPECT_FALSE(read.tooLarge) << limit;
        EXPECT_EQ(read.bytes, std::string(100, 'x')) << limit;
    }
    const auto over = readFileUpTo(path, 99);
    EXPECT_TRUE(over.tooLarge);
    EXPECT_FALSE(over.bytes.has_value());
    // A missing file is not a large one.
    EXPECT_FALSE(readFileUpTo(dataRoot / "missing", 99).tooLarge);
    // Nor is an endless device read at all.
    EXPECT_FALSE(readFileUpTo("/dev/zero", 1 << 20).bytes.has_value());
}

// A file the program stored is read back as outside input: never waiting
// on a FIFO, only a regular file within its bound, whether the name is the
// file or a link the user made to it. What it was is said, so the caller
// can set it aside.
TEST_F(FilesTest, AStoredFileIsReadOnlyWhenItIsARegularFileWithinItsBound) {
    const auto path = dataRoot / "stored.json";
    ASSERT_TRUE(writeFileAtomically(path, "{}"));
    EXPECT_EQ(readStoredFile(path, 2).bytes, "{}");
    EXPECT_TRUE(readStoredFile(dataRoot / "missing", 2).missing);

    const auto link = dataRoot / "link.json";
    fs::create_symlink(path, link);
    EXPECT_EQ(readStoredFile(link, 2).bytes, "{}") << "a link to a regular file is followed";
    EXPECT_EQ(readFileUpTo(link, 2).bytes, "{}") << "a file the user names may be a link";

    for (auto kind : testsupport::storedFileStandIns()) {
        SCOPED_TRACE(testsupport::describe(kind));
        ASSERT_TRUE(testsupport::placeStandIn(path, kind));
        BoundedRead read, named;
        EXPECT_TRUE(testsupport::returnsWithoutWaitingOn(path, [&] { read = readStoredFile(path, 1 << 20); }));
        EXPECT_TRUE(testsupport::returnsWithoutWaitingOn(path, [&] { named = readFileUpTo(path, 1 << 20); }));
        for (const auto& r : {read, named}) {
            EXPECT_FALSE(r.bytes);
            EXPECT_FALSE(r.missing);
            EXPECT_EQ(r.tooLarge, kind == testsupport::StoredFileStandIn::Sparse500MB);
            EXPECT_EQ(r.notRegular, kind != testsupport::StoredFileStandIn::Sparse500MB);
        }
    }
    EXPECT_TRUE(testsupport::nothingOutsideTouched());
    EXPECT_FALSE(readStoredFile(dataRoot, 1 << 20).bytes) << "a folder is no stored file";
}

TEST_F(FilesTest, AtomicWriteMakesParentsReplacesContentAndLeavesNoTemporaryFile) {
    auto path = dataRoot / "a" / "b" / "state.bin";
    std::string bytes("one\0two", 7);
    ASSERT_TRUE(writeFileAtomically(path, bytes));
    EXPECT_EQ(readFile(path), bytes);
    ASSERT_TRUE(writeFileAtomically(path, "new"));
    EXPECT_EQ(readFile(path), "new");
    int count = 0;
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
        (void)entry;
        ++count;
    }
    EXPECT_EQ(count, 1);
}

TEST_F(FilesTest, NewFilesArePrivateAndReplacedFilesKeepTheirMode) {
    auto fresh = dataRoot / "fresh";
    ASSERT_TRUE(writeFileAtomically(fresh, "x"));
    EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    auto shared = dataRoot / "shared";
    ASSERT_TRUE(writeFileAtomically(shared, "x"));
    fs::permissions(shared, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(writeFileAtomically(shared, "y"));
    EXPECT_EQ(fs::status(shared).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A secret's file ends owner-only even where an older copy was readable by others.
    ASSERT_TRUE(writePrivateFileAtomically(shared, "secret"));
    EXPECT_EQ(readFile(shared), "secret");
    EXPECT_EQ(fs::status(shared).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// A stored file the user keeps elsewhere through a link (a dotfile manager's
// way) stays his: a write goes to the link's target, whole or not at all,
// and the link stays a link. A link that leads nowhere or to no regular
// file is replaced by the program's own file inside the data root; nothing
// is made where it points.
TEST_F(FilesTest, AWriteThroughALinkToARegularFileReplacesTheTargetAndKeepsTheLink) {
    for (bool ownerOnly : {false, true}) {
        SCOPED_TRACE(ownerOnly ? "private" : "plain");
        const auto name = dataRoot / (ownerOnly ? "secret.json" : "prefs.json");
        ASSERT_TRUE(writeFileAtomically(name, "old"));
        const auto target = testsupport::linkToOutside(name);
        ASSERT_FALSE(target.empty());
        ASSERT_TRUE(ownerOnly ? writePrivateFileAtomically(name, "new") : writeFileAtomically(name, "new"));
        EXPECT_TRUE(fs::is_symlink(name)) << "the link was replaced by a file";
        EXPECT_EQ(readFile(target), "new");
        EXPECT_EQ(readStoredFile(name, 16).bytes, "new");
    }
    const auto dangling = dataRoot / "dangling.json";
    const auto nowhere = testsupport::outsideFolder() / "never-made.json";
    fs::create_symlink(nowhere, dangling);
    ASSERT_TRUE(writeFileAtomically(dangling, "kept here"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere))) << "a file was made outside the data root";
    EXPECT_FALSE(fs::is_symlink(dangling));
    EXPECT_EQ(readFile(dangling), "kept here");
    for (const auto& entry : fs::directory_iterator(testsupport::outsideFolder()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << "a temporary file stayed";
}

TEST_F(FilesTest, AtomicWriteFailsCleanlyWhereNoFileCanBe) {
    auto blocker = dataRoot / "blocker";
    ASSERT_TRUE(writeFileAtomically(blocker, "file, not a directory"));
    errno = 0;
    EXPECT_FALSE(writeFileAtomically(blocker / "child", "x"));
    EXPECT_EQ(errno, ENOTDIR) << "the caller can say why";
    EXPECT_FALSE(writeFileAtomically(dataRoot / "", "x"));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(readFile(blocker), "file, not a directory");
}
