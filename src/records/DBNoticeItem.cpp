#include "records/DBNoticeItem.h"

#include "platform/foundation/Localization.h"

namespace {

std::string localized(const char* key) { return platform::Localization::shared().string(key); }

// The table's format carries one "%@" (or "%s") for the title; the title is
// put in as text, never used as a format itself.
std::string fillFormat(const std::string& format, const std::string& value) {
    for (const char* marker : {"%@", "%s"}) {
        auto at = format.find(marker);
        if (at != std::string::npos) return format.substr(0, at) + value + format.substr(at + 2);
    }
    return format;
}

}  // namespace

std::string DBNoticeItem::getTypeText() const {
    switch (noticeType) {
        case 1: return fillFormat(localized("notice_share"), content1.value_or(""));
        case 2: return localized("notice_task");
        case 3: return localized("notice_follow");
        case 4: return localized("notice_answer_your_task");
        case 5: return localized("notice_reply_your_comment");
        case 6: return localized("notice_repost");
        default: return "";
    }
}
