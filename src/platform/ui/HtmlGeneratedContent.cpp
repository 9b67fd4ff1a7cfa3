#include "platform/ui/HtmlGeneratedContent.h"

#include <algorithm>
#include <cctype>

#include "platform/ui/HtmlBounds.h"
#include "platform/ui/HtmlSheetText.h"

namespace platform {

namespace {

// Splits at a delimiter outside quotes, as the renderer splits declarations
// and selectors.
std::vector<std::string_view> split(std::string_view text, char delimiter) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == delimiter) {
            parts.push_back(text.substr(start, at - start));
            start = at + 1;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

const std::string* attribute(const HtmlGeneratedContent::Attributes& attributes, std::string_view name) {
    for (const auto& [key, value] : attributes)
        if (key == name) return &value;
    return nullptr;
}

}  // namespace

std::size_t HtmlGeneratedContent::textBoxes(std::string_view text) {
    std::size_t boxes = 0, word = 0;
    const auto endWord = [&] {
        boxes += (word + kHtmlWordBytesPerBox - 1) / kHtmlWordBytesPerBox;
        word = 0;
    };
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '&') {
            endWord();
            ++boxes;
        } else {
            ++word;
        }
    }
    endWord();
    return boxes;
}

bool HtmlGeneratedContent::mayNameContent(std::string_view style) {
    return cssLower(style).find("content") != std::string::npos;
}

void HtmlGeneratedContent::addSheet(std::string_view sheet) {
    for (const CssRuleText& rule : cssRules(sheet)) addRule(rule.selectors(sheet), rule.declarations(sheet));
}

void HtmlGeneratedContent::addRule(std::string_view selectors, std::string_view block) {
    std::size_t content = contents_.size();
    bool named = false;
    for (std::string_view declaration : split(block, ';')) {
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos || cssLower(cssTrimmed(declaration.substr(0, colon))) != "content") continue;
        const std::string_view value = cssTrimmed(declaration.substr(colon + 1));
        // Of several, the renderer keeps one: the largest is counted.
        if (!named) contents_.emplace_back(value);
        else if (value.size() > contents_.back().size()) contents_.back() = std::string(value);
        named = true;
    }
    // A rule that may make what it matches (or its ::before or ::after) a
    // table or a part of one: the renderer wraps such an element in boxes
    // of its own.
    const bool table = cssLower(block).find("table") != std::string::npos;
    for (std::string_view part : split(selectors, ',')) {
        const std::string_view selector = cssTrimmed(part);
        const std::string text = cssLower(selector);
        Rule rule;
        rule.before = text.find(":before") != std::string::npos;
        rule.after = text.find(":after") != std::string::npos;
        rule.content = content;
        // The last compound: after the last space or combinator outside
        // brackets and quotes.
        std::size_t start = 0;
        int depth = 0;
        char quote = 0;
        for (std::size_t at = 0; at < selector.size(); ++at) {
            const char c = selector[at];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[' || c == '(') {
                ++depth;
            } else if ((c == ']' || c == ')') && depth > 0) {
                --depth;
            } else if (depth == 0 && (kCssSpaces.find(c) != std::string_view::npos || c == '>' || c == '+' || c == '~')) {
                start = at + 1;
            }
        }
        const std::string_view compound = selector.substr(start);
        // Its name, ids and classes; what follows a ":" or stands in
        // brackets tests more and is not needed for a count that may only
        // be larger. A compound the renderer would read with an escape
        // matches anything here, and is counted for every element: the
        // escape may hide a ":" in a name.
        const CssCompound read = readCssCompound(compound);
        if (!read.escaped) {
            rule.subject.name = read.name;
            rule.subject.ids = read.ids;
            rule.subject.classes = read.classes;
            // Only outside brackets: ":not(:hover)" matches all the others.
            for (const std::string& pseudo : read.pseudo)
                if (pseudo == ":hover" || pseudo == ":active") rule.tapped = true;
        }
        // Filed under one thing an element must have to use it.
        ++everyRule_;
        const Subject& subject = rule.subject;
        if (!subject.ids.empty()) ++rulesById_[subject.ids.front()];
        else if (!subject.classes.empty()) ++rulesByClass_[subject.classes.front()];
        else if (!subject.name.empty()) ++rulesByName_[subject.name];
        else ++rulesForAny_;
        if (!rule.before && !rule.after && !table) continue;
        if (table) tableSubjects_.push_back(rule.subject);
        if (named && (rule.before || rule.after)) rules_.push_back(std::move(rule));
    }
}

bool HtmlGeneratedContent::matches(const Subject& subject, const std::string& name, const ElementWords& words) {
    if (!subject.name.empty() && subject.name != name) return false;
    const auto has = [](const std::vector<std::string>& present, const std::string& word) {
        return std::find(present.begin(), present.end(), word) != present.end();
    };
    // The parser reads character references in ids and classes ("&#116;"
    // is "t"): such an element may have any id or class.
    if (words.referenced) return true;
    for (const std::string& id : subject.ids)
        if (!has(words.ids, id)) return false;
    for (const std::string& wanted : subject.classes)
        if (!has(words.classes, wanted)) return false;
    return true;
}

// A content's boxes for one element, read as the renderer reads it: a
// quoted string's words and spaces, attr()'s value's words and spaces, a
// url() a picture; anything else builds nothing. Only double quotes make a
// string: the renderer reads a single quote as a letter of a function's
// name, so "''" attr(x) "'" builds the attribute's words, not a string.
std::size_t HtmlGeneratedContent::contentBoxes(std::string_view value, const Attributes& attributes) const {
    std::size_t boxes = 0;
    std::string function;
    for (std::size_t at = 0; at < value.size();) {
        const char c = value[at];
        if (c == '"') {
            const std::size_t end = value.find(c, at + 1);
            boxes += textBoxes(value.substr(at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1));
            function.clear();
            if (end == std::string_view::npos) break;
            at = end + 1;
        } else if (c == '(') {
            const std::size_t end = value.find(')', at + 1);
            const std::string_view parameters =
                value.substr(at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1);
            const std::string name = cssLower(cssTrimmed(function));
            if (name == "attr") {
                if (const std::string* found = attribute(attributes, cssLower(cssTrimmed(parameters))))
                    boxes += textBoxes(*found);
            } else if (name == "url") {
                ++boxes;
            }
            function.clear();
            if (end == std::string_view::npos) break;
            at = end + 1;
        } else {
            function += c;
            ++at;
        }
    }
    return boxes;
}

std::size_t HtmlGeneratedContent::inheritedBoxes(const Attributes& attributes,
                                                 const std::vector<std::string>& ancestorStyles) const {
    std::size_t most = 0;
    for (const std::string& content : contents_) most = std::max(most, contentBoxes(content, attributes));
    for (const std::string& style : ancestorStyles) most = std::max(most, contentBoxes(style, attributes));
    if (const std::string* own = attribute(attributes, "style")) most = std::max(most, contentBoxes(*own, attributes));
    return most;
}

HtmlGeneratedContent::ElementWords HtmlGeneratedContent::elementWords(const Attributes& attributes) {
    const auto wordsOf = [&](const char* key) {
        std::vector<std::string> words;
        const std::string* value = attribute(attributes, key);
        if (value == nullptr) return words;
        const std::string text = cssLower(*value);
        for (std::size_t at = text.find_first_not_of(kCssSpaces); at != std::string::npos;) {
            const std::size_t end = std::min(text.find_first_of(kCssSpaces, at), text.size());
            words.push_back(text.substr(at, end - at));
            at = text.find_first_not_of(kCssSpaces, end);
        }
        return words;
    };
    const auto referenced = [&](const char* key) {
        const std::string* value = attribute(attributes, key);
        return value != nullptr && value->find('&') != std::string::npos;
    };
    return {wordsOf("id"), wordsOf("class"), referenced("id") || referenced("class")};
}

std::size_t HtmlGeneratedContent::rulesFor(const std::string& name, const Attributes& attributes) const {
    ElementWords words = elementWords(attributes);
    if (words.referenced) return everyRule_;
    const auto filed = [](const std::unordered_map<std::string, std::size_t>& rules, const std::string& key) {
        const auto found = rules.find(key);
        return found == rules.end() ? std::size_t(0) : found->second;
    };
    std::size_t rules = rulesForAny_ + filed(rulesByName_, name);
    for (auto* keys : {&words.ids, &words.classes}) {
        std::sort(keys->begin(), keys->end());
        keys->erase(std::unique(keys->begin(), keys->end()), keys->end());
        for (const std::string& key : *keys) rules += filed(keys == &words.ids ? rulesById_ : rulesByClass_, key);
    }
    return rules;
}

bool HtmlGeneratedContent::mayBeTable(const std::string& name, const Attributes& attributes) const {
    if (tableSubjects_.empty()) return false;
    const ElementWords words = elementWords(attributes);
    return std::any_of(tableSubjects_.begin(), tableSubjects_.end(),
                       [&](const Subject& subject) { return matches(subject, name, words); });
}

HtmlGeneratedContent::Boxes HtmlGeneratedContent::boxesFor(const std::string& name, const Attributes& attributes,
                                                           const std::vector<std::string>& ancestorStyles) const {
    if (rules_.empty()) return {};
    const ElementWords words = elementWords(attributes);
    // Without a tap, and with one on the element (every rule may match).
    std::size_t before = 0, after = 0, tappedBefore = 0, tappedAfter = 0;
    // Many selectors may share one content: each content is read once for
    // the element, so the count costs the sheet's length, not its length
    // times its selectors.
    constexpr std::size_t kUnread = std::size_t(-1);
    std::vector<std::size_t> read(contents_.size(), kUnread);
    std::size_t inherited = kUnread;
    for (const Rule& rule : rules_) {
        if (!matches(rule.subject, name, words)) continue;
        std::size_t& boxes = read[rule.content];
        if (boxes == kUnread) {
            const std::string& content = contents_[rule.content];
            if (cssLower(content).find("inherit") == std::string::npos) {
                boxes = contentBoxes(content, attributes);
            } else {
                if (inherited == kUnread) inherited = inheritedBoxes(attributes, ancestorStyles);
                boxes = inherited;
            }
        }
        if (rule.before) tappedBefore = std::max(tappedBefore, boxes);
        if (rule.after) tappedAfter = std::max(tappedAfter, boxes);
        if (rule.tapped) continue;
        if (rule.before) before = std::max(before, boxes);
        if (rule.after) after = std::max(after, boxes);
    }
    return {before + after, tappedBefore + tappedAfter - before - after};
}

}  // namespace platform
