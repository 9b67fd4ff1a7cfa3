/*
 * Splits a page into text, start-tag and end-tag tokens, one token for each call of next. next
 * skips comments and bogus tags and passes tags to tag, which reads the name and calls
 * readAttributes. readAttributes moves at_ one past the page's end when the page cuts a tag off,
 * and tag then drops that tag. A start tag of a raw-text element stores its end tag in rawEnd_,
 * and plaintext sets plaintext_; later calls of next then return the content as raw text.
 */
#include "platform/ui/HtmlTokenizer.h"

#include <algorithm>
#include <array>

namespace platform {

namespace {

// Attributes past this many on one tag are still read past, so the tag ends in the right place,
// but they are not kept.
constexpr std::size_t kMaxAttributes = 32;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Elements whose content is text up to their own end tag.
bool isRawText(const std::string& name) {
    // tag lowers names before this test, so the list holds only lower case.
    static const std::array<const char*, 8> names = {"script", "style",    "xmp",   "iframe",
                                                     "noembed", "noframes", "title", "textarea"};
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

}  // namespace

// When what is absent this returns the page's end, so an unclosed bogus tag takes in the rest of
// the page.
std::size_t HtmlTokenizer::skipTo(std::string_view what, std::size_t from) const {
    std::size_t found = html_.find(what, from);
    return found == std::string_view::npos ? html_.size() : found + what.size();
}

HtmlToken HtmlTokenizer::next() {
    HtmlToken token;
    // Past the end, the default token is returned; tag returns the same token for a tag the page
    // cuts off.
    if (at_ >= html_.size()) return token;
    // After a plaintext start tag, everything left becomes one raw text token.
    if (plaintext_) {
        token.kind = HtmlToken::Kind::Text;
        token.rawText = true;
        token.text = html_.substr(at_);
        at_ = html_.size();
        return token;
    }
    if (!rawEnd_.empty()) {
        // Up to the end tag, compared without regard to case.
        std::size_t end = at_;
        while (true) {
            // Each "</" is compared byte by byte with rawEnd_, which is already lower case. A
            // match needs the page's end, a space, '/' or '>' right after it, so "</scripts>" does
            // not end a script; a failed try resumes two bytes further on.
            end = html_.find("</", end);
            if (end == std::string_view::npos) {
                end = html_.size();
                break;
            }
            std::size_t i = 0;
            while (i < rawEnd_.size() && end + i < html_.size() && lower(html_[end + i]) == rawEnd_[i]) ++i;
            std::size_t after = end + i;
            if (i == rawEnd_.size() && (after == html_.size() || isSpace(html_[after]) || html_[after] == '/' ||
                                        html_[after] == '>'))
                break;
            end += 2;
        }
        token.kind = HtmlToken::Kind::Text;
        token.rawText = true;
        token.text = html_.substr(at_, end - at_);
        at_ = end;
        rawEnd_.clear();
        // When the end tag comes at once, the text is empty. The call of next, with rawEnd_ now
        // cleared, then reads the end tag itself, so it recurses only once.
        if (!token.text.empty()) return token;
        return next();
    }
    while (at_ < html_.size()) {
        std::size_t open = html_.find('<', at_);
        if (open == std::string_view::npos) open = html_.size();
        if (open > at_) {
            token.kind = HtmlToken::Kind::Text;
            token.text = html_.substr(at_, open - at_);
            at_ = open;
            return token;
        }
        // At a '<'.
        std::string_view rest = html_.substr(open);
        if (rest.substr(0, 4) == "<!--") {
            std::size_t close = html_.find("-->", open + 4);
            // "<!-->" and "<!--->" end at once.
            if (rest.substr(0, 5) == "<!-->") close = open + 2;
            else if (rest.substr(0, 6) == "<!--->") close = open + 3;
            at_ = close == std::string_view::npos ? html_.size() : close + 3;
            continue;
        }
        // "<!", "<?", and "</" followed by anything but a letter or '>', open a bogus comment that
        // ends after its first '>'.
        if (rest.size() >= 2 && (rest[1] == '!' || rest[1] == '?' || (rest[1] == '/' && rest.size() >= 3 &&
                                                                       !isLetter(rest[2]) && rest[2] != '>'))) {
            at_ = skipTo(">", open + 2);
            continue;
        }
        if (rest.size() >= 3 && rest[1] == '/' && rest[2] == '>') {
            at_ = open + 3;
            continue;
        }
        // Because of the cases above, a "</" reaching this point always has a letter after it.
        if (rest.size() >= 2 && (isLetter(rest[1]) || (rest[1] == '/' && rest.size() >= 3))) {
            token = tag(open);
            // For a tag the page cuts off, at_ is at the page's end, so the loop ends and that
            // token is returned.
            if (token.kind == HtmlToken::Kind::End) continue;  // cut off by the end of the page
            return token;
        }
        // A '<' that starts no tag is text.
        token.kind = HtmlToken::Kind::Text;
        token.text = html_.substr(open, 1);
        at_ = open + 1;
        return token;
    }
    return token;
}

HtmlToken HtmlTokenizer::tag(std::size_t open) {
    HtmlToken token;
    std::size_t i = open + 1;
    // next calls tag only with at least two bytes from open, so this read stays inside the page.
    bool end = html_[i] == '/';
    if (end) ++i;
    std::size_t nameStart = i;
    while (i < html_.size() && !isSpace(html_[i]) && html_[i] != '/' && html_[i] != '>') ++i;
    token.name.reserve(i - nameStart);
    for (std::size_t k = nameStart; k < i; ++k) token.name += lower(html_[k]);
    at_ = i;
    readAttributes(token);
    if (at_ > html_.size()) {
        // The page ended inside the tag: the tag is dropped.
        at_ = html_.size();
        return {};
    }
    token.kind = end ? HtmlToken::Kind::EndTag : HtmlToken::Kind::StartTag;
    if (end) {
        // The attributes of an end tag are read only to find where the tag ends.
        token.attributes.clear();
        return token;
    }
    if (token.name == "plaintext") plaintext_ = true;
    else if (isRawText(token.name)) rawEnd_ = "</" + token.name;
    return token;
}

void HtmlTokenizer::readAttributes(HtmlToken& token) {
    std::size_t i = at_;
    const std::size_t n = html_.size();
    while (true) {
        while (i < n && (isSpace(html_[i]) || html_[i] == '/')) ++i;
        if (i >= n) {
            at_ = n + 1;  // unterminated
            return;
        }
        if (html_[i] == '>') {
            at_ = i + 1;
            return;
        }
        std::size_t nameStart = i;
        // The first byte is taken whatever it is: "<a =x>" gives the name "=x" with no value.
        ++i;  // a name may start with '='
        while (i < n && !isSpace(html_[i]) && html_[i] != '/' && html_[i] != '>' && html_[i] != '=') ++i;
        std::string name;
        name.reserve(i - nameStart);
        for (std::size_t k = nameStart; k < i; ++k) name += lower(html_[k]);
        while (i < n && isSpace(html_[i])) ++i;
        std::string value;
        if (i < n && html_[i] == '=') {
            ++i;
            while (i < n && isSpace(html_[i])) ++i;
            if (i < n && (html_[i] == '"' || html_[i] == '\'')) {
                char quote = html_[i++];
                std::size_t close = html_.find(quote, i);
                // A quote that never closes cuts the tag off, as the page's end does.
                if (close == std::string_view::npos) {
                    at_ = n + 1;
                    return;
                }
                value.assign(html_.substr(i, close - i));
                i = close + 1;
            } else {
                std::size_t start = i;
                while (i < n && !isSpace(html_[i]) && html_[i] != '>') ++i;
                value.assign(html_.substr(start, i - start));
            }
        }
        // A tag keeps a few attributes; the rest are read past.
        if (token.attributes.size() >= kMaxAttributes) continue;
        // Among attributes sharing a name the first is kept; later ones are read past.
        bool seen = std::any_of(token.attributes.begin(), token.attributes.end(),
                                [&](const auto& a) { return a.first == name; });
        if (!seen) token.attributes.emplace_back(std::move(name), std::move(value));
    }
}

}  // namespace platform
