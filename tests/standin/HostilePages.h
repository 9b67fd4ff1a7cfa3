#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace standin {

// Web pages that cost the receiver far more than their bytes suggest: deep,
// wide, one endless row, many pictures (each of which the hostile stand-in
// damages in turn), or cut short. The hostile stand-in serves them where
// pages go.
namespace hostilepages {

// How deep the deep page nests: far past the page view's nesting bound, so
// the walk shows the page is cut rather than followed down.
inline constexpr std::size_t kDeepLevels = 100000;

std::string deep(std::size_t levels = kDeepLevels);
std::string wideTable(std::size_t columns, std::size_t rows);
std::string longRow(std::size_t bytes);
// Pictures at pictureAddress?n=1, ?n=2, ...
std::string manyPictures(std::size_t count, const std::string& pictureAddress);

// A numbered list of items from start, in a list style ("upper-roman"):
// a small page whose numbers are far past what the style can write.
std::string numberedList(long long start, std::size_t items, const std::string& style);

// A page of a few kilobytes whose one style rule makes a backtracking
// selector matcher try every way of picking ancestors ("descendants": 250
// nested divisions and "span div div div div") or earlier siblings
// ("siblings": 2 000 of them and "b ~ i ~ i ~ i ~ i ~ i"), none of which
// ever matches, or whose one test reads a long argument again and again
// ("arguments": 2 000 paragraphs and ":not(" nested 1 300 deep), or one of
// 600 small sheets over 2 MB of classes ("sheets": cheap for the renderer,
// for a count that read the classes again for each sheet minutes). It says
// "Selectors page" first.
std::string backtrackingSelectors(const std::string& shape);

// One of the above, picked by `random`, or the original page cut short.
std::string pick(const std::string& original, std::mt19937_64& random);

}  // namespace hostilepages

}  // namespace standin
