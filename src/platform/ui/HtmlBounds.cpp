#include "platform/ui/HtmlBounds.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "platform/ui/HtmlGeneratedContent.h"
#include "platform/ui/HtmlMasterStyle.h"
#include "platform/ui/HtmlSelectorWork.h"
#include "platform/ui/HtmlTableGrid.h"
#include "platform/ui/HtmlTokenizer.h"

namespace platform {

namespace {

bool oneOf(const std::string& name, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

constexpr std::size_t kMaxAttributeBytes = 8 * 1024;
// The longest character reference a word is not broken inside.
constexpr std::size_t kMaxReferenceBytes = 40;
// Parsing style sheets costs about a microsecond a byte.
constexpr std::size_t kMaxStyleBytes = 8 * 1024;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Length of the UTF-8 character at at, 0 when the byte there starts none.
std::size_t utf8Length(std::string_view text, std::size_t at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const std::size_t length = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                               : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
    return length;
}

// The ideographs the renderer makes boxes of their own, as words are.
bool isIdeograph(std::string_view text, std::size_t at) {
    if (utf8Length(text, at) != 3) return false;
    const auto byte = [&](std::size_t i) { return unsigned(static_cast<unsigned char>(text[at + i])); };
    const unsigned code = (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    return code >= 0x4E00 && code <= 0x9FCC;
}

bool isVoid(const std::string& n) {
    return oneOf(n, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                     "param", "source", "track", "wbr"});
}

// Style that may make elements tables (display: table, table-cell, ...):
// the renderer then adds boxes of its own around them.
bool mentionsTable(std::string_view style) {
    for (std::size_t at = style.find_first_of("tT"); at != std::string_view::npos;
         at = style.find_first_of("tT", at + 1)) {
        if (style.size() - at < 5) break;
        bool match = true;
        for (std::size_t i = 0; i < 5 && match; ++i)
            match = char(std::tolower(static_cast<unsigned char>(style[at + i]))) == "table"[i];
        if (match) return true;
    }
    return false;
}

// A style sheet with its comments made spaces, left to right, a comment
// without an end running to the end of the sheet. The renderer removes
// comments itself, but an unended one (or one that a removal joins
// together, "a//**/*b") at the sheet's second byte sends it round the same
// place for ever; without comments there is nothing for it to remove. NUL
// bytes, which the page's writer leaves out, go first, so that none of
// them keeps a "/" and a "*" apart here only to join them there.
std::string withoutComments(std::string_view raw) {
    std::string sheet(raw);
    std::erase(sheet, '\0');
    std::string out;
    out.reserve(sheet.size());
    for (std::size_t at = 0; at < sheet.size();) {
        const std::size_t start = sheet.find("/*", at);
        if (start == std::string::npos) {
            out.append(sheet.substr(at));
            break;
        }
        out.append(sheet.substr(at, start - at));
        out += ' ';
        const std::size_t end = sheet.find("*/", start + 2);
        at = end == std::string::npos ? sheet.size() : end + 2;
    }
    return out;
}

// Where the first end tag of the element name starts in raw text, as the
// parser finds one: "</", the name in any case, then a space, "/" or ">".
std::size_t endTagIn(std::string_view text, const std::string& name) {
    for (std::size_t at = text.find("</"); at != std::string_view::npos; at = text.find("</", at + 1)) {
        const std::string_view rest = text.substr(at + 2);
        if (rest.size() <= name.size()) break;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = char(std::tolower(static_cast<unsigned char>(rest[i]))) == name[i];
        const char after = rest[name.size()];
        if (same && (isSpace(after) || after == '/' || after == '>')) return at;
    }
    return std::string_view::npos;
}

bool isHeading(const std::string& n) { return n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6'; }

bool isFormatting(const std::string& n) {
    return oneOf(n, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"});
}

// Start tags before which the parser closes an open paragraph.
bool closesParagraph(const std::string& n) {
    return isHeading(n) ||
           oneOf(n, {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
                     "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol",
                     "p", "section", "summary", "ul", "pre", "listing", "table", "hr", "li", "dd", "dt", "xmp"});
}

bool isTablePart(const std::string& n) {
    return oneOf(n, {"caption", "col", "colgroup", "tbody", "td", "tfoot", "th", "thead", "tr"});
}

bool isCell(const std::string& n) { return n == "td" || n == "th"; }

bool isRowGroup(const std::string& n) { return oneOf(n, {"tbody", "thead", "tfoot"}); }

// Elements that hold only table parts, where other content would be moved
// out of the table by the parser.
bool isTableContext(const std::string& n) { return n == "table" || isRowGroup(n) || n == "tr" || n == "colgroup"; }

// Elements after which formatting starts afresh.
bool isMarker(const std::string& n) { return oneOf(n, {"td", "th", "caption", "applet", "object", "marquee"}); }

// Where a search for an open element to close stops.
bool isScopeBoundary(const std::string& n) { return isMarker(n) || isTableContext(n); }

// Elements that stop an item (li, dd, dt) from closing an earlier one.
bool stopsItemClose(const std::string& n) {
    return isHeading(n) || isScopeBoundary(n) ||
           oneOf(n, {"aside", "article", "blockquote", "button", "center", "details", "dir", "dl", "fieldset",
                     "figcaption", "figure", "footer", "header", "hgroup", "listing", "main", "menu", "nav", "ol",
                     "pre", "section", "select", "summary", "ul"});
}

// Elements left out together with everything inside them.
bool isDroppedWithContent(const std::string& n) {
    return oneOf(n, {"script", "template", "svg", "math", "iframe", "noembed", "noframes", "xmp", "frameset"});
}

// Tags left out; their content stays.
bool isDroppedTag(const std::string& n) {
    return oneOf(n, {"html", "head", "form", "noscript", "ruby", "rb", "rtc", "rp", "rt", "frame", "isindex",
                     "keygen", "menuitem", "plaintext"});
}

bool validName(const std::string& n) {
    if (n.empty() || n.size() > 32) return false;
    return std::all_of(n.begin(), n.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }) &&
           n[0] >= 'a' && n[0] <= 'z';
}

bool validAttributeName(const std::string& n) {
    if (n.empty() || n.size() > 64) return false;
    return std::all_of(n.begin(), n.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':' || c == '.';
    }) && !(n[0] >= '0' && n[0] <= '9') && n[0] != '-' && n[0] != '.';
}

class Builder {
public:
    // generated: what the page's sheets make the renderer build for an
    // element (nullptr while the sheets are not known yet).
    Builder(HtmlLimits limits, std::size_t sizeHint, const HtmlGeneratedContent* generated)
        : limits_(limits), generated_(generated) {
        out_.reserve(sizeHint + 64);
    }

    void run(std::string_view html) {
        out_ = "<!DOCTYPE html>";
        // The parser makes the document's html, head and body itself.
        for (const char* implicit : {"html", "head", "body"}) {
            const std::size_t boxes = generated(implicit, {});
            spend(boxes);
            const long index = tree_.add(std::string_view(implicit) == "html" ? -1 : 0, implicit, "", "");
            if (boxes > 0) addGeneratedElements(index, boxes);
        }
        body_ = 2;
        HtmlTokenizer tokenizer(html);
        while (!cut_) {
            HtmlToken token = tokenizer.next();
            if (token.kind == HtmlToken::Kind::End) break;
            // Tokens that make no element (stray end tags, dropped tags)
            // still cost a search of the open elements.
            if (++tokens_ > limits_.maxElements * 8) {
                cut_ = true;
                break;
            }
            if (!skip_.empty()) {
                skipped(token);
                continue;
            }
            switch (token.kind) {
                case HtmlToken::Kind::Text: text(token); break;
                case HtmlToken::Kind::StartTag: start(token); break;
                case HtmlToken::Kind::EndTag: end(token.name); break;
                case HtmlToken::Kind::End: break;
            }
        }
        closeThrough(0);
    }

    BoundedHtml result() { return {std::move(out_), cut_ || trimmed_}; }
    // The elements written, as the renderer will hold them, and where the
    // page's sheets stand in the markup.
    const HtmlElementTree& tree() const { return tree_; }
    struct SheetSpan {
        std::size_t at = 0, length = 0;
    };
    const std::vector<SheetSpan>& sheetSpans() const { return sheetSpans_; }
    std::string& markup() { return out_; }
    void setTrimmed() { trimmed_ = true; }
    // The sheets written, as the renderer will read them.
    const HtmlGeneratedContent& sheets() const { return sheets_; }

private:
    const std::string& top() const {
        static const std::string none;
        return stack_.empty() ? none : stack_.back();
    }

    // Index of the nearest open element for which match holds, searching
    // down from the current one and stopping where stop holds.
    template <typename Match, typename Stop>
    long find(Match match, Stop stop) const {
        for (long i = long(stack_.size()) - 1; i >= 0; --i) {
            if (match(stack_[std::size_t(i)])) return i;
            if (stop(stack_[std::size_t(i)])) return -1;
        }
        return -1;
    }

    void closeTop() {
        endWord();
        out_ += "</";
        out_ += stack_.back();
        out_ += '>';
        if (stack_.back() == "table") tables_.pop_back();
        if (afterPending_.back()) tree_.add(treeIndex_.back(), "::after", "", "");
        stack_.pop_back();
        treeIndex_.pop_back();
        afterPending_.pop_back();
        tappedChains_.pop_back();
        if (!contentStyleDepths_.empty() && contentStyleDepths_.back() > stack_.size()) {
            contentStyleDepths_.pop_back();
            contentStyles_.pop_back();
        }
    }

    void closeThrough(std::size_t index) {
        while (stack_.size() > index) closeTop();
    }

    bool spend(std::size_t elements) {
        elements_ += elements;
        layoutCost_ += double(elements) * std::pow(kHtmlTableLayoutFactor, double(std::min<std::size_t>(tables_.size(), 30)));
        if (elements_ > limits_.maxElements || overBudget()) cut_ = true;
        return !cut_;
    }

    // Bytes of style sheet that still fit both the style limit and, with
    // the elements written so far, the parsing budget.
    std::size_t styleBytesAllowed() const {
        if (styleBytes_ >= kMaxStyleBytes) return 0;
        double allowed = double(kMaxStyleBytes - styleBytes_);
        if (tagCost_ > 0) {
            const double fitting =
                (limits_.maxTagCost / tagCost_ - 1) * kHtmlStyleBytesPerTagUnit - double(styleBytes_);
            allowed = std::min(allowed, std::max(fitting, 0.0));
        }
        return std::size_t(allowed);
    }

    // Whether parsing or laying out what was written so far would cost more
    // than the limits allow.
    bool overBudget() const {
        const double parseCost = tagCost_ * (1 + double(styleBytes_) / kHtmlStyleBytesPerTagUnit);
        return parseCost > limits_.maxTagCost || styleMatches_ > limits_.maxStyleMatches ||
               layoutCost_ > double(limits_.maxElements) * kHtmlLayoutCostPerElement;
    }

    // Writes a start tag; false when a limit was reached (the page is cut).
    bool open(const std::string& name, std::vector<std::pair<std::string, std::string>> attributes = {}) {
        const bool isVoidElement = isVoid(name);
        if (!isVoidElement && stack_.size() >= limits_.maxDepth) cut_ = true;
        // An element its own style or a rule of the page's sheets may make
        // a table (or its ::before or ::after one) costs more: the
        // renderer wraps it in boxes of its own. Others cost what they
        // cost on any page.
        bool table = generated_ != nullptr && generated_->mayBeTable(name, writtenAttributes(attributes));
        for (const auto& [key, value] : attributes)
            if (key == "style" && mentionsTable(value)) table = true;
        const double depthFactor = 1 + double(stack_.size()) / kHtmlDepthPerTagUnit;
        tagCost_ += depthFactor * (table ? kHtmlStyledTableTagFactor : 1);
        // Each rule the element may use is matched again at every tap, the
        // deeper the element the longer a rule looking at ancestors walks.
        if (generated_ != nullptr) styleMatches_ += depthFactor * double(1 + generated_->rulesFor(name, attributes));
        if (cut_) return false;
        const std::size_t emptyPlaces = placeInTable(name, attributes);
        if (!spend(1 + emptyPlaces)) return false;
        const std::size_t chain = tappedChains_.empty() ? tappedRoot_ : tappedChains_.back();
        std::size_t tapped = 0;
        const std::size_t generatedBoxes = generated(name, attributes, &tapped);
        if (!spend(generatedBoxes)) return false;
        writeTag(name, attributes);
        const long index = addToTree(name, attributes);
        const bool pseudoElements = generatedBoxes + tapped > 0;
        if (pseudoElements) addGeneratedElements(index, generatedBoxes + tapped, !isVoidElement);
        if (!isVoidElement) {
            treeIndex_.push_back(index);
            afterPending_.push_back(pseudoElements);
            stack_.push_back(name);
            tappedChains_.push_back(chain + tapped);
            keepContentStyle(attributes, stack_.size());
        }
        if (name == "table") tables_.emplace_back();
        return true;
    }

    // Words, spaces and raw text written inside the open element: children
    // the renderer walks past to find an element's siblings.
    bool spendText(std::size_t boxes) {
        if (!spend(boxes)) return false;
        tree_.addChildren(treeIndex_.empty() ? body_ : treeIndex_.back(), boxes);
        return true;
    }

    // The id and class attributes as written (the parser keeps the first of each).
    static std::pair<std::string, std::string> treeWords(const std::vector<std::pair<std::string, std::string>>& attributes) {
        std::pair<std::string, std::string> words;
        bool id = false, classes = false;
        for (const auto& [key, value] : attributes) {
            if (!validAttributeName(key)) continue;
            if (key == "id" && !id) {
                words.first = value.substr(0, kMaxAttributeBytes);
                id = true;
            } else if (key == "class" && !classes) {
                words.second = value.substr(0, kMaxAttributeBytes);
                classes = true;
            }
        }
        return words;
    }

    long addToTree(const std::string& name, const std::vector<std::pair<std::string, std::string>>& attributes) {
        auto [id, classes] = treeWords(attributes);
        return tree_.add(treeIndex_.empty() ? body_ : treeIndex_.back(), name, std::move(id), std::move(classes));
    }

    // The ::before (and, at the element's end, ::after) the renderer may
    // make an element with generated content: elements of their own, with
    // the generated words and spaces as their children.
    void addGeneratedElements(long index, std::size_t boxes, bool afterLater = false) {
        tree_.addChildren(tree_.add(index, "::before", "", ""), boxes);
        if (!afterLater) tree_.addChildren(tree_.add(index, "::after", "", ""), boxes);
    }

    // Bounds a cell's spans as browsers do, follows the part into its
    // table's grid, and returns the places the grid grew by beyond the cell
    // itself, which cost as much as elements.
    std::size_t placeInTable(const std::string& name, std::vector<std::pair<std::string, std::string>>& attributes) {
        const bool cell = isCell(name);
        std::size_t columnSpan = 1, rowSpan = 1;
        for (auto& [key, value] : attributes) {
            const bool column = key == "colspan";
            if (!cell || (!column && key != "rowspan")) continue;
            const std::size_t span = htmlSpan(value, column ? kHtmlMaxColumnSpan : kHtmlMaxRowSpan);
            (column ? columnSpan : rowSpan) = span;
            value = std::to_string(span);
        }
        if (tables_.empty() || !isTableContext(top())) return 0;
        HtmlTableGrid& grid = tables_.back();
        if (cell) grid.addCell(columnSpan, rowSpan);
        else grid.addPart(name == "tr");
        return grid.takeEmptyPlaces();
    }

    // The boxes the renderer builds of the page's generated content (its
    // ::before and ::after) for an element written with these attributes,
    // with those a tap may add along the chain it sits in (its :hover and
    // :active rules match only the element under the pointer or the press
    // and its ancestors). Those are spent only as far as this chain passes
    // the most any chain so far may add: a tap restyles one chain at a time.
    // tapped (when given) gets what the element itself adds to its chain.
    std::size_t generated(const std::string& name, const std::vector<std::pair<std::string, std::string>>& attributes,
                          std::size_t* tapped = nullptr) {
        if (generated_ == nullptr || generated_->empty()) return 0;
        const HtmlGeneratedContent::Boxes boxes = generated_->boxesFor(name, writtenAttributes(attributes), contentStyles_);
        std::size_t chain = boxes.whenTapped;
        if (tapped != nullptr) {
            *tapped = boxes.whenTapped;
            chain += tappedChains_.empty() ? tappedRoot_ : tappedChains_.back();
        } else {
            // The document's own elements (html, head, body): on every chain.
            tappedRoot_ += boxes.whenTapped;
            chain = tappedRoot_;
        }
        const std::size_t more = chain > mostTapped_ ? chain - mostTapped_ : 0;
        mostTapped_ = std::max(mostTapped_, chain);
        return boxes.always + more;
    }

    // Attributes as writeTag writes them, which the renderer gets.
    static HtmlGeneratedContent::Attributes writtenAttributes(
        const std::vector<std::pair<std::string, std::string>>& attributes) {
        HtmlGeneratedContent::Attributes written;
        for (const auto& [key, value] : attributes)
            if (validAttributeName(key)) written.emplace_back(key, value.substr(0, kMaxAttributeBytes));
        return written;
    }

    // A style attribute that names a content, which a pseudo-element of the
    // element or of one inside it may take over (until the element at
    // depth closes).
    void keepContentStyle(const std::vector<std::pair<std::string, std::string>>& attributes, std::size_t depth) {
        if (generated_ == nullptr) return;
        for (const auto& [key, value] : attributes) {
            if (key != "style" || !HtmlGeneratedContent::mayNameContent(value)) continue;
            contentStyleDepths_.push_back(depth);
            contentStyles_.push_back(value.substr(0, kMaxAttributeBytes));
        }
    }

    void writeTag(const std::string& name, const std::vector<std::pair<std::string, std::string>>& attributes) {
        endWord();
        out_ += '<';
        out_ += name;
        for (const auto& [key, value] : attributes) {
            if (!validAttributeName(key)) continue;
            // The renderer reads spans on any element its style makes a
            // cell; only cells, whose spans are bounded, keep them.
            if ((key == "colspan" || key == "rowspan") && !isCell(name)) continue;
            out_ += ' ';
            out_ += key;
            out_ += "=\"";
            // Values longer than any address or style a page needs are cut.
            for (char c : value.substr(0, kMaxAttributeBytes)) {
                if (c == '"') out_ += "&quot;";
                else if (c != '\0') out_ += c;
            }
            out_ += '"';
        }
        out_ += '>';
    }

    // The raw content of style, title and textarea, written with its end tag.
    void rawElement(const HtmlToken& token) {
        if (!open(token.name, token.attributes)) return;
        pendingRaw_ = true;
    }

    void skipped(const HtmlToken& token) {
        if (token.kind == HtmlToken::Kind::StartTag && token.name == skip_) ++skipDepth_;
        if (token.kind == HtmlToken::Kind::EndTag && token.name == skip_ && --skipDepth_ == 0) skip_.clear();
    }

    void closeParagraph() {
        long p = find([](const std::string& n) { return n == "p"; },
                      [](const std::string& n) { return isScopeBoundary(n) || n == "button"; });
        if (p >= 0) closeThrough(std::size_t(p));
    }

    // Opens what a table needs around content of kind name (td for content).
    bool enterCell() {
        if (top() == "colgroup") closeTop();
        if (top() == "table" && !open("tbody")) return false;
        if (isRowGroup(top()) && !open("tr")) return false;
        if (top() == "tr" && !open("td")) return false;
        return true;
    }

    void text(const HtmlToken& token) {
        std::string_view text = token.text;
        if (pendingRaw_) {
            // Inside style, title or textarea: written as it came, since the
            // parser reads it up to the same end tag.
            pendingRaw_ = false;
            if (!spendText(1)) return;
            // A text area shows its text as a page does, without markup.
            if (top() == "textarea") {
                writeText(text, false, true);
                return;
            }
            // Style sheets have a budget of their own: parsing them and
            // matching every rule against every element is the cost that
            // grows with them. Rules past it are left out (at a rule's end),
            // and the page's content still shows.
            std::string sheet;
            if (top() == "style") {
                sheet = withoutComments(text);
                text = sheet;
                const std::size_t allowed = styleBytesAllowed();
                if (text.size() > allowed) {
                    const std::size_t ruleEnd = text.substr(0, allowed).rfind('}');
                    text = text.substr(0, ruleEnd == std::string_view::npos ? 0 : ruleEnd + 1);
                    trimmed_ = true;
                }
                styleBytes_ += text.size();
            }
            std::string written;
            written.reserve(text.size());
            for (char c : text)
                if (c != '\0') written += c;
            // Leaving NULs out may join an end tag the tokenizer read past
            // ("</tit\0le>"): the parser would end the element there and take
            // what follows for markup that nothing here counted.
            written.resize(std::min(written.size(), endTagIn(written, top())));
            if (top() == "style") {
                sheets_.addSheet(written);
                sheetSpans_.push_back({out_.size(), written.size()});
            }
            out_ += written;
            return;
        }
        if (token.rawText) {
            // After plaintext: shown as it is.
            if (!open("pre")) return;
            writeText(text, true);
            return;
        }
        const bool blank = std::all_of(text.begin(), text.end(), isSpace);
        if (isTableContext(top()) && !blank && !enterCell()) return;
        writeText(text, false);
    }

    // Writes text as the renderer will take it: a box for each space and
    // ideograph, and one for each word, which it measures and draws whole.
    // So a word costs a box for each kHtmlWordBytesPerBox bytes it has
    // begun, and one longer than kHtmlMaxWordBytes is written in pieces with
    // a break opportunity between them, where a line may end as a browser
    // ends one at a word too wide for it. In a text area, where markup is
    // text, the rest of such a word is left out instead. Text past the
    // budget is cut where the budget ends, never inside a character.
    // A tag ends the word being written; tags and comments left out do not,
    // so a word goes on from one piece of text to the next until one is
    // written.
    void endWord() {
        wordBytes_ = 0;
        reference_ = 0;
    }

    void writeText(std::string_view text, bool literal, bool inTextArea = false) {
        std::size_t& wordBytes = wordBytes_;
        std::size_t& reference = reference_;
        for (std::size_t at = 0; at < text.size();) {
            const char c = text[at];
            const std::size_t length = utf8Length(text, at);
            if (isSpace(c) || isIdeograph(text, at)) {
                if (!spendText(1)) return;
                wordBytes = 0;
            } else {
                // A byte that is not UTF-8 reaches the renderer as a
                // replacement character of three bytes.
                const std::size_t bytes = length == 0 ? 3 : length;
                if (wordBytes >= kHtmlMaxWordBytes && inTextArea) {
                    trimmed_ = true;
                    at += std::max<std::size_t>(length, 1);
                    continue;
                }
                if (wordBytes >= kHtmlMaxWordBytes && (reference == 0 || reference > kMaxReferenceBytes)) {
                    if (!open("wbr")) return;
                    wordBytes = 0;
                }
                const std::size_t boxes = (wordBytes + bytes + kHtmlWordBytesPerBox - 1) / kHtmlWordBytesPerBox -
                                          (wordBytes + kHtmlWordBytesPerBox - 1) / kHtmlWordBytesPerBox;
                // A character reference may stand for an ideograph, a box of its own.
                const bool startsReference = c == '&' && !literal;
                const std::size_t cost = boxes + (startsReference ? 1 : 0);
                if (cost > 0 && !spendText(cost)) return;
                wordBytes += bytes;
            }
            const bool referencePart = std::isalnum(static_cast<unsigned char>(c)) || c == '#';
            reference = c == '&' && !literal ? 1 : (reference > 0 && referencePart ? reference + 1 : 0);
            for (std::size_t i = at; i < at + std::max<std::size_t>(length, 1); ++i) {
                if (text[i] == '<') out_ += "&lt;";
                else if (text[i] == '&' && literal) out_ += "&amp;";
                else if (text[i] != '\0') out_ += text[i];
            }
            at += std::max<std::size_t>(length, 1);
        }
    }

    void start(HtmlToken& token) {
        std::string name = token.name;
        if (pendingRaw_) pendingRaw_ = false;  // an empty raw element
        if (name == "image") name = "img";
        if (isDroppedWithContent(name)) {
            // Raw text elements hand their whole content over as one token,
            // which is skipped with the end tag that follows.
            skip_ = name;
            skipDepth_ = 1;
            return;
        }
        if (name == "plaintext") {
            closeParagraph();
            return;  // its content arrives as raw text
        }
        if (name == "body") {
            if (stack_.empty() && !bodySeen_ && spend(1 + generated("body", token.attributes))) {
                bodySeen_ = true;
                writeTag("body", token.attributes);
                const auto words = treeWords(token.attributes);
                tree_.setWords(body_, words.first, words.second);
                keepContentStyle(token.attributes, 0);
            }
            return;
        }
        if (isDroppedTag(name) || !validName(name)) return;
        startIn(name, token);
    }

    void startIn(const std::string& name, const HtmlToken& token) {
        if (cut_) return;
        // Inside a select only options stay; anything else ends the select.
        long select = find([](const std::string& n) { return n == "select"; },
                           [](const std::string& n) { return n != "option" && n != "optgroup"; });
        if (select >= 0) {
            if (name == "option" || name == "optgroup") {
                if (top() == "option") closeTop();
                if (name == "optgroup" && top() == "optgroup") closeTop();
                open(name, token.attributes);
                return;
            }
            closeThrough(std::size_t(select));
            if (name == "select") return;
            return startIn(name, token);
        }
        if (isTableContext(top())) {
            tableStart(name, token);
            return;
        }
        if (isTablePart(name)) {
            // In a cell or caption a table part ends it; outside tables it is ignored.
            long cell = find([](const std::string& n) { return n == "td" || n == "th" || n == "caption"; },
                             [](const std::string& n) { return n == "table"; });
            if (cell < 0) return;
            closeThrough(std::size_t(cell));
            return startIn(name, token);
        }
        bodyStart(name, token);
    }

    void tableStart(const std::string& name, const HtmlToken& token) {
        const std::string context = top();
        if (context == "colgroup") {
            if (name == "col") {
                open(name, token.attributes);
                return;
            }
            closeTop();
            return startIn(name, token);
        }
        if (name == "style") {
            rawElement(token);
            return;
        }
        if (name == "table") {
            // A table where a table part belongs ends the table.
            long table = find([](const std::string& n) { return n == "table"; }, [](const std::string&) { return false; });
            closeThrough(std::size_t(table));
            return startIn(name, token);
        }
        if (context == "table") {
            if (name == "caption" || name == "colgroup" || isRowGroup(name)) {
                open(name, token.attributes);
                return;
            }
            if (name == "col") {
                if (open("colgroup")) open(name, token.attributes);
                return;
            }
            if (name == "tr") {
                if (open("tbody")) open(name, token.attributes);
                return;
            }
            if (name == "td" || name == "th") {
                if (open("tbody") && open("tr")) open(name, token.attributes);
                return;
            }
        } else if (isRowGroup(context)) {
            if (name == "tr") {
                open(name, token.attributes);
                return;
            }
            if (name == "td" || name == "th") {
                if (open("tr")) open(name, token.attributes);
                return;
            }
            if (isTablePart(name)) {
                closeTop();
                return startIn(name, token);
            }
        } else if (context == "tr") {
            if (name == "td" || name == "th") {
                open(name, token.attributes);
                return;
            }
            if (isTablePart(name)) {
                closeTop();
                return startIn(name, token);
            }
        }
        // Anything else goes into a cell of its own.
        if (!enterCell()) return;
        startIn(name, token);
    }

    void bodyStart(const std::string& name, const HtmlToken& token) {
        if (closesParagraph(name)) closeParagraph();
        if (isHeading(name) && isHeading(top())) closeTop();
        if (name == "li" || name == "dd" || name == "dt") {
            const bool list = name == "li";
            long item = find(
                [list](const std::string& n) { return list ? n == "li" : (n == "dd" || n == "dt"); },
                [](const std::string& n) { return stopsItemClose(n); });
            if (item >= 0) closeThrough(std::size_t(item));
        }
        if (name == "button" || name == "a" || name == "nobr") {
            long same = find([&](const std::string& n) { return n == name; },
                             [](const std::string& n) { return isScopeBoundary(n); });
            if (same >= 0) closeThrough(std::size_t(same));
        }
        if (name == "option" || name == "optgroup") {
            if (top() == "option") closeTop();
        }
        if (isFormatting(name)) {
            // The parser keeps at most three alike in its list of formatting
            // elements and treats a fourth specially; one more of a name
            // inside three open ones is left out.
            int alike = 0;
            for (auto it = stack_.rbegin(); it != stack_.rend() && !isMarker(*it); ++it)
                if (*it == name) ++alike;
            if (alike >= 3) return;
        }
        if (name == "style" || name == "title" || name == "textarea") {
            rawElement(token);
            return;
        }
        open(name, token.attributes);
    }

    void end(std::string name) {
        if (pendingRaw_) pendingRaw_ = false;
        if (name == "image") name = "img";
        if (name == "br") {
            if (!isTableContext(top()) || enterCell()) open("br");
            return;
        }
        if (!validName(name) || isVoid(name) || name == "body" || isDroppedTag(name)) return;
        const bool tableEnd = name == "table" || isTablePart(name);
        long index = find(
            [&](const std::string& n) { return n == name || (isHeading(name) && isHeading(n)); },
            [&](const std::string& n) { return tableEnd ? n == "table" : isScopeBoundary(n); });
        if (index >= 0) closeThrough(std::size_t(index));
    }

    HtmlLimits limits_;
    const HtmlGeneratedContent* generated_;
    HtmlGeneratedContent sheets_;
    // Style attributes of open elements that name a content, and the
    // depth of the stack at which each element was opened.
    std::vector<std::string> contentStyles_;
    std::vector<std::size_t> contentStyleDepths_;
    std::string out_;
    std::vector<std::string> stack_;
    // For each open element, its place in the tree and whether an ::after
    // follows its children there.
    std::vector<long> treeIndex_;
    std::vector<char> afterPending_;
    HtmlElementTree tree_;
    long body_ = -1;
    std::vector<SheetSpan> sheetSpans_;
    // For each open element, the boxes a tap's :hover and :active rules may
    // add along the chain from the document down to it; those of the
    // document's own elements; and the most any chain written may add.
    std::vector<std::size_t> tappedChains_;
    std::size_t tappedRoot_ = 0;
    std::size_t mostTapped_ = 0;
    std::size_t elements_ = 0;
    double tagCost_ = 0;
    double styleMatches_ = 0;
    double layoutCost_ = 0;
    // The open tables, innermost last: each multiplies what an element
    // inside weighs in layout, and each builds a grid of its own.
    std::vector<HtmlTableGrid> tables_;
    std::size_t tokens_ = 0;
    std::size_t styleBytes_ = 0;
    bool trimmed_ = false;  // style rules past the budget were left out
    bool cut_ = false;
    bool bodySeen_ = false;
    bool pendingRaw_ = false;
    std::size_t wordBytes_ = 0;  // of the word being written
    std::size_t reference_ = 0;  // characters since an "&" that may still begin a character reference
    std::string skip_;
    int skipDepth_ = 0;
};

}  // namespace

namespace {

// Leaves out of the written sheets the rules whose matching would pass
// what is left of the page's selector work once the renderer's own sheet
// is counted: the page's other rules and its content still show.
BoundedHtml withinSelectorWork(Builder& builder, const HtmlLimits& limits) {
    const HtmlSelectorCount count(builder.tree());
    double spent = count.sheetWork(htmlMasterStyle());
    bool left = false;
    const auto& spans = builder.sheetSpans();
    if (!spans.empty()) {
        std::string& markup = builder.markup();
        std::string written;
        written.reserve(markup.size());
        std::size_t copied = 0;
        for (const auto& span : spans) {
            written.append(markup, copied, span.at - copied);
            written += count.sheetWithinWork(std::string_view(markup).substr(span.at, span.length),
                                             limits.maxSelectorWork, spent, left);
            copied = span.at + span.length;
        }
        written.append(markup, copied);
        markup = std::move(written);
    }
    if (left) builder.setTrimmed();
    BoundedHtml result = builder.result();
    result.selectorWork = spent;
    return result;
}

}  // namespace

BoundedHtml boundHtml(std::string_view html, HtmlLimits limits) {
    Builder builder(limits, html.size(), nullptr);
    builder.run(html);
    if (!builder.sheets().hasRules()) return withinSelectorWork(builder, limits);
    // The page's sheets make the renderer build text of its own, or tables
    // of elements, and give elements rules to match at each tap: bounded
    // again, counting them. The sheets this pass writes are those of the
    // first or fewer (it may be cut sooner), so none is left uncounted.
    const HtmlGeneratedContent& generated = builder.sheets();
    Builder counted(limits, html.size(), &generated);
    counted.run(html);
    return withinSelectorWork(counted, limits);
}

}  // namespace platform
