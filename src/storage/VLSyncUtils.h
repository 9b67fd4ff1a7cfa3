#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>
#include <string>

#include <SQLiteCpp/Database.h>

#include "storage/PullWalk.h"
#include "storage/VLSyncUser.h"

struct DBDownloadItem;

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
// A pull walks the list's pages (PullWalk): each answer is stored on the
// main database's own queue, in one transaction with the walk's new position
// (DBSyncPullPosition), never on the main thread; the next page is asked only
// when the last one moved past what was read. A walk that stops early (the
// page cap, a failure, the program ending) goes on from its position at the
// next start; once an answer ends the list with every entry kept, the list
// is marked pulled for the user (DBSyncPulledMark).
//
// A history push marks its rows "sent, answer unknown" before it goes out;
// an answer lost on the way leaves them so, and they are never pushed again
// before a pull read to the list's end has said whether they arrived.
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
    // push lost its answer are first looked for by a pull of their list; the
    // ones it did not find go with the push after it.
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
    static void pushHistory(const char* table, const char* type, Operation operation);
    // Pulls the list; then (may be empty) runs on the main thread when the
    // pull ends, told whether the list was read to its end and when (in the
    // steps pushes count) the pull began. A pull already
    // on its way takes then along. fromNewest: a walk that goes to older ids
    // starts again from the newest page (what was pushed lately is there).
    using PullDone = std::function<void(bool readToEnd, std::uint64_t pullBegan)>;
    static void pullHistory(const char* table, const char* type, PullDone then = nullptr, bool fromNewest = false);
    // What one answer of a pull brought, once stored: whether every entry
    // was kept, how many elements its list had, the ids of its entries, and
    // the downloaded songs to hand to the download manager.
    struct StoredPage {
        bool allKept = false;
        std::size_t listed = 0;
        std::vector<long long> ids;
        std::vector<std::shared_ptr<DBDownloadItem>> downloads;
    };
    // Stores an answer's entries for the user inside a block of the main
    // database's queue; nullopt when the answer was not accepted.
    using PageStore =
        std::function<std::optional<StoredPage>(const std::string& body, const std::string& userID, SQLite::Database& db)>;
    // The most pages one pull asks for in a row; a longer list goes on at the next start.
    static constexpr int kMostPages = 100;
    struct PullRun;
    // The pull of the list for the user as it goes out: nullptr when the same
    // pull is on its way, which then takes then along.
    static std::shared_ptr<PullRun> beginPull(const std::string& userID, const std::string& type, PullDone& then);
    // Starts the walk of the list for the user from its kept position (or
    // from startID(), the user's highest id held, when none was kept).
    static void startPull(const VLSyncUser& user, const std::string& type, std::function<long long()> startID,
                          PageStore store, PullDone then, bool fromNewest);
    // Asks the page the walk is at; the answer is stored off the main thread
    // with the walk's new position, and a page that moved on is followed by
    // the next one.
    static void pullPages(const VLSyncUser& user, const std::string& type, PullWalk walk, std::shared_ptr<PullRun> run,
                          int pagesLeft, PageStore store);
    static void finishPull(const std::shared_ptr<PullRun>& run, bool readToEnd);
    static std::optional<StoredPage> storePulledHistory(const std::string& table, const std::string& body,
                                                        const std::string& userID, SQLite::Database& db);
    // Before rows whose push lost its answer are pushed again: a pull of the
    // list says which arrived, the rest are sent with the push after it.
    static void settleUncertainPushes(const char* table, const char* type, Operation push);
    static void deleteHistory(const char* table, const char* type, Operation operation);
    static std::optional<StoredPage> storePulledDownloads(const std::string& body, const std::string& userID,
                                                          SQLite::Database& db);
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
