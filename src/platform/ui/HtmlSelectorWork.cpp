#include "platform/ui/HtmlSelectorWork.h"

#include <algorithm>
#include <memory>

#include "platform/ui/HtmlSheetText.h"

namespace platform {

namespace {

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t at = text.find_first_not_of(kCssSpaces); at != std::string_view::npos;) {
        const std::size_t end = std::min(text.find_first_of(kCssSpaces, at), text.size());
        out.emplace_back(text.substr(at, end - at));
        at = text.find_first_not_of(kCssSpaces, end);
    }
    return out;
}

bool has(const std::vector<std::string>& present, const std::string& word) {
    return std::find(present.begin(), present.end(), word) != present.end();
}

enum class Combinator { Descendant, Child, Adjacent, General };

// One compound of a selector, read twice: what an element may need to match
// it (lower case, whatever else it tests: never fewer elements than the
// renderer matches), and, when it tests nothing but a lower-case name, ids
// and classes, what an element surely matches (letter for letter, as the
// renderer compares: never more). A sure match is where the renderer's
// search for the compound on the left of a combinator stops.
struct Compound {
    Combinator before = Combinator::Descendant;  // the combinator on its left
    std::string name;                             // lower case; empty for any
    std::vector<std::string> ids, classes;        // lower case
    std::string exactName;
    std::vector<std::string> exactIds, exactClasses;
    bool any = false;    // an escape: it may match any element
    bool exact = false;  // only a name, ids and classes, written as compared
    // Pseudo-classes that make the renderer walk the parent's children
    // (also inside :not()): from the first child to the element
    // (:first-child, :nth-of-type(), ...), from the last back to it
    // (:last-child, :nth-last-child(), ...), or all of them (:only-child).
    double walksToIt = 0, walksFromTheEnd = 0, walksAll = 0;
    // The classes it compares with the element's (every "." it holds, in
    // brackets too, and the words an attribute test in brackets names).
    double classTests = 0;
    // Its pseudo-classes' arguments, read again at every test where the
    // simple selectors written before them let the renderer reach them
    // (those of guard): each byte once for every bracket around it.
    double argumentWork = 0;
    std::shared_ptr<const Compound> guard;
    // Its simple selectors after the name, and the first of them when it
    // is an id or a class (lower case; "" otherwise).
    double simpleSelectors = 0;
    char firstKind = 0;  // '#' or '.'
    std::string firstWord;
};

std::size_t occurrences(const std::string& text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

Compound readCompound(std::string_view text) {
    CssCompound read = readCssCompound(text);
    Compound compound;
    const std::string low = cssLower(text);
    compound.walksToIt = double(occurrences(low, "first-") + occurrences(low, "nth-child") + occurrences(low, "nth-of-type"));
    compound.walksFromTheEnd = double(occurrences(low, "last-"));
    compound.walksAll = double(occurrences(low, "only-"));
    compound.any = read.escaped;
    // The page's elements are written with lower-case names.
    compound.exact = !read.escaped && !read.bracketed && read.pseudo.empty() && read.writtenName == read.name &&
                     text.find_first_of("\"'") == std::string_view::npos;
    for (const auto* words : {&read.writtenIds, &read.writtenClasses})
        for (const auto& word : *words)
            if (word.empty()) compound.exact = false;
    compound.name = std::move(read.name);
    compound.ids = std::move(read.ids);
    compound.classes = std::move(read.classes);
    compound.exactName = std::move(read.writtenName);
    compound.exactIds = std::move(read.writtenIds);
    compound.exactClasses = std::move(read.writtenClasses);
    int brackets = 0, parentheses = 0;
    std::size_t firstPseudo = std::string_view::npos;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == ')' && parentheses > 0) --parentheses;
        if (c == ']' && brackets > 0) --brackets;
        compound.argumentWork += kHtmlArgumentByteWork * double(parentheses);
        if (c == '.' || (brackets > 0 && kCssSpaces.find(c) != std::string_view::npos)) ++compound.classTests;
        if (c == ':' && brackets == 0 && parentheses == 0 && firstPseudo == std::string_view::npos) firstPseudo = at;
        if (brackets == 0 && parentheses == 0 && (c == '.' || c == '#' || c == '[' || c == ':')) {
            if (compound.simpleSelectors == 0 && (c == '.' || c == '#')) {
                const std::size_t end = std::min(text.find_first_of(".#[:(", at + 1), text.size());
                compound.firstKind = c;
                compound.firstWord = cssLower(text.substr(at + 1, end - at - 1));
            }
            ++compound.simpleSelectors;
        }
        if (c == '(') ++parentheses;
        if (c == '[') {
            ++brackets;
            ++compound.classTests;
        }
    }
    if (compound.argumentWork > 0) {
        CssCompound before = readCssCompound(text.substr(0, firstPseudo));
        auto guard = std::make_shared<Compound>();
        guard->any = compound.any;
        guard->name = std::move(before.name);
        guard->ids = std::move(before.ids);
        guard->classes = std::move(before.classes);
        compound.guard = std::move(guard);
    }
    return compound;
}

// A selector cut into compounds as the renderer cuts it: at spaces and
// combinators outside brackets and parentheses, the rightmost combinator
// of a gap naming the relation.
std::vector<Compound> readSelector(std::string_view selector) {
    std::vector<Compound> compounds;
    std::size_t start = 0;
    int depth = 0;
    bool gap = false;
    char combinator = 0;
    const auto take = [&](std::size_t end) {
        if (end > start) {
            Compound compound = readCompound(selector.substr(start, end - start));
            if (!compounds.empty())
                compound.before = combinator == '>'   ? Combinator::Child
                                  : combinator == '+' ? Combinator::Adjacent
                                  : combinator == '~' ? Combinator::General
                                                      : Combinator::Descendant;
            compounds.push_back(std::move(compound));
            combinator = 0;
        }
    };
    for (std::size_t at = 0; at < selector.size(); ++at) {
        const char c = selector[at];
        if (c == '[' || c == '(') ++depth;
        if ((c == ']' || c == ')') && depth > 0) --depth;
        const bool separator = depth == 0 && (kCssSpaces.find(c) != std::string_view::npos || c == '>' || c == '+' || c == '~');
        if (separator) {
            if (!gap) take(at);
            gap = true;
            if (c != ' ' && kCssSpaces.find(c) == std::string_view::npos) combinator = c;
            start = at + 1;
        } else {
            gap = false;
        }
    }
    take(selector.size());
    return compounds;
}

// What matching needs of each element of a tree, read once.
struct ElementKeys {
    std::vector<std::string> ids, classes;            // lower case
    std::vector<std::string> exactClasses;            // as written
    const std::string* exactId = nullptr;
    // The words of its class attribute as the renderer may split it (a
    // character reference may stand for a space).
    double classWords = 0;
    bool referenced = false;  // an id or class written with a character reference: it may be anything
};

std::vector<ElementKeys> keysOf(const HtmlElementTree& tree) {
    std::vector<ElementKeys> keys;
    keys.reserve(tree.elements().size());
    for (const auto& element : tree.elements()) {
        ElementKeys k;
        k.ids = words(cssLower(element.id));
        k.classes = words(cssLower(element.classes));
        k.exactClasses = words(element.classes);
        k.exactId = &element.id;
        k.classWords = double(k.classes.size() + std::size_t(std::count(element.classes.begin(), element.classes.end(), '&')));
        k.referenced = element.id.find('&') != std::string::npos || element.classes.find('&') != std::string::npos;
        keys.push_back(std::move(k));
    }
    return keys;
}

bool mayMatch(const Compound& compound, const HtmlElementTree::Element& element, const ElementKeys& keys) {
    if (compound.any) return true;
    if (!compound.name.empty() && compound.name != element.name) return false;
    if (keys.referenced) return true;
    for (const auto& id : compound.ids)
        if (!has(keys.ids, id)) return false;
    for (const auto& wanted : compound.classes)
        if (!has(keys.classes, wanted)) return false;
    return true;
}

// The work of one test beyond the first unit: the renderer compares the
// name first and goes on to the rest only when it matches.
double testWork(const Compound& compound, const HtmlElementTree::Element& element, const ElementKeys& keys) {
    if (!compound.any && !compound.name.empty() && compound.name != element.name) return 0;
    // A first id or class the element lacks ends the test.
    if (compound.firstKind != 0 && !compound.any && !keys.referenced &&
        !has(compound.firstKind == '#' ? keys.ids : keys.classes, compound.firstWord))
        return compound.firstKind == '.' ? kHtmlClassCompareWork * keys.classWords : 0;
    double work = compound.simpleSelectors * kHtmlSimpleSelectorWork +
                  compound.classTests * kHtmlClassCompareWork * keys.classWords;
    if (compound.guard && mayMatch(*compound.guard, element, keys)) work += compound.argumentWork;
    return work;
}

bool surelyMatches(const Compound& compound, const HtmlElementTree::Element& element, const ElementKeys& keys) {
    if (!compound.exact || keys.referenced) return false;
    if (!compound.exactName.empty() && compound.exactName != element.name) return false;
    for (const auto& id : compound.exactIds)
        if (*keys.exactId != id) return false;
    for (const auto& wanted : compound.exactClasses)
        if (!has(keys.exactClasses, wanted)) return false;
    return true;
}

double selectorWork(const std::vector<Compound>& compounds, const HtmlElementTree& tree,
                    const std::vector<ElementKeys>& keys) {
    const auto& elements = tree.elements();
    const std::size_t count = elements.size();
    if (compounds.empty() || count == 0) return 0;
    // For the selector up to each compound, at each element: the work of
    // matching it there (work) and whether it surely matches (sure).
    std::vector<double> work(count), previousWork(count);
    std::vector<char> sure(count), previousSure(count);
    // Over the ancestors (or the earlier siblings) the renderer tries in
    // turn: the work of those it tries before one surely matches, and
    // whether one does.
    std::vector<double> upWork(count), sideWork(count);
    std::vector<char> upSure(count), sideSure(count);
    for (std::size_t i = 0; i < compounds.size(); ++i) {
        const Compound& compound = compounds[i];
        if (i > 0) {
            for (std::size_t e = 0; e < count; ++e) {
                const long parent = elements[e].parent;
                const long previous = elements[e].previousSibling;
                if (parent < 0) {
                    upWork[e] = 0;
                    upSure[e] = 0;
                } else {
                    const auto p = std::size_t(parent);
                    upWork[e] = previousWork[p] + (previousSure[p] ? 0 : upWork[p]);
                    upSure[e] = previousSure[p] || upSure[p];
                }
                if (previous < 0) {
                    sideWork[e] = 0;
                    sideSure[e] = 0;
                } else {
                    const auto s = std::size_t(previous);
                    sideWork[e] = sideSure[s] ? sideWork[s] : sideWork[s] + previousWork[s];
                    sideSure[e] = sideSure[s] || previousSure[s];
                }
            }
        }
        for (std::size_t e = 0; e < count; ++e) {
            const auto& element = elements[e];
            const long parent = element.parent;
            const double siblings = parent < 0 ? 0 : double(elements[std::size_t(parent)].children);
            // Steps from the parent's first child to this one.
            const double walk = double(element.childrenBefore) + 1;
            double cost = 1 + kHtmlChildStepWork * (compound.walksToIt * walk +
                                                    compound.walksFromTheEnd * (siblings - walk + 1) +
                                                    compound.walksAll * siblings) +
                          testWork(compound, element, keys[e]);
            bool matched = surelyMatches(compound, element, keys[e]);
            if (i > 0 && mayMatch(compound, element, keys[e]) && parent >= 0) {
                const long previous = element.previousSibling;
                // The sibling combinators find the element among its
                // parent's children first.
                const double find = kHtmlChildStepWork * walk;
                switch (compound.before) {
                    case Combinator::Descendant:
                        cost += upWork[e];
                        matched = matched && upSure[e];
                        break;
                    case Combinator::Child:
                        cost += previousWork[std::size_t(parent)];
                        matched = matched && previousSure[std::size_t(parent)];
                        break;
                    case Combinator::Adjacent:
                        cost += find + (previous < 0 ? 0 : previousWork[std::size_t(previous)]);
                        matched = matched && previous >= 0 && previousSure[std::size_t(previous)];
                        break;
                    case Combinator::General:
                        cost += find + sideWork[e];
                        matched = matched && sideSure[e];
                        break;
                }
            } else if (i > 0) {
                matched = false;
            }
            work[e] = cost;
            sure[e] = matched;
        }
        std::swap(work, previousWork);
        std::swap(sure, previousSure);
    }
    double total = 0;
    for (double w : previousWork) total += w;
    return total;
}

// Splits a rule's selectors at commas outside double quotes, as the renderer does.
std::vector<std::string_view> selectorsOf(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    bool quoted = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '"') quoted = !quoted;
        if (text[at] == ',' && !quoted) {
            parts.push_back(text.substr(start, at - start));
            start = at + 1;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The sheet's rules in the order they are written.
std::vector<CssRuleText> rulesInOrder(std::string_view sheet) {
    std::vector<CssRuleText> rules = cssRules(sheet);
    std::sort(rules.begin(), rules.end(), [](const CssRuleText& a, const CssRuleText& b) { return a.begin < b.begin; });
    return rules;
}

}  // namespace

long HtmlElementTree::add(long parent, std::string name, std::string id, std::string classes) {
    Element element;
    element.parent = parent;
    element.name = std::move(name);
    element.id = std::move(id);
    element.classes = std::move(classes);
    if (parent >= 0) {
        const auto p = std::size_t(parent);
        element.previousSibling = lastChild_[p];
        element.childrenBefore = elements_[p].children;
        ++elements_[p].children;
    }
    const long index = long(elements_.size());
    elements_.push_back(std::move(element));
    lastChild_.push_back(-1);
    if (parent >= 0) lastChild_[std::size_t(parent)] = index;
    return index;
}

void HtmlElementTree::addChildren(long index, std::size_t count) {
    if (index >= 0) elements_[std::size_t(index)].children += count;
}

void HtmlElementTree::setWords(long index, std::string id, std::string classes) {
    if (index < 0) return;
    elements_[std::size_t(index)].id = std::move(id);
    elements_[std::size_t(index)].classes = std::move(classes);
}

struct HtmlSelectorCount::Keys {
    std::vector<ElementKeys> elements;
};

HtmlSelectorCount::HtmlSelectorCount(const HtmlElementTree& tree)
    : tree_(tree), keys_(std::make_unique<const Keys>(Keys{keysOf(tree)})) {}

HtmlSelectorCount::~HtmlSelectorCount() = default;

double HtmlSelectorCount::sheetWork(std::string_view sheet) const {
    double work = 0;
    for (const CssRuleText& rule : rulesInOrder(sheet))
        for (std::string_view selector : selectorsOf(rule.selectors(sheet)))
            work += kHtmlSelectorPasses * selectorWork(readSelector(selector), tree_, keys_->elements);
    return work;
}

double htmlSelectorWork(std::string_view selector, const HtmlElementTree& tree) {
    return selectorWork(readSelector(selector), tree, keysOf(tree));
}

std::string HtmlSelectorCount::sheetWithinWork(std::string_view sheet, double most, double& spent, bool& left) const {
    std::string out;
    out.reserve(sheet.size());
    std::size_t copied = 0;
    for (const CssRuleText& rule : rulesInOrder(sheet)) {
        // Inside a rule already left out (one whose "}" came before its "{").
        if (rule.begin < copied) continue;
        double work = 0;
        for (std::string_view selector : selectorsOf(rule.selectors(sheet)))
            work += kHtmlSelectorPasses * selectorWork(readSelector(selector), tree_, keys_->elements);
        if (spent + work <= most) {
            spent += work;
            continue;
        }
        // Left out, with its declarations: what came before it stays.
        left = true;
        out.append(sheet.substr(copied, rule.begin - copied));
        out += ' ';
        copied = rule.end;
    }
    out.append(sheet.substr(copied));
    return out;
}

}  // namespace platform
