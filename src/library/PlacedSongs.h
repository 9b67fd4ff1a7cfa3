#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

// A song a removal took from a list, with the place it had there, so a
// refused removal can put it back where the user saw it.
template <class Song>
struct PlacedSong {
    std::size_t index;
    std::shared_ptr<Song> item;
};

// Puts taken songs back at their places, unmarked. A song listed again
// meanwhile (a re-read of the list) is not doubled.
template <class Song>
void putBackPlacedSongs(std::vector<std::shared_ptr<Song>>& songs, const std::vector<PlacedSong<Song>>& taken) {
    for (const auto& placed : taken) {
        placed.item->deleteChecked = false;
        bool listed = std::any_of(songs.begin(), songs.end(),
                                  [&](const auto& song) { return song->md5sum == placed.item->md5sum; });
        if (listed) continue;
        songs.insert(songs.begin() + std::ptrdiff_t(std::min(placed.index, songs.size())), placed.item);
    }
}
