#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The renderer matches a selector right to left and backtracks without
// memory: a descendant combinator tries the compound on its left at every
// ancestor (and, where the rest of the selector fails there, the next one
// up), a general sibling combinator at every earlier sibling, each try
// running the rest of the selector again. So "span div div div div" over 250
// nested divisions tries every way of picking four of an element's
// ancestors, billions of tries for a page of 3 KB. This counts, for a
// written page, an upper bound of those tries before the renderer makes
// them, so the rules that would cost too much are left out of its sheets.
//
// One unit of work is one test of a compound against an element (a call
// that may go on to the combinator's search); a step of the renderer's walk
// over a parent's children (to find an element among its siblings, or its
// place for :first-child, :nth-child and the like) costs kHtmlChildStepWork
// of one: measured here, a test in a backtracking search about 7 ns, a step
// 2 ns.
inline constexpr double kHtmlChildStepWork = 0.25;

// A test costs more than one where the renderer does more for it. It
// compares each class the compound names with every class of the element
// (about 3 ns a pair). And it reads a pseudo-class's argument (":not(...)",
// ":nth-child(...)") again at every test, each level of brackets inside
// once more: up to 500 ns for a ".a" inside ":not()", 90 ns a byte of
// ":nth-child()"'s; so 2 000 paragraphs and ":not(" nested 1 300 deep took
// 43 s of the page's thread, counted as 2 000 tests.
inline constexpr double kHtmlClassCompareWork = 1;
inline constexpr double kHtmlArgumentByteWork = 64;
// And it tests the compound's simple selectors (ids, classes, attributes,
// pseudo-classes) one by one in the order written, up to the first that
// fails: about 40 ns an id, 15-20 ns an attribute or a pseudo-class; so
// "div#x#x...#y div div" (3 800 ids) over 120 nested divisions of id "x"
// took 31 s, counted as 300 000 tests. Only a first id or class the element
// lacks is known here to end the test at once.
inline constexpr double kHtmlSimpleSelectorWork = 8;

// The elements of a page as the bounding pass writes it, in document
// order (a parent before its children, a sibling before the next).
class HtmlElementTree {
public:
    struct Element {
        long parent = -1;            // index, -1 for the document's root
        long previousSibling = -1;   // the element written just before it in the same parent, -1 when none
        std::size_t childrenBefore = 0;  // the parent's children (elements, words, spaces) written before it
        std::size_t children = 0;        // its own children, of every kind
        std::string name;
        std::string id;     // as written (the first id attribute)
        std::string classes;  // as written (the first class attribute)
    };

    // Adds an element under parent; returns its index.
    long add(long parent, std::string name, std::string id, std::string classes);
    // Counts children of the element at index (words, spaces, generated boxes).
    void addChildren(long index, std::size_t count);
    // The id and class attributes the element was written with.
    void setWords(long index, std::string id, std::string classes);
    const std::vector<Element>& elements() const { return elements_; }

private:
    std::vector<Element> elements_;
    std::vector<long> lastChild_;  // per element, its last element child
};

// The renderer's passes over the page's rules: it matches each rule with
// every element when it applies a sheet, again with the pseudo-classes
// looked at when the first match depends on one, and twice more when it
// applies the styles again for the page's media (the layout's
// media_changed). A tap never restyles (it finds its link in the laid-out
// tree without the renderer's press), so :hover and :active add no pass.
inline constexpr double kHtmlSelectorPasses = 4;

// An upper bound of the work of one selector (one of a rule's list, without
// pseudo-elements' meaning beyond their compound) matched once against
// every element of the tree.
double htmlSelectorWork(std::string_view selector, const HtmlElementTree& tree);

// The count over one written page: its elements' ids and classes are read
// once, for the renderer's master sheet and every sheet of the page (a page
// may hold hundreds of small sheets over megabytes of classes).
class HtmlSelectorCount {
public:
    explicit HtmlSelectorCount(const HtmlElementTree& tree);
    ~HtmlSelectorCount();
    HtmlSelectorCount(const HtmlSelectorCount&) = delete;
    HtmlSelectorCount& operator=(const HtmlSelectorCount&) = delete;

    // An upper bound of the work of every rule of a sheet over the tree,
    // for all passes (what the renderer's own master sheet costs a page).
    double sheetWork(std::string_view sheet) const;

    // Rewrites a sheet (comments already left out) without the rules whose
    // matching over the tree (in units of work, for all passes) would take
    // spent past most, taking the rules in order and adding the work of
    // those kept to spent. The result reads, for the renderer, as the sheet
    // without those rules; left is set when a rule was left out.
    std::string sheetWithinWork(std::string_view sheet, double most, double& spent, bool& left) const;

private:
    struct Keys;
    const HtmlElementTree& tree_;
    std::unique_ptr<const Keys> keys_;
};

}  // namespace platform
