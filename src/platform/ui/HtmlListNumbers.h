#pragma once

#include <litehtml/litehtml.h>

#include <memory>

namespace platform {

// Roman numerals are written up to this number; past it (and below one) a
// list item's number is written in decimal, as a browser does.
inline constexpr long long kHtmlLargestRomanNumber = 3999;

// litehtml writes each list item's number in the list's style as it draws
// the item, every frame: a roman numeral holds a letter for each thousand,
// so an item numbered past two thousand million built a marker of two
// million letters (a quarter of a second each) before we were asked to
// measure it. The items whose number lies outside their roman style's range
// are given the decimal style before litehtml lays them out or draws them.
// The number is the one litehtml gives: the parent's "start" and the list
// items before it for an <li>, its own "list_index" for another list item.
void writeListNumbersOutsideTheirStyleInDecimal(const std::shared_ptr<litehtml::document>& document);

}  // namespace platform
