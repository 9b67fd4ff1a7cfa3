/*
 * Static helpers for comment list rows: fill a row's labels and photo from a CommentItem, open the
 * commenter's page, and count a user's comments with a given trimmed text. The send path uses that
 * count to tell whether a list read again holds a newly sent comment.
 */
#include "hall/CommentRows.h"

#include <algorithm>
#include <cstdlib>

#include "common/PixwellImageViewLoader.h"
#include "common/TimeUtils.h"
#include "hall/CommentRequests.h"
#include "hall/FeedActions.h"
#include "services/AppServices.h"

void CommentRows::show(const CommentItem& comment, platform::Label& userName, platform::Label& supportNum,
                       platform::Label& time, const std::shared_ptr<platform::ImageView>& photo,
                       std::shared_ptr<platform::Image> placeholder) {
    userName.setText(comment.commentUserName.value_or(""));
    supportNum.setText(comment.commentScore.value_or(""));
    // A missing or non-numeric time reads as 0 through atof.
    time.setText(TimeUtils::changeTimeStampToDateFormated(std::atof(comment.commentTime.value_or("0").c_str())));
    auto user = FeedActions::signedInUser();
    // With no user signed in, every row uses the comment's own icon.
    const bool own = user && comment.commentUserID && *comment.commentUserID == user->userID;
    PixwellImageViewLoader::setImageWithURL(photo, own ? user->iconUrl : comment.commentIconUrl.value_or(""),
                                            std::move(placeholder));
}

void CommentRows::openCommenter(const CommentItem& comment, std::shared_ptr<platform::Image> photo) {
    AppServices::shared().openUserZone(comment.commentUserName.value_or(""), comment.commentUserID.value_or(""),
                                       std::move(photo), std::nullopt);
}

std::size_t CommentRows::ownSaying(const std::vector<std::shared_ptr<CommentItem>>& list, const std::string& userID,
                                   const std::string& text) {
    return std::size_t(std::count_if(list.begin(), list.end(), [&](const std::shared_ptr<CommentItem>& comment) {
        // A comment with no user id matches an empty userID; text must come in already trimmed,
        // because only the stored content is trimmed here.
        return comment->commentUserID.value_or("") == userID &&
               CommentRequests::trimmed(comment->commentContent.value_or("")) == text;
    }));
}
