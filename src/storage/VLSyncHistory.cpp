// The history lists' push and delete of VLSyncUtils: which rows each sends
// and what its answer does to them (the row states are DBHistory2Item's).
#include "storage/VLSyncUtils.h"

#include <set>

#include "storage/DBHistory2Item.h"
#include "storage/HistoryPushMarks.h"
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

}  // namespace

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
    if (isInFlight(deleteOf(operation))) return;
    if (!user || !begin(operation)) return;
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
        // Read up to the newest entry, and not found: they never arrived.
        const auto unheard = HistoryPushMarks::answerUnknown(table, userID, *VelmoDatabase::queue());
        if (!unheard.empty() && !HistoryPushMarks::markUnsent(table, unheard, *VelmoDatabase::queue())) {
            end(operation);
            return;
        }
        sendPush(*now, table, type, operation, true);
    });
}

void VLSyncUtils::sendPush(const VLSyncUser& user, const char* table, const char* type, Operation operation,
                           bool settled) {
    // A removal begun while the look-up ran goes first; its end pushes.
    if (isInFlight(deleteOf(operation))) {
        end(operation);
        return;
    }
    std::vector<std::int64_t> ids;
    std::vector<VLSyncPayload::PushEntry> entries;
    for (const auto& row : VelmoDatabase::getAllPushableHistorys(table, user.userID)) {
        if (row->tracks.size() != 1) continue;  // the store already narrows to one song; stay safe
        ids.push_back(row->historyID);
        entries.push_back({row->tracks.front().md5, row->time});
    }
    // Marked before they go: an answer lost on the way must not leave them
    // looking never sent.
    if (entries.empty() || !HistoryPushMarks::markSending(table, ids, *VelmoDatabase::queue())) {
        end(operation);
        // Rows the look-up found may owe their removal.
        if (settled) deleteIfOwed(table, type, operation);
        return;
    }
    post(kUpdatePath, user, {{"type", type}}, {{"data", VLSyncPayload::pushData(entries)}},
         [table, type, ids, operation, settled](const std::optional<std::string>& body) {
             const bool accepted = body && VLSyncPayload::isAccepted(*body);
             if (accepted)
                 for (auto id : ids) VelmoDatabase::markHistoryPushedInTable(table, id);
             else if (body && VLSyncPayload::isRefused(*body))
                 HistoryPushMarks::markUnsent(table, ids, *VelmoDatabase::queue());
             // Anything else may follow a push the service kept: the rows stay
             // "sent, answer unknown" until a look-up has looked for them.
             end(operation);
             // A removal made while the push was on its way waited for it.
             if (accepted || settled) deleteIfOwed(table, type, operation);
         });
}

void VLSyncUtils::deleteIfOwed(const char* table, const char* type, Operation push) {
    auto user = currentUser();
    if (!user || VelmoDatabase::getAllRemovableHistoryFromTable(table, user->userID).ids.empty()) return;
    deleteHistory(table, type, deleteOf(push));
}

void VLSyncUtils::deleteHistory(const char* table, const char* type, Operation operation) {
    auto user = currentUser();
    if (!user || !begin(operation)) return;
    if (VelmoDatabase::getAllRemovableHistoryFromTable(table, user->userID).md5s.empty()) {
        end(operation);
        return;
    }
    // The delete names songs and takes every entry of them: what the service
    // holds is learnt first, so a recognition another computer pushed since
    // the last pull becomes a kept row here and keeps its song.
    lookUpHistory(table, type, [table, type, operation, userID = user->userID](bool readToNewest) {
        auto now = currentUser();
        if (!readToNewest || !now || now->userID != userID) {
            end(operation);
            return;
        }
        auto removable = VelmoDatabase::getAllRemovableHistoryFromTable(table, userID);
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
                 if (body && VLSyncPayload::isAccepted(*body)) VelmoDatabase::markHistoryRemovedInTable(table, ids, 2);
                 end(operation);
                 // A recognition of a named song made meanwhile went out only now.
                 pushHistory(table, type, pushOf(operation));
             });
    });
}
