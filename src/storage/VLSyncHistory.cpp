// The history lists' push and delete of VLSyncUtils: which rows each sends
// and what its answer does to them (the row states are DBHistory2Item's).
#include "storage/VLSyncUtils.h"

#include <array>
#include <atomic>
#include <memory>
#include <set>

#include "storage/DBHistory2Item.h"
#include "storage/DatabaseQueue.h"
#include "storage/HistoryPushMarks.h"
#include "storage/HistoryPushSteps.h"
#include "storage/RemovableHistoryLook.h"
#include "storage/VLSyncPayload.h"
#include "storage/VelmoDatabase.h"

namespace {

VLSyncUtils::Operation deleteOf(VLSyncUtils::Operation push) {
    return push == VLSyncUtils::Operation::PushManual ? VLSyncUtils::Operation::DeleteManual
                                                      : VLSyncUtils::Operation::DeleteAuto;
}

VLSyncUtils::Operation pushOf(VLSyncUtils::Operation removal) {
    return removal == VLSyncUtils::Operation::DeleteManual ? VLSyncUtils::Operation::PushManual
                                                           : VLSyncUtils::Operation::PushAuto;
}

// A push asked while its list's removal was on its way, by list (manual,
// automatic); the removal's end that sends nothing pushes for it.
std::array<std::atomic<bool>, 2> pushWaiting{};

std::atomic<bool>& pushWaitingOf(VLSyncUtils::Operation push) {
    return pushWaiting[push == VLSyncUtils::Operation::PushManual ? 0 : 1];
}

}  // namespace

void VLSyncUtils::waitForRemoval(Operation push) { pushWaitingOf(push).store(true); }

bool VLSyncUtils::pushWaitedForRemoval(Operation push) { return pushWaitingOf(push).exchange(false); }

void VLSyncUtils::pushManualHistory() { pushHistory(DBHistory2Item::kManualTable, kManualType, Operation::PushManual); }
void VLSyncUtils::pushAutoHistory() { pushHistory(DBHistory2Item::kAutoTable, kAutoType, Operation::PushAuto); }
void VLSyncUtils::deleteManualHistory() {
    deleteHistory(DBHistory2Item::kManualTable, kManualType, Operation::DeleteManual);
}
void VLSyncUtils::deleteAutoHistory() { deleteHistory(DBHistory2Item::kAutoTable, kAutoType, Operation::DeleteAuto); }

void VLSyncUtils::pushHistory(const char* table, const char* type, Operation operation) {
    auto user = currentUser();
    // A removal on its way names songs: a recognition of one of them pushed
    // now might arrive first and be dropped with it. Its end pushes.
    if (isInFlight(deleteOf(operation))) {
        waitForRemoval(operation);
        return;
    }
    if (!user || !begin(operation)) return;
    pushWaitedForRemoval(operation);  // this push is the one that waited
    // Rows whose push lost its answer are looked for first: a push of the
    // list sent now would be the second copy of any that arrived. The push
    // flag stays set meanwhile, so no push of the list goes out after the
    // look-up began.
    if (HistoryPushMarks::answerUnknown(table, user->userID, *VelmoDatabase::queue()).empty()) {
        sendPush(*user, table, type, operation, false);
        return;
    }
    lookUpHistory(table, type, [table, type, operation, userID = user->userID](bool readToNewest) {
        auto now = currentUser();
        // Not read up to the newest entry: whether they arrived is still
        // unknown; they wait for the next push or start.
        if (!readToNewest || !now || now->userID != userID) {
            end(operation);
            return;
        }
        // Read up to the newest entry, and not found: they never arrived;
        // they go back to never sent in the push's own marking.
        sendPush(*now, table, type, operation, true);
    });
}

void VLSyncUtils::sendPush(const VLSyncUser& user, const char* table, const char* type, Operation operation,
                           bool settled) {
    // A removal begun while the look-up ran goes first; its end pushes.
    const bool removalFirst = isInFlight(deleteOf(operation));
    // The rows are read and marked on the database's queue, never on the
    // main thread, in short steps: a heavy user's first push is thousands
    // of rows. Marked before they go: an answer lost on the way must not
    // leave them looking never sent. The queue is serial, so any read
    // handed to it later (a delete's, a look-up's) sees the marks. Settled:
    // a look-up read up to the newest entry did not find the rows still
    // "sent, answer unknown"; they never arrived and go back to never sent.
    HistoryPushSteps::markPush(
        VelmoDatabase::queue(), table, user.userID, settled, !removalFirst,
        [user, table, type, operation, settled, removalFirst](bool committed, const HistoryPushSteps::Marked& push) {
            if (removalFirst) {
                end(operation);
                // The removal's end pushes for this one; a removal that
                // ended meanwhile found it on its way and pushed nothing.
                if (isInFlight(deleteOf(operation)))
                    waitForRemoval(operation);
                else
                    pushHistory(table, type, operation);
                return;
            }
            // A marking refused does not go out: the rows its steps marked
            // go back to never sent, and the push ends once they have.
            if (!committed || push.entries.empty()) {
                auto finish = [table, type, operation, settled](bool) {
                    end(operation);
                    // Rows the look-up found may owe their removal.
                    if (settled) deleteIfOwed(table, type, operation);
                };
                if (push.ids.empty())
                    finish(true);
                else
                    HistoryPushSteps::move(VelmoDatabase::queue(), table, push.ids, HistoryPushSteps::Move::Unsent,
                                           std::move(finish));
                return;
            }
            // The user left (signed out, or another signed in) while the rows
            // were read and marked: nothing goes out in his name, and his rows
            // go back to never sent before the push ends.
            if (auto now = currentUser(); !now || now->userID != user.userID) {
                HistoryPushSteps::move(VelmoDatabase::queue(), table, push.ids, HistoryPushSteps::Move::Unsent,
                                       [operation](bool) { end(operation); });
                return;
            }
            post(kUpdatePath, user, {{"type", type}}, {{"data", VLSyncPayload::pushData(push.entries)}},
                 [table, type, ids = push.ids, operation, settled](const std::optional<std::string>& body) {
                     answerPush(table, type, operation, settled, ids, body);
                 });
        });
}

void VLSyncUtils::answerPush(const char* table, const char* type, Operation operation, bool settled,
                             const std::vector<std::int64_t>& ids, const std::optional<std::string>& body) {
    const bool accepted = body && VLSyncPayload::isAccepted(*body);
    const bool refused = !accepted && body && VLSyncPayload::isRefused(*body);
    // A removal made while the push was on its way waited for it.
    auto then = [table, type, operation, owesRemoval = accepted || settled](bool) {
        end(operation);
        if (owesRemoval) deleteIfOwed(table, type, operation);
    };
    // Anything else may follow a push the service kept: the rows stay "sent,
    // answer unknown" until a look-up has looked for them.
    if (!accepted && !refused) {
        then(true);
        return;
    }
    // One answer's marks are made on the database's queue in short steps;
    // the main thread goes on, and the list's next operation starts once
    // they are kept (the push stays on its way until then). A step refused
    // leaves the rest "sent, answer unknown", as a lost answer does.
    HistoryPushSteps::move(VelmoDatabase::queue(), table, ids,
                           accepted ? HistoryPushSteps::Move::Pushed : HistoryPushSteps::Move::Unsent,
                           std::move(then));
}

void VLSyncUtils::deleteIfOwed(const char* table, const char* type, Operation push) {
    auto user = currentUser();
    if (!user || !DBHistory2Item::owesRemovalInTable(table, user->userID, *VelmoDatabase::queue())) return;
    deleteHistory(table, type, deleteOf(push));
}

void VLSyncUtils::removableThen(const char* table, const std::string& userID,
                                std::function<void(const RemovableHistory&)> then) {
    // Which removals may go is decided over every shown row of the user: it
    // is read and parsed on the database's queue in short steps, and the
    // main thread hears the outcome through the main queue. Being reads
    // handed to the serial queue, they see every write handed over before
    // them.
    RemovableHistoryLook::run(VelmoDatabase::queue(), table, userID, std::move(then));
}

void VLSyncUtils::deleteHistory(const char* table, const char* type, Operation operation) {
    auto user = currentUser();
    if (!user || !begin(operation)) return;
    // The common case, nothing removed here that the service knows, ends
    // at once.
    if (!DBHistory2Item::owesRemovalInTable(table, user->userID, *VelmoDatabase::queue())) {
        end(operation);
        return;
    }
    removableThen(table, user->userID, [table, type, operation, userID = user->userID](const RemovableHistory& first) {
        if (first.md5s.empty()) {
            end(operation);
            // A push asked while this was worked out waited for it.
            if (pushWaitedForRemoval(pushOf(operation))) pushHistory(table, type, pushOf(operation));
            return;
        }
        // The delete names songs and takes every entry of them: what the
        // service holds is learnt first, so a recognition another computer
        // pushed since the last pull becomes a kept row here and keeps its
        // song.
        lookUpHistory(table, type, [table, type, operation, userID](bool readToNewest) {
            auto now = currentUser();
            if (!readToNewest || !now || now->userID != userID) {
                end(operation);
                // Nothing was named: a push of the user's that waited goes now.
                if (now && now->userID == userID && pushWaitedForRemoval(pushOf(operation)))
                    pushHistory(table, type, pushOf(operation));
                return;
            }
            removableThen(table, userID, [table, type, operation, userID](const RemovableHistory& removable) {
                sendDelete(table, type, operation, userID, removable);
            });
        });
    });
}

void VLSyncUtils::sendDelete(const char* table, const char* type, Operation operation, const std::string& userID,
                             const RemovableHistory& removable) {
    auto now = currentUser();
    // The user left while the rows were read: nothing goes in his name.
    if (!now || now->userID != userID) {
        end(operation);
        return;
    }
    if (removable.md5s.empty()) {
        end(operation);
        pushHistory(table, type, pushOf(operation));
        return;
    }
    // Two removed rows of one song: the song is named once.
    std::vector<std::string> md5s;
    std::set<std::string> named;
    for (const auto& md5 : removable.md5s)
        if (named.insert(md5).second) md5s.push_back(md5);
    post(kDeletePath, *now, {{"type", type}}, {{"data", VLSyncPayload::deleteData(md5s)}},
         [table, type, ids = removable.ids, operation](const std::optional<std::string>& body) {
             auto then = [table, type, operation](bool) {
                 end(operation);
                 // A recognition of a named song made meanwhile went out only now.
                 pushHistory(table, type, pushOf(operation));
             };
             if (!body || !VLSyncPayload::isAccepted(*body)) {
                 then(false);
                 return;
             }
             // The confirmations are one transaction on the database's
             // queue; the push that follows reads after them.
             DatabaseQueue::inTransactionAsync(
                 VelmoDatabase::queue(),
                 [table, ids](SQLite::Database& db, bool&) { DBHistory2Item::markRemovedInTable(table, ids, 2, db); },
                 std::move(then));
         });
}
