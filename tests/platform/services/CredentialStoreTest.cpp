#include <sys/stat.h>

#include <filesystem>

#include "platform/foundation/Directories.h"
#include "platform/foundation/Files.h"
#include "platform/services/CredentialStore.h"
#include "platform/services/FileSecretBackend.h"
#include "support/PlatformTest.h"
#include "support/StoredFileStandIns.h"

using platform::CredentialStore;

namespace {

class CredentialStoreTest : public testsupport::PlatformTest {
protected:
    static unsigned modeOf(const std::filesystem::path& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return info.st_mode & 0777;
    }
    CredentialStore& store = CredentialStore::shared();
};

}  // namespace

TEST_F(CredentialStoreTest, KeepsSecretsPerServiceAndAccountInAnOwnerOnlyFileUnderTheDataRoot) {
    EXPECT_EQ(store.secret("svc", "1"), std::nullopt);
    ASSERT_TRUE(store.setSecret("svc", "1", "alpha"));
    ASSERT_TRUE(store.setSecret("svc", "2", "beta"));
    ASSERT_TRUE(store.setSecret("other", "1", "gamma"));
    EXPECT_EQ(store.secret("svc", "1"), "alpha");
    EXPECT_EQ(store.secret("svc", "2"), "beta");
    EXPECT_EQ(store.secret("other", "1"), "gamma");
    ASSERT_TRUE(store.setSecret("svc", "1", "alpha2"));
    EXPECT_EQ(store.secret("svc", "1"), "alpha2");

    auto path = CredentialStore::filePath();
    EXPECT_EQ(path.string().rfind(dataRoot.string(), 0), 0u) << path;
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(path.parent_path()), 0700u);
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
}

TEST_F(CredentialStoreTest, RemovesOneSecretOrAllOfAService) {
    store.setSecret("svc", "1", "a");
    store.setSecret("svc", "2", "b");
    store.setSecret("other", "1", "c");
    EXPECT_TRUE(store.removeSecret("svc", "1"));
    EXPECT_EQ(store.secret("svc", "1"), std::nullopt);
    EXPECT_EQ(store.secret("svc", "2"), "b");
    EXPECT_TRUE(store.removeSecret("svc", "missing"));
    EXPECT_TRUE(store.removeAll("svc"));
    EXPECT_EQ(store.secret("svc", "2"), std::nullopt);
    EXPECT_EQ(store.secret("other", "1"), "c");
}

TEST_F(CredentialStoreTest, ADamagedOrLoosenedFileNeverFailsTheCallerAndIsTightened) {
    auto path = CredentialStore::filePath();
    std::filesystem::create_directories(path.parent_path());
    for (const char* bytes : {"not json", "[1,2]", "{\"svc\": 5}", ""}) {
        ASSERT_TRUE(platform::writeFileAtomically(path, bytes));
        EXPECT_EQ(store.secret("svc", "1"), std::nullopt) << bytes;
    }
    ASSERT_TRUE(platform::writeFileAtomically(path, R"({"svc":{"1":"kept","2":7}})"));
    std::filesystem::permissions(path, std::filesystem::perms::all);
    EXPECT_EQ(store.secret("svc", "1"), "kept");
    EXPECT_EQ(store.secret("svc", "2"), std::nullopt) << "a value that is no text is no secret";
    EXPECT_EQ(modeOf(path), 0600u);
    ASSERT_TRUE(store.setSecret("svc", "3", "new"));
    EXPECT_EQ(store.secret("svc", "1"), "kept") << "a write keeps what was there";
}

// A token a repair could still recover from a damaged file is never written
// over: the first write sets the file aside, and reads leave it alone.
TEST_F(CredentialStoreTest, ADamagedFileIsSetAsideByTheNextWriteNeverOverwritten) {
    auto path = CredentialStore::filePath();
    std::filesystem::create_directories(path.parent_path());
    const std::string damaged = R"({"svc":{"1":"tok-1)";
    ASSERT_TRUE(platform::writeFileAtomically(path, damaged));
    EXPECT_EQ(store.secret("svc", "1"), std::nullopt);
    EXPECT_EQ(platform::readFile(path), damaged) << "a read changes nothing";

    testing::internal::CaptureStderr();
    ASSERT_TRUE(store.setSecret("svc", "1", ""));
    const std::string log = testing::internal::GetCapturedStderr();
    const std::filesystem::path aside = path.string() + ".damaged";
    EXPECT_EQ(platform::readFile(aside), damaged) << "kept aside";
    EXPECT_EQ(modeOf(aside), 0600u) << "still readable by its owner only";
    EXPECT_NE(log.find("credentials.json.damaged"), std::string::npos) << log;
    EXPECT_EQ(log.find("tok-1"), std::string::npos) << "no secret is logged";
    EXPECT_EQ(store.secret("svc", "1"), "") << "the new file serves";
}

TEST_F(CredentialStoreTest, EachDataRootIsItsOwnStore) {
    store.setSecret("svc", "1", "first root");
    auto other = dataRoot / "elsewhere";
    std::filesystem::create_directories(other);
    platform::Directories::standard().setRoot(other);
    EXPECT_EQ(store.secret("svc", "1"), std::nullopt);
    platform::Directories::standard().setRoot(dataRoot);
    EXPECT_EQ(store.secret("svc", "1"), "first root");
}

// The file cannot be written (here its folder is a file, which holds even for
// root): the caller hears false and the log names the file and the cause,
// never the secret.
TEST_F(CredentialStoreTest, AFileThatCannotBeWrittenIsLoggedWithoutTheSecret) {
    auto path = CredentialStore::filePath();
    std::filesystem::create_directories(path.parent_path().parent_path());
    ASSERT_TRUE(platform::writeFileAtomically(path.parent_path(), "not a folder"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.setSecret("svc", "1", "secret-17"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(path.string()), std::string::npos) << log;
    EXPECT_NE(log.find("Not a directory"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret-17"), std::string::npos) << log;
}

namespace {

// A credential file of 500 MB (sparse) was read whole at start, and a FIFO
// in its place stopped the program before its first step. Neither is read:
// each goes aside at once, said, and the store starts empty.
TEST_F(CredentialStoreTest, AFileNotAsThisStoreWritesItIsSetAsideUnread) {
    const auto path = CredentialStore::filePath();
    for (auto kind : testsupport::storedFileStandIns()) {
        SCOPED_TRACE(testsupport::describe(kind));
        ASSERT_TRUE(testsupport::placeStandIn(path, kind));
        testing::internal::CaptureStderr();
        std::optional<std::string> found = "not asked";
        EXPECT_TRUE(testsupport::returnsWithoutWaitingOn(path, [&] { found = store.secret("svc", "1"); }));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(found, std::nullopt);
        EXPECT_TRUE(testsupport::standInGone(path, kind)) << "the file is where it was";
        const auto aside = testsupport::setAsideBeside(path);
        EXPECT_EQ(aside.size(), 1u);
        EXPECT_NE(log.find("credential file"), std::string::npos) << log;
        ASSERT_TRUE(store.setSecret("svc", "1", "tok"));
        EXPECT_EQ(store.secret("svc", "1"), "tok");
        for (const auto& file : aside) std::filesystem::remove(file);
    }
    EXPECT_TRUE(testsupport::nothingOutsideTouched()) << "only the name inside the data root is set aside";
}

// A credential file the user links in from elsewhere keeps him signed in:
// read through the link, written back through it, the link kept.
TEST_F(CredentialStoreTest, ACredentialFileThatIsALinkToARegularFileIsReadAndWrittenThrough) {
    ASSERT_TRUE(store.setSecret("svc", "1", "tok"));
    const auto path = CredentialStore::filePath();
    const auto target = testsupport::linkToOutside(path);
    ASSERT_FALSE(target.empty());
    EXPECT_EQ(store.secret("svc", "1"), "tok") << "the user was signed out";
    EXPECT_TRUE(testsupport::setAsideBeside(path).empty());
    ASSERT_TRUE(store.setSecret("svc", "1", "tok-2"));
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(store.secret("svc", "1"), "tok-2");
    EXPECT_NE(platform::readFile(target)->find("tok-2"), std::string::npos) << "written beside the link";
}

// What the file is read with holds because no write passes it: a secret
// longer than any token is not stored, and what was stored stays.
TEST_F(CredentialStoreTest, ASecretPastItsBoundIsNotStoredAndTheFileStaysWithinItsOwn) {
    ASSERT_TRUE(store.setSecret("svc", "1", "tok"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.setSecret("svc", "1", std::string(platform::FileSecretBackend::kMaxSecretBytes + 1, 's')));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("sss"), std::string::npos) << "no secret is logged";
    EXPECT_EQ(store.secret("svc", "1"), "tok");
    // Secrets each within their bound, together past the file's.
    const std::string secret(platform::FileSecretBackend::kMaxSecretBytes, 's');
    bool refused = false;
    for (std::size_t i = 0; !refused && i * secret.size() <= 2 * platform::FileSecretBackend::kMaxFileBytes; ++i)
        refused = !store.setSecret("svc", "k" + std::to_string(i), secret);
    EXPECT_TRUE(refused);
    EXPECT_LE(std::filesystem::file_size(CredentialStore::filePath()), platform::FileSecretBackend::kMaxFileBytes);
    EXPECT_EQ(store.secret("svc", "1"), "tok");
}

}  // namespace
