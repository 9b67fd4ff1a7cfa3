/*
 * Runs the comment requests for both comment screens and hands their outcomes back on the main
 * thread. fetch posts for a list, reads the possibly huge answer on one serial worker queue, and
 * then returns to the main queue to run the screen's handlers. showList swaps an arrived list into
 * the screen's list, and release frees whichever list is dropped on a global queue. add posts one
 * comment and reports through settled before accepted. listShowsLostSendArrived checks a list
 * fetched again against a send whose answer was lost, using the SendGuard the screen keeps.
 */
#include "hall/CommentExchanges.h"

#include "common/ListCutNote.h"
#include "common/UnreadableAnswer.h"
#include "hall/CommentRequests.h"
#include "hall/CommentRows.h"
#include "hall/FeedActions.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "services/AppServices.h"


HttpUtils::Handle CommentExchanges::fetch(const std::shared_ptr<BaseViewController>& screen, const SignedInUser& user,
                                          const std::string& type, const std::string& objId, Handlers handlers,
                                          Accepted accepted) {
    // The request holds only a weak pointer, so a pending answer never keeps a closed screen
    // alive. Each stage locks it again.
    std::weak_ptr<BaseViewController> weak = screen;
    return HttpUtils::doPost(
        CommentRequests::listUrl(user.token, type, objId), {{"uid", user.userID}},
        [weak, notLogin = handlers.notLogin, notRead = handlers.listNotRead,
         accepted = std::move(accepted)](std::string bytes) {
            auto shown = weak.lock();
            if (!shown) return;
            // The loading window is hidden as soon as the bytes arrive, before the slow read
            // begins.
            shown->hideLoadingWindow();
            // The list is not paged: an answer may hold tens of thousands of
            // comments, whose reading would hold the screen still. A worker
            // reads it; the screen gets it whole, while it still lives.
            readerQueue()->async([weak, notLogin, notRead, accepted, bytes = std::move(bytes)] {
                // Wrapping the answer in a shared_ptr lets the main-queue block carry it without
                // copying the comments.
                auto answer = std::make_shared<CommentRequests::ListAnswer>(CommentRequests::readList(bytes));
                platform::DispatchQueue::main()->async([weak, notLogin, notRead, accepted, answer]() mutable {
                    const auto alive = weak.lock();  // held while the handlers use the screen
                    if (!alive) {
                        // If the screen closed while the list was being read, the answer is handed
                        // to a global queue to be freed there rather than on the main thread.
                        platform::DispatchQueue::global()->async([dropped = std::move(answer)] {});
                        return;
                    }
                    // The handlers run in a fixed order. NotLogin calls notLogin and then
                    // listNotRead, Unreadable shows the notice and then calls listNotRead, and any
                    // other outcome that is not Accepted calls only listNotRead.
                    if (answer->outcome == CommentRequests::Outcome::NotLogin) notLogin();
                    if (answer->outcome == CommentRequests::Outcome::Unreadable) UnreadableAnswer::show(alive->view());
                    if (answer->outcome != CommentRequests::Outcome::Accepted) {
                        if (notRead) notRead();
                        return;
                    }
                    // The answer capture is mutable, so the comments are moved out rather than
                    // copied.
                    accepted(std::move(answer->comments), answer->leftOut);
                });
            });
        },
        [weak, failed = std::move(handlers.failed), notRead = handlers.listNotRead](const platform::Error& error) {
            // A failure that arrives after the screen has gone runs no handler.
            if (!weak.lock()) return;
            if (failed) failed(error);
            if (notRead) notRead();
        });
}

std::shared_ptr<platform::DispatchQueue> CommentExchanges::readerQueue() {
    // The queue is built once, on first use, and is shared by every screen, so lists from any
    // screen are read one at a time.
    static const auto queue = platform::DispatchQueue::serial(kReaderQueueName);
    return queue;
}

void CommentExchanges::release(std::vector<std::shared_ptr<CommentItem>> list) {
    // An empty list has nothing worth moving off the main thread. Otherwise the vector moves into
    // the block, and its references are dropped on the global queue.
    if (list.empty()) return;
    platform::DispatchQueue::global()->async([dropped = std::move(list)] {});
}

void CommentExchanges::showList(bool newest, std::vector<std::shared_ptr<CommentItem>> arrived, bool leftOut,
                                std::vector<std::shared_ptr<CommentItem>>& shown, CommentHeights& heights,
                                platform::TableView& table, const std::shared_ptr<platform::View>& screen) {
    // A stale list changes nothing on the screen and is only released.
    if (!newest) return release(std::move(arrived));
    // After the swap, shown holds the new list and arrived holds the old one, so it is the old
    // list that gets released.
    std::swap(shown, arrived);
    release(std::move(arrived));
    // The height cache is sized to the new count before the reload, so every row has a slot.
    heights.reset(shown.size());
    ListCutNote::show(table, leftOut, shown.size(), screen);
    table.reloadData();
}

HttpUtils::Handle CommentExchanges::add(const std::shared_ptr<BaseViewController>& screen, const SignedInUser& user,
                                        const std::string& type, const std::string& objId, const std::string& text,
                                        const std::string& typed, Handlers handlers,
                                        std::function<void(std::shared_ptr<CommentItem>)> accepted,
                                        std::function<void(bool answerLost)> settled) {
    std::weak_ptr<BaseViewController> weak = screen;
    return HttpUtils::doPost(
        CommentRequests::addUrl(objId, type, user.token), {{"uid", user.userID}, {"contents", text}},
        [weak, user, typed, notLogin = handlers.notLogin, accepted = std::move(accepted),
         settled](const std::string& bytes) {
            auto shown = weak.lock();
            if (!shown) return;
            shown->hideLoadingWindow();
            auto outcome = CommentRequests::readAdd(bytes);
            // settled runs first for every answer read while the screen lives. It passes true only
            // for Unreadable, and false for Accepted, NotLogin and any other outcome.
            settled(outcome == CommentRequests::Outcome::Unreadable);
            if (outcome == CommentRequests::Outcome::NotLogin) notLogin();
            if (outcome != CommentRequests::Outcome::Accepted) return;
            // The record is stamped with the main run loop clock's seconds since 1970 at the
            // moment the answer is read. It keeps the text as typed, not the trimmed text that was
            // sent.
            const double now = platform::RunLoop::main().clock()->secondsSince1970();
            accepted(CommentRequests::makeOwnComment(user.userID, user.userName, typed, now));
        },
        [weak, failed = std::move(handlers.failed), settled](const platform::Error& error) {
            if (!weak.lock()) return;
            if (failed) failed(error);
            // A failed request counts as a lost answer, because the comment may still have reached
            // the server.
            settled(true);
        });
}

bool CommentExchanges::listShowsLostSendArrived(SendGuard& guard, const SentText& sent,
                                                const std::vector<std::shared_ptr<CommentItem>>& shown) {
    // The wait flag must be read before listRead clears it. Otherwise every list would look as if
    // it answered no lost send.
    const bool answersLostSend = guard.awaitsList();
    guard.listRead(true);
    if (!answersLostSend) return false;
    auto user = FeedActions::signedInUser();
    // With no signed-in user, there are no own comments to count, so the answer is false.
    return user && sent.arrivedIn(CommentRows::ownSaying(shown, user->userID, sent.text()));
}
