#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// One token of a page's markup, as the bounding pass reads it.
struct HtmlToken {
    enum class Kind { Text, StartTag, EndTag, End };
    Kind kind = Kind::End;
    std::string name;  // lower case, for tags
    std::vector<std::pair<std::string, std::string>> attributes;  // raw values, first of each name
    std::string_view text;  // for Text
    bool rawText = false;   // the content of a style, title or textarea element (or after plaintext)
};

// A forgiving HTML tokenizer that reads a page once, front to back, with no
// recursion and no allocation beyond the token at hand. Comments, doctypes
// and processing instructions are skipped; the content of script-like
// elements is handed back as one raw text token. It only has to be
// reasonable: what it reads is written out again in a canonical form, and
// that is what the real parser sees.
class HtmlTokenizer {
public:
    explicit HtmlTokenizer(std::string_view html) : html_(html) {}

    HtmlToken next();

private:
    HtmlToken tag(std::size_t open);
    void readAttributes(HtmlToken& token);
    std::size_t skipTo(std::string_view what, std::size_t from) const;

    std::string_view html_;
    std::size_t at_ = 0;
    std::string rawEnd_;  // "</style" while inside a raw text element
    bool plaintext_ = false;
};

}  // namespace platform
