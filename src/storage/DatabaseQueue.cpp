#include "storage/DatabaseQueue.h"

#include <sys/stat.h>

#include <map>
#include <optional>
#include <stdexcept>

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/DamagedFile.h"
#include "platform/foundation/FlushOnExit.h"
#include "platform/foundation/LongMainThreadWait.h"
#include "platform/foundation/RunLoop.h"
#include "storage/ForeignSchema.h"
#include "storage/StoreLog.h"
#include "storage/TemporaryFilesVfs.h"

namespace {

// The open queues of the process by file, so a second open of a file reuses
// its handle instead of racing it with a second connection.
struct Registry {
    std::mutex mutex;
    std::map<std::filesystem::path, std::weak_ptr<DatabaseQueue>> queues;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// The file's name with its folder resolved, but not the name itself: a
// name that is a link stays the name (inside the data root), so that what
// is set aside is the link, never its target.
std::filesystem::path registryKey(const std::filesystem::path& path) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec).lexically_normal();
    if (ec || absolute.filename().empty()) return path.lexically_normal();
    auto folder = std::filesystem::weakly_canonical(absolute.parent_path(), ec);
    return ec ? absolute : folder / absolute.filename();
}

// Why what the name leads to cannot be opened as a database, or nothing when
// it can: a regular file, no file yet, or a link the user made to a regular
// file (followed, as every stored file's is).
std::optional<std::string> unusable(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    if (S_ISREG(info.st_mode)) return std::nullopt;
    if (!S_ISLNK(info.st_mode)) return "not a regular file";
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) return "a link that leads to no file";
    if (!S_ISREG(target.st_mode)) return "a link to no regular file";
    return std::nullopt;
}


// A block's done on its way to the main queue. It is run by the main
// queue's task, or by the process's end when that comes first; whichever
// takes it runs it, once. The hold on the queue goes with it.
struct OwedDone {
    std::function<void(bool committed)> done;
    bool committed = false;
    std::shared_ptr<DatabaseQueue> held;
    std::atomic<bool> taken{false};
};

// The dones handed to the main queue and not yet run, in the order their
// blocks ran. Only the main queue's task owns one: a loop reset for the
// next test drops it, and the end finds it gone.
struct OwedDones {
    std::mutex mutex;
    std::vector<std::weak_ptr<OwedDone>> owed;
};

OwedDones& owedDones() {
    static OwedDones instance;
    return instance;
}

void runOwed(const std::shared_ptr<OwedDone>& owed) {
    if (owed->taken.exchange(true)) return;
    auto done = std::move(owed->done);
    auto held = std::move(owed->held);
    if (done) done(owed->committed);
}

void handToMain(std::shared_ptr<DatabaseQueue> held, std::function<void(bool)> done, bool committed) {
    auto owed = std::make_shared<OwedDone>();
    owed->done = std::move(done);
    owed->committed = committed;
    owed->held = std::move(held);
    {
        auto& all = owedDones();
        std::lock_guard guard(all.mutex);
        std::erase_if(all.owed, [](const std::weak_ptr<OwedDone>& entry) { return entry.expired(); });
        all.owed.push_back(owed);
    }
    platform::DispatchQueue::main()->async([owed = std::move(owed)] { runOwed(owed); });
}

// Every open queue's blocks handed over so far have run when this returns.
void runEveryOpenQueue() {
    std::vector<std::shared_ptr<DatabaseQueue>> open;
    {
        auto& reg = registry();
        std::lock_guard guard(reg.mutex);
        for (auto& [key, weak] : reg.queues)
            if (auto queue = weak.lock()) open.push_back(std::move(queue));
    }
    for (auto& queue : open)
        if (!queue->isCurrent()) queue->inDatabase([](SQLite::Database&) {});
}

}  // namespace

void DatabaseQueue::finishAll() {
    runEveryOpenQueue();
    if (!platform::RunLoop::main().isMainThread()) return;
    std::vector<std::shared_ptr<OwedDone>> owed;
    {
        auto& all = owedDones();
        std::lock_guard guard(all.mutex);
        for (auto& weak : all.owed)
            if (auto entry = weak.lock()) owed.push_back(std::move(entry));
        all.owed.clear();
    }
    if (owed.empty()) return;
    for (auto& entry : owed) runOwed(entry);
    runEveryOpenQueue();
}

std::shared_ptr<DatabaseQueue> DatabaseQueue::open(const std::filesystem::path& path) {
    const auto key = registryKey(path);
    // The process's end runs what the queues hold before the stores flush.
    static const auto finishAtTheEnd = platform::FlushOnExit::add([] { finishAll(); },
                                                                   platform::FlushOnExit::Stage::Queues);
    auto& reg = registry();
    std::lock_guard guard(reg.mutex);
    if (auto existing = reg.queues[key].lock()) return existing;
    auto queue = std::make_shared<DatabaseQueue>(Private{}, key);
    // Only a usable handle is shared; an unavailable file is tried again by
    // the next open (it may have been repaired or removed meanwhile).
    if (queue->isOpen()) reg.queues[key] = queue;
    else reg.queues.erase(key);
    return queue;
}

DatabaseQueue::DatabaseQueue(Private, std::filesystem::path path)
    : path_(std::move(path)), executor_(platform::DispatchQueue::serial("velmo.db." + path_.filename().string())) {
    // SQLite opens a FIFO or a device in the database's place and fails
    // at its first read (a disk I/O error), which left the program without
    // its database for good: only a regular file (or none) is opened.
    // Anything else is set aside (logged), and a new database takes its
    // place; when it cannot be moved, the database is unavailable.
    // A link is followed only to a regular file; otherwise the link itself
    // goes aside, never what it leads to.
    if (auto why = unusable(path_); why && !platform::setDamagedFileAside(path_, "database", *why)) {
        openError_ = path_.filename().string() + ": " + *why;
        return;
    }
    try {
        // Temporary files beside the database's name, inside the data root.
        auto db = std::make_unique<SQLite::Database>(path_.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 0,
                                                     TemporaryFilesVfs::forFolder(path_.parent_path()));
        ForeignSchema::boundWork(*db, &budget_);
        // Opening is lazy in SQLite: a file of another kind is only refused at
        // its first read, so read the schema now, before anything can write.
        db->exec("SELECT count(*) FROM sqlite_master");
        ForeignSchema::remove(*db, path_);
        db_ = std::move(db);
    } catch (const SQLite::Exception& e) {
        openError_ = path_.filename().string() + ": " + e.what();
    }
}

DatabaseQueue::~DatabaseQueue() {
    // Let blocks already handed over finish before the handle goes.
    if (executor_ && !executor_->isCurrent()) executor_->sync([] {});
}

bool DatabaseQueue::isCurrent() const { return executor_->isCurrent(); }

class DatabaseQueue::MainThreadWriteCount {
public:
    // Made on the waiting thread, before the block is handed over.
    explicit MainThreadWriteCount(DatabaseQueue& queue)
        : queue_(queue), fromMain_(platform::RunLoop::main().isMainThread()),
          workBefore_(fromMain_ ? queue.workDoneNs_.load() : 0), blocksBefore_(fromMain_ ? queue.blocksDone_.load() : 0) {
        if (fromMain_) queue_.readByMainThread();
    }
    // Both on the queue's thread, around the block.
    void before() {
        if (!fromMain_) return;
        changes_ = sqlite3_total_changes64(queue_.db_->getHandle());
        // The blocks that ran since the wait began (the one running then
        // counted whole).
        workAhead_ = queue_.workDoneNs_.load() - workBefore_;
        blocksAhead_ = queue_.blocksDone_.load() - blocksBefore_;
    }
    void after() {
        if (!fromMain_) return;
        if (sqlite3_total_changes64(queue_.db_->getHandle()) != changes_) ++queue_.mainThreadWrites_;
        const long long steps = queue_.budget_.checks * ForeignSchema::kStepsBetweenChecks;
        if (steps > queue_.mainThreadMostSteps_.load()) queue_.mainThreadMostSteps_.store(steps);
    }
    // On the waiting thread, once the block has run.
    void waited() {
        if (!fromMain_) return;
        // Everything the queue ran from the hand-over to the end of its own
        // block held the main thread, and the turn it waited in.
        platform::LongMainThreadWait::addWaitToTurn(std::chrono::nanoseconds(queue_.workDoneNs_.load() - workBefore_),
                                                    kLongestStep, "database " + queue_.path_.filename().string());
        if (workAhead_ > queue_.mainThreadLongestWaitBehindNs_.load())
            queue_.mainThreadLongestWaitBehindNs_.store(workAhead_);
        if (std::chrono::nanoseconds(workAhead_) > kLongestStep)
            platform::LongMainThreadWait::report(
                "the main thread waited on database " + queue_.path_.filename().string() + " behind " +
                std::to_string(workAhead_ / 1'000'000) + " ms of the work of " + std::to_string(blocksAhead_) + " other blocks, past the longest step (" +
                std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(kLongestStep).count()) +
                " ms): cut the long job into steps");
    }

private:
    DatabaseQueue& queue_;
    const bool fromMain_;
    const long long workBefore_;
    const long long blocksBefore_;
    long long workAhead_ = 0;
    long long blocksAhead_ = 0;
    sqlite3_int64 changes_ = 0;
};

namespace {

long long wholeMs(long long ns) { return ns / 1'000'000; }

void reportLongBlock(const std::filesystem::path& path, long long ns) {
    platform::LongMainThreadWait::report(
        "a block on database " + path.filename().string() + ", a queue the main thread reads, ran " +
        std::to_string(wholeMs(ns)) + " ms of work, past the longest step (" +
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(DatabaseQueue::kLongestStep).count()) +
        " ms): a read the main thread made then would have waited for it; cut the job into steps");
}

}  // namespace

void DatabaseQueue::blockEnded() {
    const long long spent = budget_.spent().count();
    workDoneNs_.fetch_add(spent);
    blocksDone_.fetch_add(1);
    if (spent > longestBlockNs_.load()) longestBlockNs_.store(spent);
    if (std::chrono::nanoseconds(spent) <= kLongestStep) return;
    if (readByMainThread_.load()) {
        reportLongBlock(path_, spent);
        return;
    }
    // Not read yet: the main thread's first read says it (a long start
    // before the screen reads the file is a long block all the same).
    long long seen = longBlockBeforeMainRead_.load();
    while (spent > seen && !longBlockBeforeMainRead_.compare_exchange_weak(seen, spent)) {
    }
}

void DatabaseQueue::readByMainThread() {
    if (readByMainThread_.exchange(true)) return;
    if (const long long ns = longBlockBeforeMainRead_.exchange(0); ns > 0) reportLongBlock(path_, ns);
}

void DatabaseQueue::runSync(const std::function<void()>& work) {
    if (executor_->isCurrent())
        throw std::logic_error("a block on database queue " + path_.filename().string() +
                               " submitted work to its own queue");
    executor_->sync(work);
}

bool DatabaseQueue::inDatabase(const Block& block) {
    if (!db_ || !block) return false;
    bool ok = true;
    MainThreadWriteCount count(*this);
    runSync([&] {
        budget_.restart();
        count.before();
        try {
            block(*db_);
        } catch (const SQLite::Exception& e) {
            StoreLog::notKept(path_.filename().string(), e.what());
            ok = false;
        }
        count.after();
        blockEnded();
    });
    count.waited();
    return ok;
}

bool DatabaseQueue::inTransaction(const TransactionBlock& block) {
    if (!db_ || !block) return false;
    bool committed = false;
    MainThreadWriteCount count(*this);
    runSync([&] {
        count.before();
        committed = transact(block);
        count.after();
    });
    count.waited();
    return committed;
}

void DatabaseQueue::inTransactionAsync(const std::shared_ptr<DatabaseQueue>& queue, TransactionBlock block,
                                       std::function<void(bool committed)> done) {
    if (!queue || !queue->db_ || !block) {
        platform::DispatchQueue::main()->async([done = std::move(done)] {
            if (done) done(false);
        });
        return;
    }
    // The hold on the queue moves on to the main thread with the outcome: the
    // queue must never end on its own thread, which its end waits for.
    queue->executor_->async([held = queue, block = std::move(block), done = std::move(done)]() mutable {
        const bool committed = held->transact(block);
        handToMain(std::move(held), std::move(done), committed);
    });
}

bool DatabaseQueue::transact(const TransactionBlock& block) {
    budget_.restart();
    const bool committed = runTransaction(block);
    blockEnded();
    return committed;
}

bool DatabaseQueue::runTransaction(const TransactionBlock& block) {
    try {
        db_->exec("BEGIN");
    } catch (const SQLite::Exception& e) {
        StoreLog::notKept(path_.filename().string(), e.what());
        return false;
    }
    bool rollback = false;
    try {
        block(*db_, rollback);
    } catch (const SQLite::Exception& e) {
        StoreLog::notKept(path_.filename().string(), e.what());
        rollback = true;
    } catch (...) {
        // A broken invariant still must not leave the transaction open.
        if (sqlite3_get_autocommit(db_->getHandle()) == 0) db_->tryExec("ROLLBACK");
        throw;
    }
    if (!rollback) {
        try {
            db_->exec("COMMIT");
            return true;
        } catch (const SQLite::Exception& e) {
            StoreLog::notKept(path_.filename().string(), e.what());
        }
    }
    if (sqlite3_get_autocommit(db_->getHandle()) == 0) {
        try {
            db_->exec("ROLLBACK");
        } catch (const SQLite::Exception&) {
        }
    }
    return false;
}
