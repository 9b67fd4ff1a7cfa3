#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <libsecret/secret.h>

#include "platform/foundation/Directories.h"
#include "platform/foundation/Settings.h"
#include "platform/services/CredentialStore.h"
#include "platform/services/FileSecretBackend.h"
#include "platform/services/SecretServiceBackend.h"
#include "platform/services/KeyringWalk.h"
#include "support/PrivateSessionBus.h"
#include "support/ScopedEnv.h"
#include "support/PlatformTest.h"

using platform::CredentialStore;
using testsupport::PrivateSessionBus;
using testsupport::ScopedEnv;
using servicestest::DesktopKeyring;
using servicestest::storeSharedItem;
using servicestest::Walk;

namespace {

// A keyring that can come and go, keeping its items meanwhile.
class FakeKeyring : public platform::SecretBackend {
public:
    bool present = true;
    bool refuses = false;  // present but takes nothing (a locked keyring)
    std::map<std::pair<std::string, std::string>, std::string> items;

    bool available() override { return present; }
    bool store(const std::string& service, const std::string& account, const std::string& secret) override {
        if (refuses) return false;
        items[{service, account}] = secret;
        return true;
    }
    std::optional<std::string> lookup(const std::string& service, const std::string& account) override {
        auto item = items.find({service, account});
        if (item == items.end()) return std::nullopt;
        return item->second;
    }
    bool remove(const std::string& service, const std::string& account) override {
        items.erase({service, account});
        return true;
    }
    bool removeAll(const std::string& service) override {
        std::erase_if(items, [&](const auto& item) { return item.first.first == service; });
        return true;
    }
};

std::filesystem::path currentRoot() { return platform::Directories::standard().root(); }

class CredentialStoreKeyringTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        platform::Settings::shared().set(CredentialStore::kBackendSetting, "auto");
    }
    std::optional<std::string> inFile(const std::string& account) { return file->lookup("svc", account); }

    std::shared_ptr<FakeKeyring> keyring = std::make_shared<FakeKeyring>();
    std::shared_ptr<platform::FileSecretBackend> file =
        std::make_shared<platform::FileSecretBackend>(&CredentialStore::filePath);
    CredentialStore store{keyring, file};
};

}  // namespace

TEST_F(CredentialStoreKeyringTest, APresentKeyringKeepsTheSecretsAndTheFileStaysEmpty) {
    ASSERT_TRUE(store.setSecret("svc", "1", "token"));
    EXPECT_EQ(keyring->lookup("svc", "1"), "token");
    EXPECT_EQ(inFile("1"), std::nullopt);
    EXPECT_EQ(store.secret("svc", "1"), "token");
}

TEST_F(CredentialStoreKeyringTest, ASecretKeptInOneStoreIsFoundAfterSwitchingToTheOther) {
    keyring->present = false;
    ASSERT_TRUE(store.setSecret("svc", "1", "from file"));
    EXPECT_EQ(inFile("1"), "from file");

    keyring->present = true;  // the desktop session brings its keyring
    EXPECT_EQ(store.secret("svc", "1"), "from file");
    EXPECT_EQ(keyring->lookup("svc", "1"), "from file") << "it moved into the keyring";
    EXPECT_EQ(inFile("1"), std::nullopt) << "and left the file";

    // Signed in again while the keyring was away: the newer file copy wins.
    keyring->present = false;
    EXPECT_EQ(store.secret("svc", "1"), std::nullopt);
    ASSERT_TRUE(store.setSecret("svc", "1", "newer"));
    keyring->present = true;
    EXPECT_EQ(store.secret("svc", "1"), "newer");
    EXPECT_EQ(keyring->lookup("svc", "1"), "newer");
    EXPECT_EQ(inFile("1"), std::nullopt);

    // Turning the keyring off by setting leaves it alone and uses the file.
    platform::Settings::shared().set(CredentialStore::kBackendSetting, "file");
    ASSERT_TRUE(store.setSecret("svc", "2", "file only"));
    EXPECT_EQ(keyring->lookup("svc", "2"), std::nullopt);
    EXPECT_EQ(store.secret("svc", "2"), "file only");
}

TEST_F(CredentialStoreKeyringTest, AKeyringThatRefusesLeavesTheSecretInTheFileUntilItTakesIt) {
    keyring->refuses = true;
    ASSERT_TRUE(store.setSecret("svc", "1", "kept"));
    EXPECT_EQ(inFile("1"), "kept");
    EXPECT_EQ(store.secret("svc", "1"), "kept");
    EXPECT_EQ(inFile("1"), "kept") << "nothing is dropped that was not moved";
    keyring->refuses = false;
    EXPECT_EQ(store.secret("svc", "1"), "kept");
    EXPECT_EQ(inFile("1"), std::nullopt);
}

// The file kept a token while the keyring was away; signing in again with the
// keyring back stores the new token there, and the file's older copy must go,
// or the next read would move it over the new one.
TEST_F(CredentialStoreKeyringTest, StoringInTheKeyringDropsTheFilesOlderCopyOfThatAccount) {
    ASSERT_TRUE(file->store("svc", "1", "older"));
    ASSERT_TRUE(file->store("svc", "2", "other account"));
    ASSERT_TRUE(store.setSecret("svc", "1", "newer"));
    EXPECT_EQ(inFile("1"), std::nullopt);
    EXPECT_EQ(store.secret("svc", "1"), "newer");
    EXPECT_EQ(keyring->lookup("svc", "1"), "newer");
    EXPECT_EQ(inFile("2"), "other account") << "other accounts' copies stay until read";
}

TEST_F(CredentialStoreKeyringTest, RemovingTakesTheSecretOutOfBothStores) {
    keyring->items[{"svc", "1"}] = "a";
    keyring->items[{"svc", "2"}] = "b";
    keyring->items[{"other", "1"}] = "c";
    ASSERT_TRUE(file->store("svc", "1", "a"));
    ASSERT_TRUE(file->store("svc", "3", "d"));
    EXPECT_TRUE(store.removeSecret("svc", "1"));
    EXPECT_EQ(keyring->lookup("svc", "1"), std::nullopt);
    EXPECT_EQ(inFile("1"), std::nullopt);
    EXPECT_TRUE(store.removeAll("svc"));
    EXPECT_EQ(keyring->lookup("svc", "2"), std::nullopt);
    EXPECT_EQ(inFile("3"), std::nullopt);
    EXPECT_EQ(keyring->lookup("other", "1"), "c");
}

TEST_F(CredentialStoreKeyringTest, WithoutASessionBusTheSecretServiceIsAbsentAndTheFileServes) {
    ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", dataRoot.c_str());  // holds no bus socket
    EXPECT_EQ(platform::SecretServiceBackend::sessionBusAddress(), "");
    CredentialStore desktop{std::make_shared<platform::SecretServiceBackend>(currentRoot), file};
    ASSERT_TRUE(desktop.setSecret("svc", "1", "token"));
    EXPECT_EQ(inFile("1"), "token");
    EXPECT_EQ(desktop.secret("svc", "1"), "token");
}

TEST_F(CredentialStoreKeyringTest, ABusThatCannotBeReachedMeansNoSecretService) {
    auto dead = "unix:path=" + (dataRoot / "no-such-socket").string();
    EXPECT_FALSE(platform::SecretServiceBackend::serviceRunning(dead, 200));
    EXPECT_FALSE(platform::SecretServiceBackend::serviceRunning("", 200));
}

TEST_F(CredentialStoreKeyringTest, TheSecretServiceCountsOnlyWhenItAlreadyOwnsItsNameOnTheBus) {
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    EXPECT_FALSE(platform::SecretServiceBackend::serviceRunning(bus.address(), 2000));
    ASSERT_TRUE(bus.claim("org.freedesktop.secrets"));
    EXPECT_TRUE(platform::SecretServiceBackend::serviceRunning(bus.address(), 2000));
}


// Two data roots signed in as the same account on one desktop: signing out
// under one (the program removes all of its tokens) leaves the other's.
TEST_F(CredentialStoreKeyringTest, ASignOutUnderOneDataRootLeavesAnotherRootSignedIn) {
    auto walk = [this] {
        DesktopKeyring desktop(dataRoot / "desktop");
        if (!desktop.ready()) return std::string("no keyring");
        CredentialStore store{std::make_shared<platform::SecretServiceBackend>(currentRoot), file};
        Walk w(dataRoot);
        w.in("a");
        w.note("a signs in", store.setSecret("svc", "1", "token of a"));
        w.in("b");
        w.note("b", store.secret("svc", "1"));
        w.note("b signs in", store.setSecret("svc", "1", "token of b"));
        w.note("b signs out", store.removeAll("svc"));
        w.note("b", store.secret("svc", "1"));
        w.in("a");
        w.note("a", store.secret("svc", "1"));
        w.in("b/../a");  // the same root, named another way
        w.note("a again", store.secret("svc", "1"));
        w.note("a signs out", store.removeSecret("svc", "1"));
        w.note("a", store.secret("svc", "1"));
        return w.report();
    };
    EXPECT_WALK_SEES(walk,
                     "a signs in: done; b: none; b signs in: done; b signs out: done; b: none; a: token of a; "
                     "a again: token of a; a signs out: done; a: none; ");
}

// A user signed in before the roots were told apart stays signed in in every
// root that was; each root then signs out on its own, and a sign-out does not
// come undone at the next read.
TEST_F(CredentialStoreKeyringTest, ATokenKeptBeforeRootsWereToldApartStaysReadableAndGoesWithASignOut) {
    auto walk = [this] {
        DesktopKeyring desktop(dataRoot / "desktop");
        if (!desktop.ready()) return std::string("no keyring");
        if (!storeSharedItem("svc", "1", "earlier")) return std::string("no earlier item");
        CredentialStore store{std::make_shared<platform::SecretServiceBackend>(currentRoot), file};
        Walk w(dataRoot);
        w.in("a");
        w.note("a", store.secret("svc", "1"));
        w.in("b");
        w.note("b", store.secret("svc", "1"));
        w.note("b signs out", store.removeAll("svc"));
        w.note("b", store.secret("svc", "1"));
        w.in("a");
        w.note("a", store.secret("svc", "1"));
        w.in("c");
        w.note("c", store.secret("svc", "1"));
        return w.report();
    };
    EXPECT_WALK_SEES(walk, "a: earlier; b: earlier; b signs out: done; b: none; a: earlier; c: none; ");
}

// The file kept the token while no keyring ran; the first read with one
// running moves it there. The walk runs in a process of its own, so a repeat
// of the test reaches its own keyring and not the first repeat's bus.
TEST_F(CredentialStoreKeyringTest, ARunningSecretServiceTakesOverTheTokenTheFileKept) {
    auto walk = [this] {
        DesktopKeyring desktop(dataRoot / "desktop");
        if (!desktop.ready()) return std::string("no keyring");
        Walk w(dataRoot);
        w.note("kept in the file", file->store("svc", "1", "kept while headless"));
        auto keyring = std::make_shared<platform::SecretServiceBackend>(currentRoot);
        CredentialStore store{keyring, file};
        w.note("read", store.secret("svc", "1"));
        w.note("file", inFile("1"));
        w.note("keyring", keyring->lookup("svc", "1"));
        w.note("signs in", store.setSecret("svc", "2", "signed in on the desktop"));
        w.note("file", inFile("2"));
        w.note("read", store.secret("svc", "2"));
        w.note("signs out", store.removeAll("svc"));
        w.note("keyring", keyring->lookup("svc", "1"));
        w.note("keyring", keyring->lookup("svc", "2"));
        return w.report();
    };
    EXPECT_WALK_SEES(walk,
                     "kept in the file: done; read: kept while headless; file: none; keyring: kept while headless; "
                     "signs in: done; file: none; read: signed in on the desktop; signs out: done; keyring: none; "
                     "keyring: none; ");
}
