/*
 * Ties the unreadable-answer check to one localised text: the bounded JSON parse decides whether
 * an answer is unreadable, and the same text serves as the alert, the error description and the
 * error test.
 */
#include "common/UnreadableAnswer.h"

#include "common/HttpUtils.h"
#include "platform/foundation/JsonLimits.h"
#include "platform/foundation/Localization.h"

namespace UnreadableAnswer {

bool isUnreadable(std::string_view bytes) { return platform::parseUntrustedJson(bytes).is_discarded(); }

std::string text() { return platform::Localization::shared().string(kTextKey); }

std::string textFor(std::string_view bytes, const std::string& otherwise) {
    return isUnreadable(bytes) ? text() : otherwise;
}

platform::Error error(platform::Error base) {
    base.localizedDescription = text();
    return base;
}

// Matches on the description text alone, so any error carrying that exact text counts, whatever
// its domain or code.
bool isError(const platform::Error& error) { return error.localizedDescription == text(); }

void show(const std::shared_ptr<platform::View>& view) {
    if (view) HttpUtils::ShowAlertWithText(text(), view);
}

}  // namespace UnreadableAnswer
