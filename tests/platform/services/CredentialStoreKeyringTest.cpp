#include <gio/gio.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/Settings.h"
#include "platform/services/CredentialStore.h"
#include "platform/services/FileSecretBackend.h"
#include "platform/services/SecretServiceBackend.h"
#include "platform/services/ScopedEnv.h"
#include "support/PlatformTest.h"

using platform::CredentialStore;
using servicestest::ScopedEnv;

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

// A message bus of the test's own (no services on it), ended with the test.
class PrivateBus {
public:
    PrivateBus() {
        GError* error = nullptr;
        daemon_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "dbus-daemon", "--session", "--nofork",
                                   "--print-address", nullptr);
        if (!daemon_) {
            g_error_free(error);
            return;
        }
        GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
        if (gchar* line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr)) {
            address = line;
            g_free(line);
        }
        g_object_unref(lines);
    }
    ~PrivateBus() {
        if (client_) g_object_unref(client_);
        if (!daemon_) return;
        g_subprocess_force_exit(daemon_);
        g_subprocess_wait(daemon_, nullptr, nullptr);
        g_object_unref(daemon_);
    }
    // Takes a well-known name on the bus, as a running service would.
    bool claim(const char* name) {
        client_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (!client_) return false;
        GVariant* reply = g_dbus_connection_call_sync(client_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", name, 0u), G_VARIANT_TYPE("(u)"),
                                                      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        if (!reply) return false;
        g_variant_unref(reply);
        return true;
    }

    std::string address;

private:
    GSubprocess* daemon_ = nullptr;
    GDBusConnection* client_ = nullptr;
};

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
    CredentialStore desktop{std::make_shared<platform::SecretServiceBackend>(), file};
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
    PrivateBus bus;
    ASSERT_FALSE(bus.address.empty()) << "dbus-daemon did not start";
    EXPECT_FALSE(platform::SecretServiceBackend::serviceRunning(bus.address, 2000));
    ASSERT_TRUE(bus.claim("org.freedesktop.secrets"));
    EXPECT_TRUE(platform::SecretServiceBackend::serviceRunning(bus.address, 2000));
}
