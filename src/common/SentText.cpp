#include "common/SentText.h"

#include <utility>

void SentText::begin(std::string text, std::size_t alreadyListed) {
    text_ = std::move(text);
    alreadyListed_ = alreadyListed;
}
