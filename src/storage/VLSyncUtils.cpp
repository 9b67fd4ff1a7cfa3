#include "storage/VLSyncUtils.h"

// Who is signed in, the operations' flags, the requests, and the download
// list's push and delete; the pulls are in VLSyncPulls.cpp, the history
// lists' push and delete in VLSyncHistory.cpp.
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "common/AppSettings.h"
#include "common/HttpUtils.h"
#include "storage/DBDownloadItem.h"
#include "storage/DatabaseQueue.h"
#include "storage/VelmoDatabase.h"
#include "storage/VLSyncPayload.h"

namespace {

std::mutex providerMutex;
VLSyncUtils::CurrentUserProvider provider;                // guarded by providerMutex
VLSyncUtils::SyncDownloadedHandler syncDownloadedHandler;  // guarded by providerMutex

std::array<std::atomic<bool>, 6> inFlight{};

// The download list sends one request at a time: the service applies a push
// and a removal of one song in the order they arrive, and two requests on
// their way may arrive in either order. What is asked meanwhile follows.
std::mutex downloadListMutex;
VLSyncUtils::DownloadListAgain downloadListAgain;  // guarded by downloadListMutex

std::atomic<bool>& flag(VLSyncUtils::Operation operation) { return inFlight[static_cast<size_t>(operation)]; }

}  // namespace

void VLSyncUtils::setCurrentUserProvider(CurrentUserProvider newProvider) {
    std::lock_guard guard(providerMutex);
    provider = std::move(newProvider);
}

std::optional<VLSyncUser> VLSyncUtils::currentUser() {
    CurrentUserProvider current;
    {
        std::lock_guard guard(providerMutex);
        current = provider;
    }
    if (!current) return std::nullopt;
    auto user = current();
    if (user && user->userID.empty()) return std::nullopt;
    return user;
}

bool VLSyncUtils::isInFlight(Operation operation) { return flag(operation).load(); }

bool VLSyncUtils::begin(Operation operation) { return !flag(operation).exchange(true); }

void VLSyncUtils::end(Operation operation) { flag(operation).store(false); }

void VLSyncUtils::post(const char* path, const VLSyncUser& user, std::vector<std::pair<std::string, std::string>> query,
                       std::vector<std::pair<std::string, std::string>> form,
                       std::function<void(const std::optional<std::string>& body)> done) {
    query.insert(query.begin(), {"token", user.token});
    form.insert(form.begin(), {"uid", user.userID});
    const std::string url = AppSettings::webApiUrl(path) + "?" + HttpUtils::queryString(query);
    auto finish = std::make_shared<std::function<void(const std::optional<std::string>&)>>(std::move(done));
    HttpUtils::doPost(
        url, form, [finish](const std::string& bytes) { (*finish)(bytes); },
        [finish](const platform::Error&) { (*finish)(std::nullopt); });
}

void VLSyncUtils::sendWhatIsOwed() {
    if (!currentUser()) return;
    // Each history push first looks for its rows whose answer was lost.
    pushManualHistory();
    pushAutoHistory();
    deleteManualHistory();
    deleteAutoHistory();
    pushDownload();  // the download list's removals go first
}

void VLSyncUtils::catchUp() {
    pullListsNotYetPulled();
    sendWhatIsOwed();
}

// --- downloads ---------------------------------------------------------------------

void VLSyncUtils::setSyncDownloadedHandler(SyncDownloadedHandler handler) {
    std::lock_guard guard(providerMutex);
    syncDownloadedHandler = std::move(handler);
}

VLSyncUtils::SyncDownloadedHandler VLSyncUtils::downloadedHandler() {
    std::lock_guard guard(providerMutex);
    return syncDownloadedHandler;
}

void VLSyncUtils::pushDownload() { pushDownloadStep(true); }

void VLSyncUtils::pushDownloadStep(bool removalsFirst) {
    auto user = currentUser();
    if (!user) return;
    // Every removal the user owes goes out with his next push, before it: a
    // song downloaded again waits for its old entry's removal, and a removal
    // kept apart for a song another account now holds has no other sender.
    if (removalsFirst) {
        deleteDownloadStep(true);
        return;
    }
    if (!beginDownloadList(Operation::PushDownload)) return;
    std::vector<std::string> md5sums;
    std::vector<VLSyncPayload::PushEntry> entries;
    for (const auto& item : DBDownloadItem::getAllPushableDownloadedItemsWithUserID(user->userID)) {
        if (!item->md5sum || item->md5sum->empty()) continue;
        md5sums.push_back(*item->md5sum);
        entries.push_back({*item->md5sum, "0"});  // a download carries no time for the service
    }
    if (entries.empty()) {
        endDownloadList(Operation::PushDownload);
        return;
    }
    post(kUpdatePath, *user, {{"type", kDownloadType}}, {{"data", VLSyncPayload::pushData(entries)}},
         [md5sums](const std::optional<std::string>& body) {
             if (!body || !VLSyncPayload::isAccepted(*body)) {
                 endDownloadList(Operation::PushDownload);
                 return;
             }
             // One transaction on the database's queue; the list's next
             // request starts once the marks are kept.
             DatabaseQueue::inTransactionAsync(
                 VelmoDatabase::queue(),
                 [md5sums](SQLite::Database& db, bool&) { DBDownloadItem::markDownloadItemsPushed(md5sums, db); },
                 [](bool) { endDownloadList(Operation::PushDownload); });
         });
}

void VLSyncUtils::deleteDownload() { deleteDownloadStep(false); }

void VLSyncUtils::deleteDownloadStep(bool thenPush) {
    auto user = currentUser();
    if (!user) return;
    if (!beginDownloadList(Operation::DeleteDownload, thenPush)) return;
    auto owed = DBDownloadItem::getAllOwedRemovalsWithUserID(user->userID);
    if (owed.empty()) {
        endDownloadList(Operation::DeleteDownload);
        if (thenPush) pushDownloadStep(false);
        return;
    }
    // A song may be owed twice (its row and a removal kept apart): it is named once.
    std::vector<std::string> md5sums;
    std::set<std::string> named;
    for (const auto& removal : owed)
        if (named.insert(removal.md5sum).second) md5sums.push_back(removal.md5sum);
    post(kDeletePath, *user, {{"type", kDownloadType}}, {{"data", VLSyncPayload::deleteData(md5sums)}},
         [owed, thenPush, userID = user->userID](const std::optional<std::string>& body) {
             auto then = [thenPush](int pushable) {
                 endDownloadList(Operation::DeleteDownload);
                 // Songs downloaded again over a removal go out once it is confirmed.
                 if (thenPush || pushable > 0) pushDownloadStep(false);
             };
             if (!body || !VLSyncPayload::isAccepted(*body)) {
                 then(0);
                 return;
             }
             // The confirmations are one transaction on the database's queue.
             auto pushable = std::make_shared<int>(0);
             DatabaseQueue::inTransactionAsync(
                 VelmoDatabase::queue(),
                 [owed, userID, pushable](SQLite::Database& db, bool&) {
                     *pushable = DBDownloadItem::confirmDownloadItemsRemoved(userID, owed, db);
                 },
                 [then, pushable](bool committed) { then(committed ? *pushable : 0); });
         });
}

bool VLSyncUtils::beginDownloadList(Operation operation, bool thenPush) {
    std::lock_guard guard(downloadListMutex);
    if (flag(Operation::PushDownload).load() || flag(Operation::DeleteDownload).load()) {
        // Asked again while a request runs: what it asked goes out after it.
        (operation == Operation::DeleteDownload ? downloadListAgain.removals : downloadListAgain.push) = true;
        if (thenPush) downloadListAgain.push = true;
        return false;
    }
    flag(operation).store(true);
    return true;
}

void VLSyncUtils::endDownloadList(Operation operation) {
    DownloadListAgain again;
    {
        std::lock_guard guard(downloadListMutex);
        flag(operation).store(false);
        again = std::exchange(downloadListAgain, DownloadListAgain{});
    }
    if (again.removals)
        deleteDownloadStep(again.push);
    else if (again.push)
        pushDownloadStep(true);
}
