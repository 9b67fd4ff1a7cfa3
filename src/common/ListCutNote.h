#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/ui/TableView.h"

// A list too long to take whole shows its first part and says so where the
// rest would be: a note as the table's footer, and once, when the list
// arrives, the one-second text alert every screen uses. Both comment screens
// and both follow lists say it with this text.
class ListCutNote {
public:
    static constexpr const char* kTextKey = "label_list_cut";
    static constexpr double kHeight = 44;

    // The note for a list showing its first `shown` records.
    static std::string text(std::size_t shown);
    // Shows the note under `table`'s rows when the list was cut and removes
    // it when it was not; says it once over `view` when the list was cut.
    static void show(platform::TableView& table, bool cut, std::size_t shown,
                     const std::shared_ptr<platform::View>& view);
};
