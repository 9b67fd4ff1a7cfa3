#include "tasks/TaskPublisher.h"

#include "common/DictionaryAccessors.h"
#include "common/HttpUtils.h"
#include "services/AppServices.h"
#include "tasks/TaskRequests.h"

void TaskPublisher::publish(const std::optional<SignedInUser>& user, const std::string& text, long duration, int type,
                            const std::string& recordID, Completion completion) {
    auto form = TaskRequests::form(user);
    form.emplace_back("text", text);
    HttpUtils::doPost(
        TaskRequests::addAsk(user, duration, type, recordID), form,
        [completion](const std::string& bytes) { completion(read(bytes)); },
        [completion](const platform::Error& error) {
            Outcome outcome;
            outcome.kind = Outcome::Kind::TransportFailure;
            outcome.errorMessage = error.localizedDescription;
            completion(outcome);
        });
}

TaskPublisher::Outcome TaskPublisher::read(const std::string& bytes) {
    Outcome outcome;
    auto top = TaskRequests::successAnswer(bytes);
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
