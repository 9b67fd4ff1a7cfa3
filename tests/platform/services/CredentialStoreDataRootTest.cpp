#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Directories.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Settings.h"
#include "platform/services/CredentialStore.h"
#include "platform/services/DataRootIdentity.h"
#include "platform/services/FileSecretBackend.h"
#include "platform/services/KeyringWalk.h"
#include "platform/services/SecretServiceBackend.h"
#include "support/PlatformTest.h"
#include "support/ScopedEnv.h"

using platform::CredentialStore;
using namespace servicestest;

namespace {

std::filesystem::path currentRoot() { return platform::Directories::standard().root(); }

// Each data root keeps its own sign-in wherever the user moves it, and a
// sign-out takes exactly what belongs to that root's accounts.
class CredentialStoreDataRootTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        platform::Settings::shared().set(CredentialStore::kBackendSetting, "auto");
    }
    std::shared_ptr<platform::FileSecretBackend> file =
        std::make_shared<platform::FileSecretBackend>(&CredentialStore::filePath);
    CredentialStore desktopStore() {
        return CredentialStore{std::make_shared<platform::SecretServiceBackend>(currentRoot), file};
    }
};

}  // namespace

// A root renamed or moved (mv) while the program was closed is the same root:
// still signed in, and its sign-out leaves no token behind in the keyring.
TEST_F(CredentialStoreDataRootTest, AMovedDataRootStaysSignedInAndItsSignOutLeavesNoItem) {
    auto walk = [this] {
        DesktopKeyring desktop(dataRoot / "desktop");
        if (!desktop.ready()) return std::string("no keyring");
        auto store = desktopStore();
        Walk w(dataRoot);
        w.in("a");
        w.note("a signs in", store.setSecret("svc", "1", "token of a"));
        w.move("a", "moved");
        w.in("moved");
        w.note("moved", store.secret("svc", "1"));
        w.note("moved signs out", store.removeAll("svc"));
        w.note("moved", store.secret("svc", "1"));
        w.note("items left", itemsOf("svc"));
        return w.report();
    };
    EXPECT_WALK_SEES(walk,
                     "a signs in: done; moved a; moved: token of a; moved signs out: done; moved: none; "
                     "items left: 0; ");
}

// Two roots, two accounts: one's sign-out never signs the other out, neither
// for items of today's form nor for the ones the previous version left (by
// service and account), even when the other root was not started since.
TEST_F(CredentialStoreDataRootTest, TwoAccountsOnTwoRootsEachSignOutTakesOnlyItsOwnAccount) {
    auto walk = [this] {
        DesktopKeyring desktop(dataRoot / "desktop");
        if (!desktop.ready()) return std::string("no keyring");
        if (!storeSharedItem("svc", "1", "earlier one") || !storeSharedItem("svc", "2", "earlier two"))
            return std::string("no earlier items");
        auto store = desktopStore();
        Walk w(dataRoot);
        w.in("a");
        w.note("a", store.secret("svc", "1"));
        w.note("a signs out", store.removeAll("svc"));
        w.note("a", store.secret("svc", "1"));
        w.in("b");
        w.note("b", store.secret("svc", "2"));
        w.note("b signs out", store.removeAll("svc"));
        w.note("b", store.secret("svc", "2"));
        w.note("items left", itemsOf("svc"));
        w.in("c");
        w.note("c signs in", store.setSecret("svc", "3", "token of c"));
        w.in("d");
        w.note("d signs in", store.setSecret("svc", "4", "token of d"));
        w.note("d signs out", store.removeAll("svc"));
        w.in("c");
        w.note("c", store.secret("svc", "3"));
        return w.report();
    };
    EXPECT_WALK_SEES(walk,
                     "a: earlier one; a signs out: done; a: none; b: earlier two; b signs out: done; b: none; "
                     "items left: 0; c signs in: done; d signs in: done; d signs out: done; c: token of c; ");
}

// Roots signed in while items were keyed by the root's path keep their
// sign-in: the item of the root's own path is taken over once (and goes), so
// a later move keeps it; another root's path item is left to that root.
TEST_F(CredentialStoreDataRootTest, AnItemKeyedByTheRootsPathIsTakenOverOnceAndSurvivesAMove) {
    auto walk = [this] {
        DesktopKeyring desktop(dataRoot / "desktop");
        if (!desktop.ready()) return std::string("no keyring");
        std::filesystem::create_directories(dataRoot / "a");
        std::filesystem::create_directories(dataRoot / "b");
        if (!storePathKeyedItem("svc", "1", dataRoot / "a", "path of a") ||
            !storePathKeyedItem("svc", "2", dataRoot / "b", "path of b"))
            return std::string("no path items");
        auto store = desktopStore();
        Walk w(dataRoot);
        w.in("a");
        w.note("a", store.secret("svc", "1"));
        w.note("a's path item left", int(pathKeyedItemLeft("svc", "1", dataRoot / "a")));
        w.note("b's path item left", int(pathKeyedItemLeft("svc", "2", dataRoot / "b")));
        w.move("a", "moved");
        w.in("moved");
        w.note("moved", store.secret("svc", "1"));
        w.note("moved signs out", store.removeAll("svc"));
        w.note("moved", store.secret("svc", "1"));
        w.in("b");
        w.note("b", store.secret("svc", "2"));
        w.note("b signs out", store.removeAll("svc"));
        w.note("items left", itemsOf("svc"));
        return w.report();
    };
    EXPECT_WALK_SEES(walk,
                     "a: path of a; a's path item left: 0; b's path item left: 1; moved a; moved: path of a; "
                     "moved signs out: done; moved: none; b: path of b; b signs out: done; items left: 0; ");
}

// A sign-out takes the previous version's items of the accounts its own
// root holds, and only those: another root's item keyed by its path names
// an account this root does not hold, whose previous version's item a root
// not started since the upgrade still signs in with.
TEST_F(CredentialStoreDataRootTest, ASignOutLeavesThePreviousVersionsItemOfAnAccountOnlyAnotherRootsPathNames) {
    auto walk = [this] {
        DesktopKeyring desktop(dataRoot / "desktop");
        if (!desktop.ready()) return std::string("no keyring");
        std::filesystem::create_directories(dataRoot / "b");
        if (!storeSharedItem("svc", "2", "earlier two")) return std::string("no earlier item");
        if (!storePathKeyedItem("svc", "2", dataRoot / "b", "path of b")) return std::string("no path item");
        auto store = desktopStore();
        Walk w(dataRoot);
        w.in("a");
        w.note("a signs in", store.setSecret("svc", "1", "token of a"));
        w.note("a signs out", store.removeAll("svc"));
        w.note("a", store.secret("svc", "1"));
        w.note("b's path item left", int(pathKeyedItemLeft("svc", "2", dataRoot / "b")));
        w.in("c");
        w.note("c", store.secret("svc", "2"));
        w.in("b");
        w.note("b", store.secret("svc", "2"));
        return w.report();
    };
    EXPECT_WALK_SEES(walk,
                     "a signs in: done; a signs out: done; a: none; b's path item left: 1; c: earlier two; "
                     "b: path of b; ");
}

// Without a session bus the secrets sit in a file inside the root, so they
// move with it as the keyring's items do, and each root signs out alone.
TEST_F(CredentialStoreDataRootTest, TheFileFallbackMovesWithItsRootAndSignsOutOnlyItsRoot) {
    testsupport::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    testsupport::ScopedEnv noRuntime("XDG_RUNTIME_DIR", dataRoot.c_str());  // holds no bus socket
    auto store = desktopStore();
    Walk w(dataRoot);
    w.in("a");
    w.note("a signs in", store.setSecret("svc", "1", "token of a"));
    w.in("b");
    w.note("b signs in", store.setSecret("svc", "2", "token of b"));
    w.move("a", "moved");
    w.in("moved");
    w.note("moved", store.secret("svc", "1"));
    w.note("moved signs out", store.removeAll("svc"));
    w.note("moved", store.secret("svc", "1"));
    w.in("b");
    w.note("b", store.secret("svc", "2"));
    EXPECT_EQ(w.report(),
              "a signs in: done; b signs in: done; moved a; moved: token of a; moved signs out: done; moved: none; "
              "b: token of b; ");
}

// The root's identity file damaged or deleted (by hand, by a tool): a new
// identity is made, and the items the root wrote at the same path under the
// lost one are taken over, so the user stays signed in and a sign-out still
// leaves nothing behind.
TEST_F(CredentialStoreDataRootTest, ARootWhoseIdentityFileWasLostStaysSignedInWhereItIs) {
    auto walk = [this] {
        DesktopKeyring desktop(dataRoot / "desktop");
        if (!desktop.ready()) return std::string("no keyring");
        auto store = desktopStore();
        Walk w(dataRoot);
        w.in("a");
        w.note("a signs in", store.setSecret("svc", "1", "token of a"));
        w.in("b");
        w.note("b signs in", store.setSecret("svc", "2", "token of b"));
        platform::writeFileAtomically(platform::DataRootIdentity::filePath(dataRoot / "a"), "damaged");
        std::filesystem::remove(platform::DataRootIdentity::filePath(dataRoot / "b"));
        w.in("a");
        w.note("a", store.secret("svc", "1"));
        w.note("a signs out", store.removeAll("svc"));
        w.in("b");
        w.note("b", store.secret("svc", "2"));
        w.note("b signs out", store.removeAll("svc"));
        w.note("items left", itemsOf("svc"));
        return w.report();
    };
    EXPECT_WALK_SEES(walk,
                     "a signs in: done; b signs in: done; a: token of a; a signs out: done; b: token of b; "
                     "b signs out: done; items left: 0; ");
}

// A copy of a data root (cp -a) carries the same identity file. Each copy is
// a root of its own to the user: a sign-out in one, of whatever account, never
// signs the other out.
TEST_F(CredentialStoreDataRootTest, ACopiedRootAndItsOriginalEachSignOutAlone) {
    auto walk = [this] {
        DesktopKeyring desktop(dataRoot / "desktop");
        if (!desktop.ready()) return std::string("no keyring");
        auto store = desktopStore();
        Walk w(dataRoot);
        w.in("a");
        w.note("a signs in", store.setSecret("svc", "1", "token of a"));
        std::filesystem::copy(dataRoot / "a", dataRoot / "copy",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
        w.in("copy");
        w.note("copy", store.secret("svc", "1"));
        w.note("copy signs out", store.removeAll("svc"));
        w.in("a");
        w.note("a", store.secret("svc", "1"));
        w.in("copy");
        w.note("copy signs in", store.setSecret("svc", "2", "token of copy"));
        w.in("a");
        w.note("a signs out", store.removeAll("svc"));
        w.in("copy");
        w.note("copy", store.secret("svc", "2"));
        return w.report();
    };
    EXPECT_WALK_SEES(walk,
                     "a signs in: done; copy: token of a; copy signs out: done; a: token of a; copy signs in: done; "
                     "a signs out: done; copy: token of copy; ");
}

// A root reached through a link the user made is the root itself.
TEST_F(CredentialStoreDataRootTest, ARootReachedThroughALinkIsTheRootItself) {
    auto walk = [this] {
        DesktopKeyring desktop(dataRoot / "desktop");
        if (!desktop.ready()) return std::string("no keyring");
        auto store = desktopStore();
        std::filesystem::create_directories(dataRoot / "a");
        std::filesystem::create_directory_symlink(dataRoot / "a", dataRoot / "link");
        Walk w(dataRoot);
        w.in("link");
        w.note("link signs in", store.setSecret("svc", "1", "token of a"));
        w.in("a");
        w.note("a", store.secret("svc", "1"));
        w.in("link");
        w.note("link signs out", store.removeAll("svc"));
        w.in("a");
        w.note("a", store.secret("svc", "1"));
        w.note("items left", itemsOf("svc"));
        return w.report();
    };
    EXPECT_WALK_SEES(walk,
                     "link signs in: done; a: token of a; link signs out: done; a: none; items left: 0; ");
}

// A moved root that keeps a newer token of its account (a sign-in again, a
// save) reads that token from then on, never the one it kept before the move.
TEST_F(CredentialStoreDataRootTest, AMovedRootReadsTheTokenItKeptLast) {
    auto walk = [this] {
        DesktopKeyring desktop(dataRoot / "desktop");
        if (!desktop.ready()) return std::string("no keyring");
        auto store = desktopStore();
        Walk w(dataRoot);
        w.in("a");
        w.note("a signs in", store.setSecret("svc", "1", "first"));
        w.move("a", "moved");
        w.in("moved");
        w.note("moved keeps", store.setSecret("svc", "1", "second"));
        w.note("moved", store.secret("svc", "1"));
        w.note("items", itemsOf("svc"));
        return w.report();
    };
    EXPECT_WALK_SEES(walk, "a signs in: done; moved a; moved keeps: done; moved: second; items: 1; ");
}

// A root moved away and started there once no longer names its old path: a
// root that later takes that path (a backup put back without its identity
// file) finds nothing of it to take over, and the moved root stays signed in.
TEST_F(CredentialStoreDataRootTest, ARootMovedAndStartedOnceKeepsItsSignInWhenAnotherRootTakesItsOldPath) {
    auto walk = [this] {
        DesktopKeyring desktop(dataRoot / "desktop");
        if (!desktop.ready()) return std::string("no keyring");
        auto store = desktopStore();
        Walk w(dataRoot);
        w.in("a");
        w.note("a signs in", store.setSecret("svc", "1", "token of a"));
        w.move("a", "moved");
        w.in("moved");
        w.note("moved", store.secret("svc", "1"));
        w.in("a");
        w.note("new a", store.secret("svc", "1"));
        w.in("moved");
        w.note("moved", store.secret("svc", "1"));
        return w.report();
    };
    EXPECT_WALK_SEES(walk, "a signs in: done; moved a; moved: token of a; new a: none; moved: token of a; ");
}

// Two accounts in turn on one root, with the previous version's items of
// those and of a third account another root still uses: the root's sign-out
// takes its accounts' items and leaves the third.
TEST_F(CredentialStoreDataRootTest, TwoAccountsOnOneRootSignOutLeavesAThirdAccountsEarlierItem) {
    auto walk = [this] {
        DesktopKeyring desktop(dataRoot / "desktop");
        if (!desktop.ready()) return std::string("no keyring");
        if (!storeSharedItem("svc", "1", "earlier one") || !storeSharedItem("svc", "2", "earlier two") ||
            !storeSharedItem("svc", "3", "earlier three"))
            return std::string("no earlier items");
        auto store = desktopStore();
        Walk w(dataRoot);
        w.in("a");
        w.note("a as 1", store.secret("svc", "1"));
        w.note("a as 2", store.secret("svc", "2"));
        w.note("a signs out", store.removeAll("svc"));
        w.note("a as 1", store.secret("svc", "1"));
        w.note("a as 2", store.secret("svc", "2"));
        w.in("b");
        w.note("b as 3", store.secret("svc", "3"));
        w.note("items left", itemsOf("svc"));
        return w.report();
    };
    EXPECT_WALK_SEES(walk,
                     "a as 1: earlier one; a as 2: earlier two; a signs out: done; a as 1: none; a as 2: none; "
                     "b as 3: earlier three; items left: 2; ");
}

// A sign-out before the root ever read its item keyed by its path (the keyring
// was locked at start) still takes that item, and only that root's.
TEST_F(CredentialStoreDataRootTest, ASignOutBeforeThePathItemWasReadTakesIt) {
    auto walk = [this] {
        DesktopKeyring desktop(dataRoot / "desktop");
        if (!desktop.ready()) return std::string("no keyring");
        std::filesystem::create_directories(dataRoot / "a");
        std::filesystem::create_directories(dataRoot / "b");
        if (!storePathKeyedItem("svc", "1", dataRoot / "a", "path of a") ||
            !storePathKeyedItem("svc", "2", dataRoot / "b", "path of b"))
            return std::string("no path items");
        auto store = desktopStore();
        Walk w(dataRoot);
        w.in("a");
        w.note("a signs out", store.removeAll("svc"));
        w.note("a's path item left", int(pathKeyedItemLeft("svc", "1", dataRoot / "a")));
        w.note("b's path item left", int(pathKeyedItemLeft("svc", "2", dataRoot / "b")));
        return w.report();
    };
    EXPECT_WALK_SEES(walk, "a signs out: done; a's path item left: 0; b's path item left: 1; ");
}
