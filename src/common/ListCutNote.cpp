/*
 * Builds the list-cut note from a localized count template and shows it as a table footer, plus a
 * one-off alert when a view is given.
 */
#include "common/ListCutNote.h"

#include "common/HttpUtils.h"
#include "common/TimeUtils.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Label.h"

std::string ListCutNote::text(std::size_t shown) {
    return TimeUtils::formatCount(platform::Localization::shared().string(kTextKey), static_cast<long long>(shown));
}

void ListCutNote::show(platform::TableView& table, bool cut, std::size_t shown,
                       const std::shared_ptr<platform::View>& view) {
    // An uncut list clears any footer left from an earlier cut list; the check skips resetting a
    // footer that is already empty.
    if (!cut) {
        if (table.tableFooterView()) table.setTableFooterView(nullptr);
        return;
    }
    auto note = std::make_shared<platform::Label>(platform::Rect(0, 0, table.bounds().size.width, kHeight), text(shown));
    note->setFontSize(12);
    note->setTextColor(platform::Color::gray(0.45));
    note->setTextAlignment(platform::TextAlignment::Center);
    note->setNumberOfLines(2);
    table.setTableFooterView(note);
    // A null view shows only the footer, without the alert.
    if (view) HttpUtils::ShowAlertWithText(text(shown), view);
}
