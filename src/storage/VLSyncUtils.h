#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>
#include <string>

#include <SQLiteCpp/Database.h>

#include <variant>

#include "storage/PullWalk.h"
#include "storage/RecentEntriesWalk.h"
#include "storage/VLSyncUser.h"

struct DBDownloadItem;
struct RemovableHistory;

// Mirrors three local lists of the signed-in user with the user's account on
// the service: manual history ("history2m"), automatic history ("history2a")
// and downloaded songs ("download"). Each list has push (entries made here
// that the service has not seen), pull (entries the service holds) and delete
// (entries removed here). Callers fire an operation and never wait; nothing
// reports back. Every operation does nothing while nobody is signed in.
//
// No instances: the state is one in-flight flag per push and delete
// operation, so a second call while its request runs returns at once and its
// rows go with the next call, and the pulls on their way (a pull of a list
// for a user while the same pull runs does nothing: the one on its way
// stores the entries).
//
// The main thread never writes rows for them: a push's read and marks of
// its rows and each answer's marks are one transaction handed to the main
// database's queue without waiting, and the operation stays on its way until
// they are kept, so the list's next request reads after them.
//
// A pull walks the list's pages (PullWalk): each answer is stored on the
// main database's own queue, in one transaction with the walk's new position
// (DBSyncPullPosition), never on the main thread; the next page is asked only
// when the last one moved past what was read. A walk that stops early (the
// page cap, a failure, the program ending) goes on from its position at the
// next start; once an answer ends the list with every entry kept, the list
// is marked pulled for the user (DBSyncPulledMark).
//
// A look-up reads what is new on the service, every entry above the highest
// id held (RecentEntriesWalk), under either reading of max_id, and stores it
// as a pull does (a listed entry equal to a held row in user, song and time
// is that row); read down from the newest entry, its pages are kept only
// with the one that reaches what is held, so a look-up that stops halfway
// leaves no unread entries below the ids held. It stands before the two
// history requests that act on what the service holds:
//   - a push, when rows of the list were sent with their answer lost
//     (server id -2): found, they take the service's id; not found in a
//     look-up read to the newest entry, they never arrived and go with this
//     push. A look-up that fails pushes nothing.
//   - a delete: it names songs, and the service drops every entry of them,
//     so it goes out only when the look-up left no kept recognition of the
//     song here, from this computer or another.
// The row states and which operation moves a row between them are written
// in DBHistory2Item.h.
//
// The download list is the exception: its push
// and delete take turns, one request at a time, removals first, and a call
// made while one runs is made again when it ends, so every removal the user
// makes reaches the service once and a song downloaded again over a removal
// is pushed only after it (one entry per song). A history removal names
// songs, so it goes out only once the user keeps no recognition of the song
// in the list, and the list's push waits while it is on its way (its end
// pushes), so no recognition is dropped with a song removed before it.
class VLSyncUtils {
public:
    static constexpr const char* kUpdatePath = "apptest/v2.php/sns/history/update";
    static constexpr const char* kGetPath = "apptest/v2.php/sns/history/get";
    static constexpr const char* kDeletePath = "apptest/v2.php/sns/history/delete";
    static constexpr const char* kManualType = "active_search";
    static constexpr const char* kAutoType = "auto_search";
    static constexpr const char* kDownloadType = "download";
    static constexpr const char* kPullCount = "100";
    static constexpr const char* kNotificationUpdateUserSubInfo = "kNotificationUpdateUserSubInfo";

    enum class Operation { PushManual, PushAuto, PushDownload, DeleteManual, DeleteAuto, DeleteDownload };

    VLSyncUtils() = delete;

    // Who is signed in: the account area registers its user here; no
    // provider, or one that answers nullopt, means signed out.
    using CurrentUserProvider = std::function<std::optional<VLSyncUser>()>;
    static void setCurrentUserProvider(CurrentUserProvider provider);
    // The download manager's part in a pull: it is handed every pulled song
    // and adds the ones it does not know yet to its downloaded list. Unset:
    // pulled songs reach only the tables.
    using SyncDownloadedHandler = std::function<void(const std::shared_ptr<DBDownloadItem>& item)>;
    static void setSyncDownloadedHandler(SyncDownloadedHandler handler);

    static void pushManualHistory();
    static void pushAutoHistory();
    static void pullManualHistory();
    static void pullAutoHistory();
    static void deleteManualHistory();
    static void deleteAutoHistory();
    static void pushDownload();
    static void pullDownload();
    static void deleteDownload();
    // At a start: pulls each list of the signed-in user whose pull has never
    // completed (a sign-in's pulls are lost when the program ends before
    // their answers), in the sign-in's order.
    static void pullListsNotYetPulled();
    // What the signed-in user owes the service from this device: history
    // rows never pushed, history and download removals not confirmed (also
    // those kept apart for a song another account downloaded again), and
    // downloads never pushed. Made at his sign-in and at each start, so none
    // waits for his next recognition, download or removal. History rows whose
    // push lost its answer are first looked for by a look-up of their list;
    // the ones it did not find go with the push after it.
    static void sendWhatIsOwed();
    // At a start while signed in: the lists never pulled, then what is owed.
    static void catchUp();

    // True while the operation's request runs.
    static bool isInFlight(Operation operation);
    // True while a pull of any list runs: its requests, or the storing of an
    // answer and the decision on the next page.
    static bool isPulling();

    // What the download list was asked while a request ran.
    struct DownloadListAgain {
        bool removals = false;
        bool push = false;
    };

private:
    static std::optional<VLSyncUser> currentUser();
    static bool begin(Operation operation);
    static void end(Operation operation);
    // Looks for the rows whose push lost its answer first, then pushes.
    static void pushHistory(const char* table, const char* type, Operation operation);
    // Pushes the rows never sent.
    // settled: a look-up read to the newest entry ran before it; the rows
    // it left at "sent, answer unknown" never arrived and go back to never
    // sent in the push's own transaction, and rows it found may now owe
    // their removal.
    static void sendPush(const VLSyncUser& user, const char* table, const char* type, Operation operation,
                         bool settled);
    // The push's answer: its marks, one transaction handed to the database's
    // queue, then the list's next step.
    static void answerPush(const char* table, const char* type, Operation operation, bool settled,
                           const std::vector<std::int64_t>& ids, const std::optional<std::string>& body);
    // A delete of the list when a removed row may go now.
    static void deleteIfOwed(const char* table, const char* type, Operation push);
    static void deleteHistory(const char* table, const char* type, Operation operation);
    // Works out on the database's queue which removed rows may be named
    // now; then runs on the main thread with them (none when the read
    // failed).
    static void removableThen(const char* table, const std::string& userID,
                              std::function<void(const RemovableHistory&)> then);
    // The delete of those rows, after a look-up read up to the newest entry.
    static void sendDelete(const char* table, const char* type, Operation operation, const std::string& userID,
                           const RemovableHistory& removable);
    // A push asked while the list's removal was on its way is made by the
    // removal's end when it sent nothing (its other ends push anyway).
    static void waitForRemoval(Operation push);
    static bool pushWaitedForRemoval(Operation push);
    // Runs on the main thread when a pull ends, told whether the list was
    // read to its end (a look-up: up to its newest entry).
    using PullDone = std::function<void(bool readToEnd)>;
    // Pulls the list; a pull already on its way takes then along.
    static void pullHistory(const char* table, const char* type, PullDone then = nullptr);
    // Reads every entry above the highest id held and stores it; then is
    // told whether it was read up to the newest entry. A list never read to
    // its end is pulled to its end first. A pull of the list on its way may
    // have begun before what is looked for arrived: the look-up begins once
    // it ends.
    using LookedUp = std::function<void(bool readToNewest)>;
    static void lookUpHistory(const char* table, const char* type, LookedUp then);
    // What one answer of a pull brought, once stored: whether every entry
    // was kept, how many elements its list had, the ids of its entries, and
    // the downloaded songs to hand to the download manager.
    struct StoredPage {
        bool allKept = false;
        std::size_t listed = 0;
        std::vector<long long> ids;
        std::vector<std::shared_ptr<DBDownloadItem>> downloads;
    };
    // Stores a page's entries, already read, for the user inside a block of
    // the main database's queue.
    using PageWrite = std::function<StoredPage(SQLite::Database& db)>;
    // Reads an answer on a worker, never on the main thread nor in a block
    // of the database's queue (a page of several megabytes takes far longer
    // than one short step), and gives the store of its entries for the
    // user; nullopt when the answer was not accepted.
    using PageStore = std::function<std::optional<PageWrite>(const std::string& body, const std::string& userID)>;
    // The most pages one pull asks for in a row; a longer list goes on at the next start.
    static constexpr int kMostPages = 100;
    // The most bytes of answers a look-up reading down holds before the page
    // that reaches the ids held; more ends it as not read to the newest.
    static constexpr std::size_t kMostUnkeptBytes = 16 * 1024 * 1024;
    struct PullRun;
    // A pull keeps its position; a look-up reads above what is held.
    using Walk = std::variant<PullWalk, RecentEntriesWalk>;
    // The pull of the list for the user as it goes out: nullptr when a pull
    // of it is on its way, which then takes ifRunning along; a new one takes
    // ifNew.
    static std::shared_ptr<PullRun> beginPull(const std::string& userID, const std::string& type, PullDone ifRunning,
                                              PullDone ifNew);
    // Starts the walk walkFrom gives (read off the main thread).
    static void startPull(const VLSyncUser& user, const std::string& type, std::function<Walk()> walkFrom,
                          PageStore store, PullDone ifRunning, PullDone ifNew);
    // Asks the page the walk is at; the answer is read on a worker and
    // stored on the database's queue (with a pull's new position), and a
    // page that moved on is followed by the next one.
    static void pullPages(const VLSyncUser& user, const std::string& type, Walk walk, std::shared_ptr<PullRun> run,
                          int pagesLeft, PageStore store);
    static void finishPull(const std::shared_ptr<PullRun>& run, bool readToEnd);
    static PageStore historyStore(const std::string& table);
    static void handOver(const std::vector<std::shared_ptr<DBDownloadItem>>& items);
    static SyncDownloadedHandler downloadedHandler();
    static std::optional<PageWrite> preparePulledHistory(const std::string& table, const std::string& body,
                                                         const std::string& userID);
    static std::optional<PageWrite> preparePulledDownloads(const std::string& body, const std::string& userID);
    // Stores a page read on a worker (write nullopt: not accepted), with the
    // walk's position, in one transaction on the database's queue.
    static void storePage(const VLSyncUser& user, const std::string& type, Walk walk, std::shared_ptr<PullRun> run,
                          int pagesLeft, PageStore store, std::optional<PageWrite> write, std::size_t bodyBytes);
    static void pushDownloadStep(bool removalsFirst);
    static void deleteDownloadStep(bool thenPush);
    static bool beginDownloadList(Operation operation, bool thenPush = false);
    static void endDownloadList(Operation operation);
    // POSTs to path with token and the extra query values in the query string
    // and uid in the form; done gets the body, or nullopt after a transport failure.
    static void post(const char* path, const VLSyncUser& user,
                     std::vector<std::pair<std::string, std::string>> query,
                     std::vector<std::pair<std::string, std::string>> form,
                     std::function<void(const std::optional<std::string>& body)> done);
};
