#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "records/DBMsgItem.h"

class DatabaseQueue;

// Stores the letters a poll brought in steps on the user's database queue:
// a first poll may bring thousands, and a read the screen makes meanwhile
// waits for one step at most. Each step is its own transaction; the next
// is handed over only from the previous one's end on the main queue.
//
// The letters go oldest first, so what a cut-off store (the program's end,
// a step the store refused) leaves kept is everything up to some time: the
// next poll asks from the newest time kept and brings the rest again.
//
// Threads: started and finished on the main thread.
class LetterStoreSteps {
public:
    // Letters one step stores: a step ends well within 50 ms of work.
    static constexpr std::size_t kLettersAStep = 500;

    // done runs on the main queue with how many letters were new and
    // whether every step was committed.
    static void store(std::shared_ptr<DatabaseQueue> queue, std::vector<std::shared_ptr<DBMsgItem>> letters,
                      std::function<void(int stored, bool committed)> done);
};
