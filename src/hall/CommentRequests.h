#pragma once

#include <memory>
#include <string>
#include <vector>

#include "records/CommentItem.h"

// The three web-API exchanges on comments that both comment screens send (the
// list, adding one, supporting one), and how their answers are read. A
// commented object is named by a type ("feed" or "song") and an id.
class CommentRequests {
public:
    static constexpr const char* kListPath = "apptest/v1.php/sns/comment/get";
    static constexpr const char* kAddPath = "apptest/v1.php/sns/comment/add";
    static constexpr const char* kSupportPath = "apptest/v1.php/sns/comment/love";
    static constexpr const char* kNotLogin = "not login";

    // Full addresses with every query value percent-encoded.
    static std::string listUrl(const std::string& token, const std::string& type, const std::string& objId);
    static std::string addUrl(const std::string& objId, const std::string& type, const std::string& token);
    // Only the feed page supports comments, always with type "feed".
    static std::string supportUrl(const std::string& commentId, const std::string& token);

    enum class Outcome { Accepted, NotLogin, Ignored, Unreadable };

    struct ListAnswer {
        Outcome outcome = Outcome::Ignored;
        std::vector<std::shared_ptr<CommentItem>> comments;  // the list when Accepted
        // A list too long to take whole keeps its first comments; the rest
        // was left out.
        bool leftOut = false;
    };
    // A body that cannot be read at all is Unreadable (the screen says so
    // and keeps its list); one that is no JSON object changes nothing; a numeric status 0 is a
    // refusal; anything else carries the list under "ordinary_area", kept
    // up to the bound on an answer's values.
    static ListAnswer readList(const std::string& bytes);
    // Status read as an integer (number or decimal text, absent as 0): 1 added.
    static Outcome readAdd(const std::string& bytes);

    // The record a screen shows for its own accepted comment, since the add
    // answer carries none: the user, now ("%f" seconds), score "0", the text as typed.
    static std::shared_ptr<CommentItem> makeOwnComment(const std::string& userID, const std::string& userName,
                                                       const std::string& text, double now);

    // Spaces and tabs removed at both ends (what the add request sends).
    static std::string trimmed(const std::string& text);
};
