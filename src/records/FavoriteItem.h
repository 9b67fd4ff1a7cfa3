#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// One favourite song of the signed-in user.
struct FavoriteItem : platform::Object {
    // Values of `status`, the synchronisation state of the favourite's row.
    static constexpr std::uint32_t kStatusRemovalPending = 0;
    static constexpr std::uint32_t kStatusUploadPending = 1;
    static constexpr std::uint32_t kStatusInSync = 2;

    std::optional<std::string> name;      // song title
    std::optional<std::string> artist;
    std::optional<std::string> md5sum;    // the song's identifier
    // The service's time of the favourite (the list's paging cursor); empty
    // for a favourite added on this device.
    std::optional<std::string> timeline;
    std::uint32_t status = kStatusRemovalPending;
    bool deleteChecked = false;           // chosen in the list's edit mode
};
