/*
 * Carries out sign-up, e-mail login, social-network login and the profile fetch that ends every
 * login, all as web-API calls that report through a UserManager::Completion. Each successful login
 * ends in continueAfterLogin, which hands the uid and token from the login answer to
 * fetchProfileAndInstall. That fetch builds a fresh user from the profile answer and installs it,
 * either as a new sign-in or as a refresh checked against a ticket taken before the request.
 * Transport errors go straight to the completion.
 */
#include "services/UserLogin.h"

#include <nlohmann/json.hpp>

#include "common/UnreadableAnswer.h"
#include "services/ProfilePhotoCache.h"
#include "common/ApiAnswer.h"
#include "common/AppSettings.h"
#include "common/DictionaryAccessors.h"
#include "common/HttpUtils.h"
#include "common/NotKeptAlert.h"
#include "common/VLError.h"
#include "common/VLPushUtils.h"
#include "platform/services/SocialAuthService.h"
#include "recognition/RecordSingleton.h"

namespace {

using Completion = UserManager::Completion;

void succeed(const Completion& block) {
    if (block) block(true, std::nullopt);
}

void failWith(const Completion& block, const platform::Error& error) {
    if (block) block(false, error);
}

// Adapts a completion into the failure callback HttpUtils expects, passing the platform error
// through untouched.
HttpUtils::Failure passTransportError(Completion block) {
    return [block](const platform::Error& error) { failWith(block, error); };
}

// Counts must fit an unsigned field, so a negative value such as -3 is stored as 0.
std::uint32_t counter(const nlohmann::json& answer, const char* key) {
    auto value = integerForKey(answer, key);
    return value < 0 ? 0 : static_cast<std::uint32_t>(value);
}

// The login answers' common ending: status 1 with a usable uid goes on to
// the profile, anything else is the given failure.
void continueAfterLogin(const nlohmann::json& answer, const std::string& loginType, const Completion& block) {
    std::string uid = stringForKey(answer, "uid");
    // An id that cannot name the user's own database is no login.
    if (uid.empty()) {
        failWith(block, VLError::errorWithCode(VLError::LoginFailed));
        return;
    }
    // The login answer gives only uid and token; the profile fields come from this separate fetch,
    // installed as a new sign-in rather than a refresh.
    UserLogin::fetchProfileAndInstall(uid, stringForKey(answer, "token"), loginType, /*refresh=*/false, block);
}

}  // namespace

std::string UserLogin::deviceIdentifier() {
    auto uuid = RecordSingleton::getInstance()->uuid();
    // Before the recorder state has it, the same stored identifier.
    return uuid.empty() ? VLPushUtils::deviceIdentifier() : uuid;
}

void UserLogin::signUp(const std::string& email, const std::string& password, Completion block) {
    HttpUtils::doPost(
        AppSettings::webApiUrl(std::string(UserManager::kRegisterPath) + "?type=new"),
        {{"email", email}, {"passwd", password}},
        [block](const std::string& bytes) {
            auto answer = ApiAnswer::decode(bytes);
            // An answer that is not a JSON object counts as status -1 and so falls to
            // SignupFailed. Only status 1 succeeds and only status 2 means the address is taken.
            // Signing up installs nobody.
            long status = answer.is_object() ? integerForKey(answer, "status") : -1;
            if (status == 1)
                succeed(block);
            else if (status == 2)
                failWith(block, VLError::errorWithCode(VLError::EmailExists));
            else
                failWith(block, VLError::errorWithCode(VLError::SignupFailed));
        },
        passTransportError(block));
}

void UserLogin::logInWithEmail(const std::string& email, const std::string& password, Completion block) {
    HttpUtils::doPost(
        AppSettings::webApiUrl(UserManager::kLocalLoginPath),
        {{"email", email}, {"passwd", password}, {"uuid", deviceIdentifier()}},
        [block](const std::string& bytes) {
            auto answer = ApiAnswer::decode(bytes);
            if (!answer.is_object()) {
                failWith(block, VLError::errorWithCode(VLError::LoginFailed));
                return;
            }
            long status = integerForKey(answer, "status");
            if (status == 1) {
                continueAfterLogin(answer, UserManager::kLoginTypeEmail, block);
            } else if (status == 0 && stringForKey(answer, "msg") == "there is no such user") {
                failWith(block, VLError::errorWithCode(VLError::UserNotExists));
            } else {
                failWith(block, VLError::errorWithCode(VLError::LoginFailed));
            }
        },
        passTransportError(block));
}

void UserLogin::logInWithShareType(int platformType, const std::string& from, Completion block) {
    platform::SocialAuthService::Options options;
    options.autoAuth = true;
    options.allowCallback = true;
    options.viewStyle = 1;
    options.hideBranding = true;
    platform::SocialAuthService::shared().getUserInfo(
        platformType, options, [from, block](const platform::SocialAuthService::Result& result) {
            if (!result.success) {
                // The sharing service's own code and description become the error, so a network
                // login that was refused or cancelled reaches the caller as the service reported
                // it.
                failWith(block, VLError::errorWithCode(result.errorCode, result.errorDescription));
                return;
            }
            const auto& user = result.user;
            // A value the network does not give is sent as an empty text.
            nlohmann::json info = {
                {"photourl", user.profileImage.value_or("")},
                {"nickname", user.nickname.value_or("")},
                {"idesc", user.description.value_or("")},
                {"sex", user.gender ? std::to_string(*user.gender) : std::string()},
            };
            // Compact JSON with non-ASCII kept as is; any invalid UTF-8 in the network's fields is
            // replaced instead of throwing, so a bad nickname cannot stop the login.
            std::string userInfo = info.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            HttpUtils::doPost(
                AppSettings::webApiUrl(UserManager::kExtraLoginPath),
                {{"ouid", user.uid}, {"from", from}, {"uuid", deviceIdentifier()}, {"user_info", userInfo}},
                [from, block](const std::string& bytes) {
                    auto answer = ApiAnswer::decode(bytes);
                    if (answer.is_object() && integerForKey(answer, "status") == 1)
                        continueAfterLogin(answer, from, block);
                    else
                        failWith(block, VLError::errorWithCode(VLError::LoginFailed));
                },
                passTransportError(block));
        });
}

void UserLogin::fetchProfileAndInstall(const std::string& uid, const std::string& token,
                                       const std::string& loginType, bool refresh, Completion block) {
    // The failure code for an unusable answer depends on whether this is a first sign-in or a
    // refresh.
    const long badAnswer = refresh ? VLError::UpdateUserInfoFailed : VLError::LoginFailed;
    // A refresh rebuilds the sign-in it was asked under; once the user signed
    // out or someone signed in, or a refresh asked later was installed, its
    // answer must not bring the older state back.
    const auto ticket = UserManager::beginRefresh();
    // Every fetch takes a ticket, a first sign-in included, so each one also advances the count of
    // refreshes asked; only a refresh checks the ticket afterwards.
    HttpUtils::doGet(
        AppSettings::webApiUrl(std::string(UserManager::kDisplayInfoPath) + "?" +
                               HttpUtils::queryString({{"obj_uid", uid}})),
        [uid, token, loginType, badAnswer, refresh, ticket, block](const std::string& bytes) {
            // This is an early exit for a refresh whose sign-in has already changed.
            // installRefreshed checks the generation again under its lock, because it can still
            // change before then. A first sign-in never exits here.
            if (refresh && UserManager::signInGeneration() != ticket.generation) {
                failWith(block, VLError::errorWithCode(badAnswer));
                return;
            }
            auto answer = ApiAnswer::decode(bytes);
            // A refresh whose answer cannot be read leaves the profile shown
            // as it was, and the page says why it did not change.
            if (refresh && answer.is_discarded()) {
                failWith(block, UnreadableAnswer::error(VLError::errorWithCode(badAnswer)));
                return;
            }
            // A profile answers with its keys alone; a status other than 1 is
            // the service refusing (an id it does not know), not a profile
            // whose every field is empty.
            if (!answer.is_object() || (answer.contains("status") && integerForKey(answer, "status") != 1)) {
                failWith(block, VLError::errorWithCode(badAnswer));
                return;
            }
            // The checks above accept {"nickname":"a"} and {"status":1,"nickname":"a"} as profiles
            // and refuse {"status":0}. The user is built new, so any field the answer lacks stays
            // empty or zero instead of keeping the old value.
            auto user = UserManager::initWithUserID(uid);
            user->setToken(token);
            user->setUserName(nameForKey(answer, "nickname"));
            user->setDesc(boundedStringForKey(answer, "idesc"));
            auto tag = answer.find("tag");
            // The tag list is kept only when its own status is 1 and its content is an array,
            // stored as compact JSON text; otherwise the tag stays empty.
            if (tag != answer.end() && tag->is_object() && integerForKey(*tag, "status") == 1) {
                auto content = tag->find("content");
                if (content != tag->end() && content->is_array())
                    user->setTag(content->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
            }
            user->setIconUrl(stringForKey(answer, "photourl"));
            user->setFollowCount(counter(answer, "following_cnt"));
            user->setFanCount(counter(answer, "followed_by_cnt"));
            user->setCollectCount(counter(answer, "collect_cnt"));
            user->setShareCount(counter(answer, "feed"));
            user->setTaskCount(counter(answer, "ask"));
            user->setSex(stringForKey(answer, "sex"));
            user->setPhototime(stringForKey(answer, "photo_time"));
            user->setLoginType(loginType);
            // Taken before the install, so the photo-time comparison below still sees the user
            // being replaced.
            auto previous = UserManager::currentUser();
            bool kept = true;
            if (!refresh) {
                // A first sign-in is installed even when the save fails; kept then only records
                // that the row or the token was not stored.
                kept = UserManager::installAndSave(user);
            } else if (!UserManager::installRefreshed(user, ticket)) {
                failWith(block, VLError::errorWithCode(badAnswer));
                return;
            }
            // When the same account's photo time changed, the cached photo for the new icon
            // address is dropped so the new picture loads. A different account or an unchanged
            // time keeps the cache.
            if (previous && previous->userID() == uid && previous->phototime() != user->phototime())
                forgetCachedProfilePhoto(user->iconUrl());
            // A refresh that passed installRefreshed reports plain success, since kept stays true
            // on that path. Only a first sign-in whose save failed gives success together with the
            // not-kept error.
            if (kept)
                succeed(block);
            else if (block)
                block(true, NotKeptAlert::signInError());
        },
        passTransportError(block));
}
