/*
 * Passes every token call to the shared platform credential store under one fixed service name,
 * keyed by user id; removeAll clears every user's token there.
 */
#include "storage/UserTokenStore.h"

#include "platform/services/CredentialStore.h"

std::optional<std::string> UserTokenStore::token(const std::string& userID) {
    return platform::CredentialStore::shared().secret(kService, userID);
}

bool UserTokenStore::setToken(const std::string& userID, const std::string& token) {
    return platform::CredentialStore::shared().setSecret(kService, userID, token);
}

bool UserTokenStore::removeAll() { return platform::CredentialStore::shared().removeAll(kService); }
