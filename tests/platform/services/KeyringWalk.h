#pragma once

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Directories.h"
#include "platform/services/KeyringDaemon.h"
#include "support/KeepDescriptorsFromServers.h"
#include "support/PrivateSessionBus.h"
#include "support/RealTimeBound.h"
#include "support/ScopedEnv.h"

namespace servicestest {

// A desktop keyring of the test's own on a private bus, for the whole test.
class DesktopKeyring {
public:
    explicit DesktopKeyring(const std::filesystem::path& home)
        : session_("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str()), daemon_(bus_.address(), home) {}
    bool ready() {
        return bus_.running() && daemon_.started() &&
               bus_.waitForName("org.freedesktop.secrets", int(testsupport::realTimeBound(10000)));
    }

private:
    testsupport::PrivateSessionBus bus_;
    testsupport::ScopedEnv session_;
    KeyringDaemon daemon_;
};

// An item as the program wrote it before data roots were told apart: by
// service and account alone, shared by every root.
inline bool storeSharedItem(const std::string& service, const std::string& account, const std::string& secret) {
    SecretSchema schema{};
    schema.name = "com.zorvek.Zorvek.Credential";
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "Zorvek sign-in", secret.c_str(), nullptr,
                                      nullptr, "service", service.c_str(), "account", account.c_str(), nullptr);
}

// The schema of items keyed by the data root's resolved path.
inline const SecretSchema* pathKeyedSchema() {
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "com.zorvek.Zorvek.DataRootCredential";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[2] = {"root", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &schema;
}

// The root as items keyed by its path named it: absolute, links resolved.
inline std::string pathKey(const std::filesystem::path& root) {
    return std::filesystem::weakly_canonical(std::filesystem::absolute(root)).lexically_normal().string();
}

// An item as a version that keyed each root by its resolved path wrote it.
inline bool storePathKeyedItem(const std::string& service, const std::string& account,
                               const std::filesystem::path& root, const std::string& secret) {
    return secret_password_store_sync(pathKeyedSchema(), SECRET_COLLECTION_DEFAULT, "Zorvek sign-in", secret.c_str(),
                                      nullptr, nullptr, "service", service.c_str(), "account", account.c_str(), "root",
                                      pathKey(root).c_str(), nullptr);
}

inline bool pathKeyedItemLeft(const std::string& service, const std::string& account,
                              const std::filesystem::path& root) {
    gchar* found = secret_password_lookup_sync(pathKeyedSchema(), nullptr, nullptr, "service", service.c_str(),
                                               "account", account.c_str(), "root", pathKey(root).c_str(), nullptr);
    const bool left = found != nullptr;
    if (found) secret_password_free(found);
    return left;
}

// How many items of the service the keyring holds, whatever their form.
inline int itemsOf(const std::string& service) {
    SecretSchema anyForm{};
    anyForm.name = "any";
    anyForm.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    anyForm.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    GList* items = secret_password_search_sync(&anyForm, SECRET_SEARCH_ALL, nullptr, nullptr, "service",
                                               service.c_str(), nullptr);
    const int count = int(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    return count;
}

// What a walk over data roots read and did, one "what: result;" a step.
class Walk {
public:
    explicit Walk(const std::filesystem::path& base) : base_(base) {}
    void in(const std::filesystem::path& root) { platform::Directories::standard().setRoot(base_ / root); }
    // The user moves a data root (mv) while the program is not using it.
    void move(const std::filesystem::path& from, const std::filesystem::path& to) {
        std::error_code ec;
        std::filesystem::rename(base_ / from, base_ / to, ec);
        report_ += "moved " + from.string() + (ec ? " failed; " : "; ");
    }
    void note(const std::string& what, const std::optional<std::string>& value) {
        report_ += what + ": " + (value ? *value : "none") + "; ";
    }
    void note(const std::string& what, bool done) { report_ += what + ": " + (done ? "done" : "failed") + "; "; }
    void note(const std::string& what, int count) { report_ += what + ": " + std::to_string(count) + "; "; }
    const std::string& report() const { return report_; }

private:
    std::filesystem::path base_;
    std::string report_;
};

}  // namespace servicestest

// GLib keeps one session connection for the process, and libsecret its
// service on it: a keyring on a second private bus is only reached from a
// process of its own. The walk runs in gtest's re-run of this test alone,
// and what it saw is matched.
#define EXPECT_WALK_SEES(walk, expected)                                  \
    do {                                                                  \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                   \
        EXPECT_EXIT(                                                      \
            {                                                             \
                testsupport::keepInheritedDescriptorsFromServers();        \
                const std::string seen = (walk)();                        \
                std::fprintf(stderr, "[%s]\n", seen.c_str());             \
                std::fflush(stderr);                                      \
                std::_Exit(0);                                            \
            },                                                            \
            testing::ExitedWithCode(0), "\\[" expected "\\]");            \
    } while (0)
