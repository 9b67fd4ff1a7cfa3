#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/VLSyncPayload.h"

class DatabaseQueue;

// A push's marks on a history (HistoryPushMarks' moves) made in short steps
// on the database's queue (DatabaseSteps), each its own transaction: a heavy
// user's first push is tens of thousands of rows, and one block of them
// held every read behind it and ran past the queue's bounds on a busy
// machine. No step needs the others: a row marked "sent, answer unknown"
// whose push never went (a refused step, the program ending between
// steps) is settled by the look-up the next push makes first, and an
// answer's marks left half made leave the rest "sent, answer unknown", as
// a lost answer does.
namespace HistoryPushSteps {

// Rows one step reads and marks at most: well within the queue's longest
// step on this machine.
inline constexpr int kRowsAStep = 500;

// The push's own rows, read and marked "sent, answer unknown" before the
// request goes.
struct Marked {
    std::vector<std::int64_t> ids;
    std::vector<VLSyncPayload::PushEntry> entries;
};

// Settled (a look-up read up to the newest entry and did not find the
// user's rows still "sent, answer unknown"): those go back to never sent
// first. Then (andMark) the user's rows never sent are read and marked, a
// share a step. done on the main queue: whether every step was committed, and the
// rows marked (also when a step was refused: the caller puts them back).
void markPush(const std::shared_ptr<DatabaseQueue>& queue, std::string_view table, const std::string& userID,
              bool settled, bool andMark, std::function<void(bool marked, const Marked& rows)> done,
              int rowsAStep = kRowsAStep);

// The moves an answer (or a push that does not go) makes on its rows.
enum class Move { Pushed, Unsent };
// ids move a share a step; done(every step committed) on the main queue.
void move(const std::shared_ptr<DatabaseQueue>& queue, std::string_view table, std::vector<std::int64_t> ids,
          Move to, std::function<void(bool moved)> done, int rowsAStep = kRowsAStep);

}  // namespace HistoryPushSteps
