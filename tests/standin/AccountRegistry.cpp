/*
 * Keeps one token per user id, the nickname and icon facts of each user, and the new-account
 * listeners, all behind one mutex so every service shares one account state.
 */
#include "standin/AccountRegistry.h"

#include <random>

namespace standin {

void AccountRegistry::admit(const std::string& uid, const std::string& token) {
    std::lock_guard guard(mutex_);
    tokens_[uid] = token;
}

std::string AccountRegistry::issueToken(const std::string& uid) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device source;
    std::string token = "t";
    // Token is the letter t plus 32 random hex digits, 33 characters in all; admit replaces any
    // earlier token, which then stops being accepted.
    for (int i = 0; i < 32; ++i) token += kDigits[source() % 16];
    admit(uid, token);
    return token;
}

void AccountRegistry::expire(const std::string& uid) {
    std::lock_guard guard(mutex_);
    tokens_.erase(uid);
}

bool AccountRegistry::accepts(const std::string& uid, const std::string& token) const {
    // Empty ids or tokens are refused before locking, so even an admitted empty token is never
    // accepted.
    if (uid.empty() || token.empty()) return false;
    std::lock_guard guard(mutex_);
    auto found = tokens_.find(uid);
    return found != tokens_.end() && found->second == token;
}

std::optional<std::string> AccountRegistry::tokenOf(const std::string& uid) const {
    std::lock_guard guard(mutex_);
    auto found = tokens_.find(uid);
    if (found == tokens_.end()) return std::nullopt;
    return found->second;
}

void AccountRegistry::setFacts(const std::string& uid, Facts facts) {
    std::lock_guard guard(mutex_);
    facts_[uid] = std::move(facts);
}

std::optional<AccountRegistry::Facts> AccountRegistry::facts(const std::string& uid) const {
    std::lock_guard guard(mutex_);
    auto found = facts_.find(uid);
    if (found == facts_.end()) return std::nullopt;
    return found->second;
}

void AccountRegistry::addNewAccountListener(NewAccountListener listener) {
    std::lock_guard guard(mutex_);
    listeners_.push_back(std::move(listener));
}

void AccountRegistry::announceNewAccount(const std::string& uid) const {
    // Listeners are copied under the lock and called outside it, so a listener can call back into
    // the registry without deadlocking.
    std::vector<NewAccountListener> listeners;
    {
        std::lock_guard guard(mutex_);
        listeners = listeners_;
    }
    for (const auto& listener : listeners) listener(uid);
}

}  // namespace standin
