#include "platform/services/SecretServiceBackend.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include <gio/gio.h>
#include <libsecret/secret.h>

namespace platform {

namespace {

constexpr char kSecretServiceName[] = "org.freedesktop.secrets";

// Each data root keeps its own sign-in: an item names the root by the
// identity kept inside it, so the item follows the root wherever it is moved.
// The path it was written at is kept too, for a person reading the keyring.
const SecretSchema* credentialSchema() {
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "com.zorvek.Zorvek.RootCredential";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[2] = {"root-id", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[3] = {"root", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &schema;
}

// Items keyed by the root's resolved path, as written before roots had an
// identity: lost on a move. The root at that path takes its own over once.
const SecretSchema* pathKeyedSchema() {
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
// account, shared by every root signed in as that account.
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

std::string SecretServiceBackend::rootPath() const {
    std::error_code ec;
    const auto root = dataRoot_();
    auto absolute = std::filesystem::weakly_canonical(std::filesystem::absolute(root, ec), ec);
    return (ec ? root : absolute).lexically_normal().string();
}

namespace {

std::optional<std::string> found(gchar* password, const ErrorSlot& error) {
    std::unique_ptr<gchar, PasswordDeleter> owned(password);
    if (!owned || error.failed()) return std::nullopt;
    return std::string(owned.get());
}

// An item of this form as its attributes name it (no secret read).
struct HeldItem {
    std::string service;
    std::string account;
    std::string path;
};

std::vector<HeldItem> itemsOfId(const std::string& id) {
    std::vector<HeldItem> held;
    ErrorSlot error;
    GList* items = secret_password_search_sync(credentialSchema(), SECRET_SEARCH_ALL, nullptr, error.out(), "root-id",
                                               id.c_str(), nullptr);
    for (GList* at = items; at; at = at->next) {
        GHashTable* found = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(at->data));
        if (!found) continue;
        auto text = [found](const char* name) {
            auto* value = static_cast<const char*>(g_hash_table_lookup(found, name));
            return std::string(value ? value : "");
        };
        held.push_back({text("service"), text("account"), text("root")});
        g_hash_table_unref(found);
    }
    g_list_free_full(items, g_object_unref);
    return held;
}

// Whether the root an item was written at is another root that holds the same
// id in a file of its own: a copy (cp -a), not this root by another path.
bool heldByAnotherCopy(const std::filesystem::path& other, const std::filesystem::path& own, const std::string& id) {
    std::error_code ec;
    if (std::filesystem::equivalent(DataRootIdentity::filePath(other), DataRootIdentity::filePath(own), ec) || ec)
        return false;
    return DataRootIdentity::read(other) == id;
}

}  // namespace

std::optional<DataRootIdentity::Identity> SecretServiceBackend::identity() {
    const auto root = dataRoot_();
    auto own = DataRootIdentity::of(root);
    if (!own) return own;
    const std::string path = rootPath();
    const auto held = itemsOfId(own->id);
    std::vector<HeldItem> elsewhere;
    bool copy = false;
    for (const auto& item : held) {
        if (item.path == path) continue;
        if (heldByAnotherCopy(item.path, root, own->id)) copy = true;
        elsewhere.push_back(item);
    }
    if (elsewhere.empty()) return own;
    // A copy takes an id of its own and a copy of the sign-ins it was copied
    // with: from then on each root signs out alone. A root moved here takes
    // its items along, so one item a account stays and names where it is.
    std::optional<DataRootIdentity::Identity> keeper = own;
    if (copy) keeper = DataRootIdentity::renew(root);
    if (!keeper) return std::nullopt;
    for (const auto& item : elsewhere) {
        ErrorSlot error;
        auto secret = found(secret_password_lookup_sync(credentialSchema(), nullptr, error.out(), "service",
                                                        item.service.c_str(), "account", item.account.c_str(),
                                                        "root-id", own->id.c_str(), "root", item.path.c_str(), nullptr),
                            error);
        if (!secret || !storeFor(*keeper, item.service, item.account, *secret) || copy) continue;
        secret_password_clear_sync(credentialSchema(), nullptr, nullptr, "service", item.service.c_str(), "account",
                                   item.account.c_str(), "root-id", own->id.c_str(), "root", item.path.c_str(),
                                   nullptr);
    }
    return keeper;
}

namespace {

// The accounts of the items of one form that match the attributes given
// (a null-ended list of names and values). Attributes only: no secret is read.
template <typename... Attributes>
std::set<std::string> accountsOf(const SecretSchema* schema, Attributes... attributes) {
    std::set<std::string> accounts;
    ErrorSlot error;
    GList* items = secret_password_search_sync(schema, SECRET_SEARCH_ALL, nullptr, error.out(), attributes...);
    for (GList* at = items; at; at = at->next) {
        GHashTable* found = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(at->data));
        if (!found) continue;
        if (auto* account = static_cast<const char*>(g_hash_table_lookup(found, "account"))) accounts.insert(account);
        g_hash_table_unref(found);
    }
    g_list_free_full(items, g_object_unref);
    return accounts;
}

// The identities other than this one whose items of the account name this path.
std::set<std::string> otherIdsAt(const std::string& path, const std::string& service, const std::string& account,
                                 const std::string& ownId) {
    std::set<std::string> ids;
    ErrorSlot error;
    GList* items = secret_password_search_sync(credentialSchema(), SECRET_SEARCH_ALL, nullptr, error.out(),
                                               "service", service.c_str(), "account", account.c_str(), "root",
                                               path.c_str(), nullptr);
    for (GList* at = items; at; at = at->next) {
        GHashTable* attributes = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(at->data));
        if (!attributes) continue;
        auto* id = static_cast<const char*>(g_hash_table_lookup(attributes, "root-id"));
        if (id && ownId != id) ids.insert(id);
        g_hash_table_unref(attributes);
    }
    g_list_free_full(items, g_object_unref);
    return ids;
}

}  // namespace

bool SecretServiceBackend::storeFor(const DataRootIdentity::Identity& root, const std::string& service,
                                    const std::string& account, const std::string& secret) {
    ErrorSlot error;
    const std::string path = rootPath();
    std::string label = "Zorvek sign-in (" + service + ", " + path + ")";
    gboolean stored = secret_password_store_sync(credentialSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                 secret.c_str(), nullptr, error.out(), "service", service.c_str(),
                                                 "account", account.c_str(), "root-id", root.id.c_str(), "root",
                                                 path.c_str(), nullptr);
    return stored && !error.failed();
}

bool SecretServiceBackend::store(const std::string& service, const std::string& account, const std::string& secret) {
    // A root with no identity (read-only, its file unreadable) keeps nothing
    // here: the caller then tries its file.
    const auto root = identity();
    return root && storeFor(*root, service, account, secret);
}

std::optional<std::string> SecretServiceBackend::lookup(const std::string& service, const std::string& account) {
    const auto root = identity();
    if (root) {
        ErrorSlot error;
        auto own = found(secret_password_lookup_sync(credentialSchema(), nullptr, error.out(), "service",
                                                     service.c_str(), "account", account.c_str(), "root-id",
                                                     root->id.c_str(), nullptr),
                         error);
        if (error.failed()) return std::nullopt;
        if (own) return own;
    }
    // The item of this root's own path: taken over, and gone once the root
    // holds it, so it is read only this once and cannot outlive a move.
    const std::string path = rootPath();
    {
        ErrorSlot error;
        auto byPath = found(secret_password_lookup_sync(pathKeyedSchema(), nullptr, error.out(), "service",
                                                        service.c_str(), "account", account.c_str(), "root",
                                                        path.c_str(), nullptr),
                            error);
        if (byPath) {
            if (root && storeFor(*root, service, account, *byPath))
                secret_password_clear_sync(pathKeyedSchema(), nullptr, nullptr, "service", service.c_str(),
                                           "account", account.c_str(), "root", path.c_str(), nullptr);
            return byPath;
        }
    }
    // An item this root wrote at this path under an identity it has lost
    // (its file damaged or deleted, and made anew): taken over, so the user
    // stays signed in and no item is left that nothing would remove.
    if (root) {
        for (const auto& lost : otherIdsAt(path, service, account, root->id)) {
            ErrorSlot error;
            auto theirs = found(secret_password_lookup_sync(credentialSchema(), nullptr, error.out(), "service",
                                                            service.c_str(), "account", account.c_str(), "root-id",
                                                            lost.c_str(), nullptr),
                                error);
            if (!theirs) continue;
            if (storeFor(*root, service, account, *theirs))
                secret_password_clear_sync(credentialSchema(), nullptr, nullptr, "service", service.c_str(),
                                           "account", account.c_str(), "root-id", lost.c_str(), nullptr);
            return theirs;
        }
    }
    // The previous version's item of the account. This root takes its own
    // copy and the item stays: another root signed in as the same account
    // and not started since the upgrade still finds it, until a sign-out of
    // that account in any root takes it, as that sign-out always did.
    ErrorSlot error;
    auto shared = found(secret_password_lookup_sync(sharedCredentialSchema(), nullptr, error.out(), "service",
                                                    service.c_str(), "account", account.c_str(), nullptr),
                        error);
    if (shared && root) storeFor(*root, service, account, *shared);
    return shared;
}

bool SecretServiceBackend::remove(const std::string& service, const std::string& account) {
    bool removed = true;
    if (const auto root = identity()) {
        ErrorSlot error;
        secret_password_clear_sync(credentialSchema(), nullptr, error.out(), "service", service.c_str(), "account",
                                   account.c_str(), "root-id", root->id.c_str(), nullptr);
        removed = !error.failed();
    }
    ErrorSlot pathError;
    secret_password_clear_sync(pathKeyedSchema(), nullptr, pathError.out(), "service", service.c_str(), "account",
                               account.c_str(), "root", rootPath().c_str(), nullptr);
    // The previous version's item left would sign this root in again at its next read.
    ErrorSlot sharedError;
    secret_password_clear_sync(sharedCredentialSchema(), nullptr, sharedError.out(), "service", service.c_str(),
                               "account", account.c_str(), nullptr);
    return removed && !pathError.failed() && !sharedError.failed();
}

bool SecretServiceBackend::removeAll(const std::string& service) {
    // The accounts this root holds, in either of its own forms; the previous
    // version's items go for those accounts alone, never another account's
    // (a root of another account may still be signed in with one).
    const auto root = identity();
    const std::string path = rootPath();
    std::set<std::string> accounts =
        accountsOf(pathKeyedSchema(), "service", service.c_str(), "root", path.c_str(), nullptr);
    if (root) accounts.merge(accountsOf(credentialSchema(), "service", service.c_str(), "root-id", root->id.c_str(),
                                        nullptr));
    bool removed = true;
    for (const auto& account : accounts) removed = remove(service, account) && removed;
    return removed;
}

}  // namespace platform
