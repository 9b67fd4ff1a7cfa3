/*
 * Records how many of the user's entries already said the words when a send went out, so a later
 * list proves arrival only by holding more. knownListed_ carries that count across sends of the
 * same words.
 */
#include "common/SentText.h"

#include <algorithm>
#include <utility>

void SentText::begin(std::string text, std::size_t alreadyListed) {
    const auto known = knownListed_.find(text);
    // Example: a send of "a" was answered as arrived while the list held 2 entries, so the map
    // holds 3. A new send of "a" begun with 2 listed keeps 3, and arrival then needs 4.
    alreadyListed_ = known == knownListed_.end() ? alreadyListed : std::max(alreadyListed, known->second);
    text_ = std::move(text);
}

// Uses the count from begin, so it must follow the begin of the same send.
void SentText::answeredArrived() { knownListed_[text_] = alreadyListed_ + 1; }
