#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

// The text a page's style sheets make the renderer build of its own: the
// content of ::before and ::after, strings and attr() values, which it cuts
// into a box for each word and space, for every element a rule matches, and
// again each time it applies the styles (a tap's :hover and :active). The
// bounding pass counts those boxes against the page's element bound.
//
// What it counts is never less than what the renderer builds: a rule is
// taken to match every element its last compound selector's name, id and
// classes allow (its attribute tests, ancestors and media are not looked
// at, so the rules a new width brings in are counted from the start). A
// rule whose last compound asks for :hover or :active matches only the
// element under the pointer or the press and the elements around it: a tap
// builds its content along that one chain, so it is told apart and counted
// for the chain, not for every element. An element's generated text is the largest of
// the contents of the rules that may match it; a content the renderer takes
// from the parent ("inherit") is the largest content any rule or style
// attribute of the element and its ancestors names. Only the page's own
// sheets count: sheets it links to are never loaded. The same matching
// tells which elements a rule may make tables, which cost more to parse.
class HtmlGeneratedContent {
public:
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    // One style sheet of the page, comments already left out, as the
    // renderer will parse it.
    void addSheet(std::string_view sheet);

    // The boxes the renderer may build for the ::before and ::after of an
    // element of this name with these attributes (values as the renderer
    // gets them): always, and at most this many more while a tap's pointer
    // or press is on the element or inside it. ancestorStyles are the style
    // attributes of the element's ancestors that may name a content.
    struct Boxes {
        std::size_t always = 0;
        std::size_t whenTapped = 0;
    };
    Boxes boxesFor(const std::string& name, const Attributes& attributes,
                   const std::vector<std::string>& ancestorStyles) const;

    bool empty() const { return rules_.empty(); }

    // How many of the sheets' rules (each selector of a list apart) an
    // element of this name with these attributes may use, matched as
    // boxesFor matches (whatever the pseudo-classes, attribute tests,
    // ancestors or media): the renderer keeps each such rule with the
    // element and matches it again at every tap, on the main thread.
    std::size_t rulesFor(const std::string& name, const Attributes& attributes) const;
    // Whether the sheets hold any rule.
    bool hasRules() const { return everyRule_ > 0; }

    // Whether a rule of the sheets may make an element of this name with
    // these attributes, or its ::before or ::after, a table or a part of
    // one (matched as boxesFor matches, whatever the pseudo-classes or
    // media), and whether any rule may make anything one.
    bool mayBeTable(const std::string& name, const Attributes& attributes) const;
    bool hasTables() const { return !tableSubjects_.empty(); }

    // Whether a style attribute may name a content, which a pseudo-element
    // inside may take over.
    static bool mayNameContent(std::string_view style);

    // The boxes a text of generated content becomes: one a space or tab,
    // and one for each kHtmlWordBytesPerBox bytes a word has begun, where an
    // ampersand may end a word too (in an attribute, a character reference
    // may stand for a space).
    static std::size_t textBoxes(std::string_view text);

private:
    // The last compound of a selector: what an element must have to match it.
    struct Subject {
        std::string name;  // empty for any
        std::vector<std::string> ids;
        std::vector<std::string> classes;
    };
    struct Rule {
        Subject subject;
        bool before = false;  // the selector names ::before
        bool after = false;   // the selector names ::after
        bool tapped = false;  // its last compound asks for :hover or :active
        std::size_t content;  // index into contents_
    };

    void addRule(std::string_view selectors, std::string_view block);
    std::size_t contentBoxes(std::string_view value, const Attributes& attributes) const;
    std::size_t inheritedBoxes(const Attributes& attributes, const std::vector<std::string>& ancestorStyles) const;
    // An element's ids and classes, lower case.
    struct ElementWords {
        std::vector<std::string> ids;
        std::vector<std::string> classes;
        bool referenced = false;  // either is written with a character reference
    };
    static ElementWords elementWords(const Attributes& attributes);
    static bool matches(const Subject& subject, const std::string& name, const ElementWords& words);

    std::vector<Rule> rules_;
    std::vector<Subject> tableSubjects_;  // of the rules that may make what they match tables
    std::vector<std::string> contents_;  // every content a rule of the sheets names, pseudo-element or not
    // Every rule, filed under its last compound's first id, else its first
    // class, else its name, else under none (it may match any element).
    std::size_t everyRule_ = 0;
    std::size_t rulesForAny_ = 0;
    std::unordered_map<std::string, std::size_t> rulesById_;
    std::unordered_map<std::string, std::size_t> rulesByClass_;
    std::unordered_map<std::string, std::size_t> rulesByName_;
};

}  // namespace platform
