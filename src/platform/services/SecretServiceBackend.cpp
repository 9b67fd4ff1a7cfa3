#include "platform/services/SecretServiceBackend.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include <gio/gio.h>
#include <libsecret/secret.h>

namespace platform {

namespace {

constexpr char kSecretServiceName[] = "org.freedesktop.secrets";

// Each data root keeps its own sign-in: an item names the root it belongs to.
const SecretSchema* credentialSchema() {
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

// Items written before data roots were told apart: one per service and
// account, shared by every root. They are still read (a user signed in
// before stays signed in) and go with a sign-out.
const SecretSchema* sharedCredentialSchema() {
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "com.zorvek.Zorvek.Credential";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &schema;
}

struct ObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantDeleter {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
// A secret handed out by libsecret is wiped when freed.
struct PasswordDeleter {
    void operator()(gchar* password) const { secret_password_free(password); }
};

// Fills an owned error from a GError** call.
class ErrorSlot {
public:
    GError** out() { return &raw_; }
    bool failed() const { return raw_ != nullptr; }
    ~ErrorSlot() {
        if (raw_) g_error_free(raw_);
    }

private:
    GError* raw_ = nullptr;
};

// libsecret talks over GLib's shared session connection, which by default
// ends the whole program when the bus goes away; losing the keyring only
// turns the store back to the file.
void keepRunningWhenTheBusCloses() {
    std::unique_ptr<GDBusConnection, ObjectDeleter> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (bus) g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
}

}  // namespace

std::string SecretServiceBackend::sessionBusAddress() {
    const char* configured = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (configured && *configured) return configured;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return "";
    std::string socket = std::string(runtime) + "/bus";
    struct stat info {};
    if (::stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return "";
    std::unique_ptr<gchar, decltype(&g_free)> escaped(g_dbus_address_escape_value(socket.c_str()), &g_free);
    return std::string("unix:path=") + escaped.get();
}

bool SecretServiceBackend::serviceRunning(const std::string& address, int timeoutMs) {
    if (address.empty()) return false;
    ErrorSlot error;
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    std::unique_ptr<GDBusConnection, ObjectDeleter> bus(
        g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, error.out()));
    if (!bus) return false;
    // Asks who owns the name; a service that is only activatable is left
    // asleep rather than started behind the user's back.
    std::unique_ptr<GVariant, VariantDeleter> reply(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", kSecretServiceName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs,
        nullptr, error.out()));
    gboolean owned = FALSE;
    if (reply) g_variant_get(reply.get(), "(b)", &owned);
    g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    return owned;
}

bool SecretServiceBackend::available() {
    std::string address = sessionBusAddress();
    std::lock_guard guard(mutex_);
    if (!probed_ || address != probedAddress_) {
        probedAddress_ = address;
        running_ = serviceRunning(address, kProbeTimeoutMs);
        probed_ = true;
        if (running_) keepRunningWhenTheBusCloses();
    }
    return running_;
}

SecretServiceBackend::SecretServiceBackend(std::function<std::filesystem::path()> dataRoot)
    : dataRoot_(std::move(dataRoot)) {}

std::string SecretServiceBackend::rootKey() const {
    std::error_code ec;
    const auto root = dataRoot_();
    auto absolute = std::filesystem::weakly_canonical(std::filesystem::absolute(root, ec), ec);
    return (ec ? root : absolute).lexically_normal().string();
}

bool SecretServiceBackend::store(const std::string& service, const std::string& account, const std::string& secret) {
    ErrorSlot error;
    const std::string root = rootKey();
    std::string label = "Zorvek sign-in (" + service + ", " + root + ")";
    gboolean stored = secret_password_store_sync(credentialSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                 secret.c_str(), nullptr, error.out(), "service", service.c_str(),
                                                 "account", account.c_str(), "root", root.c_str(), nullptr);
    return stored && !error.failed();
}

std::optional<std::string> SecretServiceBackend::lookup(const std::string& service, const std::string& account) {
    const std::string root = rootKey();
    {
        ErrorSlot error;
        std::unique_ptr<gchar, PasswordDeleter> found(
            secret_password_lookup_sync(credentialSchema(), nullptr, error.out(), "service", service.c_str(),
                                        "account", account.c_str(), "root", root.c_str(), nullptr));
        if (error.failed()) return std::nullopt;
        if (found) return std::string(found.get());
    }
    ErrorSlot error;
    std::unique_ptr<gchar, PasswordDeleter> shared(secret_password_lookup_sync(
        sharedCredentialSchema(), nullptr, error.out(), "service", service.c_str(), "account", account.c_str(), nullptr));
    if (!shared || error.failed()) return std::nullopt;
    // This root takes its own copy; the shared item stays for the other roots
    // that were signed in with it, until a sign-out anywhere removes it.
    std::string secret(shared.get());
    store(service, account, secret);
    return secret;
}

bool SecretServiceBackend::remove(const std::string& service, const std::string& account) {
    const std::string root = rootKey();
    ErrorSlot error;
    secret_password_clear_sync(credentialSchema(), nullptr, error.out(), "service", service.c_str(), "account",
                               account.c_str(), "root", root.c_str(), nullptr);
    // A shared item left would sign this root in again at its next read.
    ErrorSlot sharedError;
    secret_password_clear_sync(sharedCredentialSchema(), nullptr, sharedError.out(), "service", service.c_str(),
                               "account", account.c_str(), nullptr);
    return !error.failed() && !sharedError.failed();
}

bool SecretServiceBackend::removeAll(const std::string& service) {
    const std::string root = rootKey();
    ErrorSlot error;
    secret_password_clear_sync(credentialSchema(), nullptr, error.out(), "service", service.c_str(), "root",
                               root.c_str(), nullptr);
    ErrorSlot sharedError;
    secret_password_clear_sync(sharedCredentialSchema(), nullptr, sharedError.out(), "service", service.c_str(),
                               nullptr);
    return !error.failed() && !sharedError.failed();
}

}  // namespace platform
