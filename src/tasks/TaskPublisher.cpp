/*
 * Sends a new task to add_ask and sorts its answer into an Outcome. When that answer is lost, it
 * reads the user's personal task list again to find whether the task arrived anyway. publish posts
 * the uid form plus the text and hands the raw bytes to read. lookFor fetches the list together
 * with the service's answer time and matches the user's tasks by text, using postedSince to drop
 * older tasks with the same words.
 */
#include "tasks/TaskPublisher.h"

#include <algorithm>
#include <cstdlib>

#include "common/ApiAnswer.h"
#include "common/DictionaryAccessors.h"
#include "common/HttpUtils.h"
#include "platform/foundation/RunLoop.h"
#include "services/AppServices.h"
#include "records/JsonUtils.h"
#include "tasks/TaskRequests.h"

void TaskPublisher::publish(const std::optional<SignedInUser>& user, const std::string& text, long duration, int type,
                            const std::string& recordID, Completion completion) {
    // The form carries uid only when somebody is signed in; the text is added here, while token,
    // duration, type and recordid travel in the query built by addAsk.
    auto form = TaskRequests::form(user);
    form.emplace_back("text", text);
    HttpUtils::doPost(
        TaskRequests::addAsk(user, duration, type, recordID), form,
        [completion](const std::string& bytes) { completion(read(bytes)); },
        [completion](const platform::Error& error) {
            // A transport error never reaches read, so the outcome is built here from the error's
            // own description.
            Outcome outcome;
            outcome.kind = Outcome::Kind::TransportFailure;
            outcome.errorMessage = error.localizedDescription;
            completion(outcome);
        });
}

TaskPublisher::Outcome TaskPublisher::read(const std::string& bytes) {
    Outcome outcome;
    // This check runs before successAnswer so that a body with no JSON object is told apart from a
    // refusal; this is the only place kind becomes Unreadable.
    if (!ApiAnswer::decode(bytes).is_object()) {
        outcome.kind = Outcome::Kind::Unreadable;
        return outcome;
    }
    auto top = TaskRequests::successAnswer(bytes);
    // Any status other than 1 keeps the default Refused kind.
    if (!top) return outcome;
    auto data = top->find("data");
    if (data == top->end() || !data->is_object()) {
        outcome.kind = Outcome::Kind::NoData;
        return outcome;
    }
    outcome.kind = Outcome::Kind::Published;
    outcome.taskID = stringForKey(*data, "aid");
    return outcome;
}

void TaskPublisher::lookFor(const std::optional<SignedInUser>& user, const std::string& text,
                            platform::TimePoint sentAt, std::function<void(const Lookup&)> completion) {
    const std::string uid = user ? user->userID : std::string();
    HttpUtils::doPostDated(
        TaskRequests::askGet(user, "0", "personal", uid), TaskRequests::form(user),
        [completion, uid, text, sentAt](const std::string& bytes, std::optional<double> answeredAt) {
            // The seconds between the send and this answer on the main run loop's clock;
            // postedSince subtracts them from the service's answer time.
            const double sinceSent = platform::toSeconds(platform::RunLoop::main().now() - sentAt);
            Lookup lookup;
            auto top = TaskRequests::successAnswer(bytes);
            auto data = top ? top->find("data") : nlohmann::json::iterator();
            // A missing, refused or non-array list leaves lookup.read false, which tells the
            // caller the list did not come rather than that no task matched.
            if (top && data != top->end() && data->is_array()) {
                lookup.read = true;
                // Newest first: the first match is the latest sent.
                for (const auto& task : JsonUtils::parseTaskArrayFromArray(*data))
                    if (task->userID.value_or("") == uid && task->content.value_or("") == text &&
                        postedSince(task->postTime, answeredAt, sinceSent)) {
                        lookup.taskID = task->taskID.value_or("");
                        break;
                    }
            }
            completion(lookup);
        },
        [completion](const platform::Error&) { completion(Lookup{}); });
}

bool TaskPublisher::postedSince(const std::optional<std::string>& postTime, std::optional<double> answeredAt,
                                double sinceSent) {
    // The service dates the task and the answer by one clock; the margin
    // covers its whole seconds and the time between its storing and answering.
    constexpr double kMarginSeconds = 60.0;
    if (!answeredAt || !postTime) return true;
    char* end = nullptr;
    const double posted = std::strtod(postTime->c_str(), &end);
    // A postTime with no digits, or with anything after the number, also lets the task through.
    if (end == postTime->c_str() || *end != '\0') return true;
    // Negative elapsed time counts as zero, so it can never raise the threshold. Example:
    // answeredAt 1000 and sinceSent 5 give 1000 - 5 - 60 = 935, so a task posted at 940 passes and
    // one posted at 900 does not.
    return posted >= *answeredAt - std::max(sinceSent, 0.0) - kMarginSeconds;
}
