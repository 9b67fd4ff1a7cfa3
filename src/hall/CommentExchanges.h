#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/HttpUtils.h"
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
    };

    // The list of comments on (type, objId); `accepted` gets the whole list.
    static HttpUtils::Handle fetch(const std::shared_ptr<BaseViewController>& screen, const SignedInUser& user,
                                   const std::string& type, const std::string& objId, Handlers handlers,
                                   std::function<void(std::vector<std::shared_ptr<CommentItem>>)> accepted);

    // Adds `typed` (sent trimmed as `text`) to (type, objId); `accepted` gets
    // the record the screen shows for it, stamped with the time of the answer.
    static HttpUtils::Handle add(const std::shared_ptr<BaseViewController>& screen, const SignedInUser& user,
                                 const std::string& type, const std::string& objId, const std::string& text,
                                 const std::string& typed, Handlers handlers,
                                 std::function<void(std::shared_ptr<CommentItem>)> accepted);
};
