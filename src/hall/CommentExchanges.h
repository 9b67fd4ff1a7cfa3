#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/HttpUtils.h"
#include "common/SendGuard.h"
#include "common/SentText.h"
#include "hall/CommentHeights.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/TableView.h"
#include "records/CommentItem.h"
#include "services/AppServices.h"
#include "kit/BaseViewController.h"

// Loading and adding comments the way both comment screens do: the request
// goes out as `user`, and its answer is read only while the screen lives,
// after the screen's loading window is hidden. The handlers run only then, so
// they may use the screen directly.
class CommentExchanges {
public:
    struct Handlers {
        std::function<void()> notLogin;
        std::function<void(const platform::Error&)> failed;
        // fetch: the list did not come (after the two above, when they apply).
        std::function<void()> listNotRead;
    };

    // The list of comments on (type, objId), read off the main thread;
    // `accepted` gets the list on the main thread, and whether its end was
    // left out (a list too long to take whole). Two lists asked for may come
    // back in either order: the screen keeps the one it wants.
    using Accepted = std::function<void(std::vector<std::shared_ptr<CommentItem>>, bool leftOut)>;
    static HttpUtils::Handle fetch(const std::shared_ptr<BaseViewController>& screen, const SignedInUser& user,
                                   const std::string& type, const std::string& objId, Handlers handlers,
                                   Accepted accepted);

    // Where comment lists are read, one at a time in the order they came.
    static constexpr const char* kReaderQueueName = "com.zorvek.comments.read";
    static std::shared_ptr<platform::DispatchQueue> readerQueue();

    // Lets go of a list a screen no longer shows on a worker: freeing a
    // hundred thousand comments is no work for the main thread.
    static void release(std::vector<std::shared_ptr<CommentItem>> list);

    // Shows a list that arrived in `table` in place of `shown`, unless the
    // screen has asked for another since (`newest` false), with the note
    // that the rest was left out when it was (said once over `screen`);
    // whichever list is no longer shown is let go off the main thread.
    static void showList(bool newest, std::vector<std::shared_ptr<CommentItem>> arrived, bool leftOut,
                         std::vector<std::shared_ptr<CommentItem>>& shown, CommentHeights& heights,
                         platform::TableView& table, const std::shared_ptr<platform::View>& screen);

    // Ends the wait for a list the screen asked for; when that list answers
    // a send whose answer was lost, says whether it shows the text arrived
    // (one more of the user's own comments saying it than before the send).
    static bool listShowsLostSendArrived(SendGuard& guard, const SentText& sent,
                                         const std::vector<std::shared_ptr<CommentItem>>& shown);

    // Adds `typed` (sent trimmed as `text`) to (type, objId); `accepted` gets
    // the record the screen shows for it, stamped with the time of the answer.
    // `settled` follows every end while the screen lives, saying whether the
    // answer was lost (none, or nothing readable): the comment may have
    // arrived, and the screen reads its list again before sending again.
    static HttpUtils::Handle add(const std::shared_ptr<BaseViewController>& screen, const SignedInUser& user,
                                 const std::string& type, const std::string& objId, const std::string& text,
                                 const std::string& typed, Handlers handlers,
                                 std::function<void(std::shared_ptr<CommentItem>)> accepted,
                                 std::function<void(bool answerLost)> settled);
};
