#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "storage/DBHistory2Item.h"

class DatabaseQueue;

// The look for the removals of a history the service may be told (the rule
// is DBHistory2Item::getAllRemovableHistoryFromTable's), cut into short
// steps on the database's queue: a heavy user's history is hundreds of
// thousands of rows, each answer parsed for its song, which in one block
// held every read behind it for seconds.
//
// The steps: the rows removed here that the service knows (the candidates),
// then every row of the table by rowid, a bounded number a step, noting the
// candidates' songs the user keeps. Rows are never given an id below one
// already used (the tables count their ids on), so a row written between
// two steps is met by the walk when it comes later; a row that became
// removed behind the walk counts as kept, which only holds a removal back
// until the next look. So a song is named only when no kept row of it was
// left when the walk passed it, nor written after.
namespace RemovableHistoryLook {

// Rows a step reads at most: well within the queue's longest step on this
// machine (a few milliseconds for the rows parsed).
inline constexpr int kRowsAStep = 1000;

// then(removable) on the main queue; nothing when a step was refused.
void run(const std::shared_ptr<DatabaseQueue>& queue, std::string_view table, const std::string& userID,
         std::function<void(const RemovableHistory&)> then, int rowsAStep = kRowsAStep);

}  // namespace RemovableHistoryLook
