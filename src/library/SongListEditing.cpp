/*
 * Closes a swipe's pending delete button and leaves table editing, but only when one is shown.
 */
#include "library/SongListEditing.h"

bool closeDeleteConfirmation(platform::TableView& table) {
    if (!table.deleteConfirmationRow()) return false;
    table.hideDeleteConfirmation();
    table.setEditing(false, true);
    return true;
}
