#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace platform {

struct TextRange;

// What a desktop keyboard asks of the focused text beyond typing: the caret
// keys (Shift held extends the selection), Delete, and select all.
enum class EditCommand {
    MoveLeft,
    MoveRight,
    MoveToLineStart,
    MoveToLineEnd,
    SelectLeft,
    SelectRight,
    SelectToLineStart,
    SelectToLineEnd,
    DeleteForward,
    SelectAll,
};

// The caret and selection of an editable text, in bytes of UTF-8, always on
// character boundaries. The anchor stays put while the caret moves, so the
// selection runs between them.
class TextSelection {
public:
    std::size_t caret() const { return caret_; }
    std::size_t anchor() const { return anchor_; }
    bool hasSelection() const { return caret_ != anchor_; }
    std::size_t start() const { return caret_ < anchor_ ? caret_ : anchor_; }
    std::size_t end() const { return caret_ < anchor_ ? anchor_ : caret_; }

    void collapseTo(std::size_t at) { caret_ = anchor_ = at; }
    void extendTo(std::size_t at) { caret_ = at; }
    // Keeps both ends inside a text that code replaced.
    void clampTo(const std::string& text);

private:
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
};

namespace textediting {

// Byte offsets of the character before and after `at` (at itself at the ends).
std::size_t previousCharacter(const std::string& utf8, std::size_t at);
std::size_t nextCharacter(const std::string& utf8, std::size_t at);

// Moves the selection for a command, or for DeleteForward asks `replace` to
// remove what goes (the selection, or the character after the caret).
// replace answers whether the change was made. Returns whether the command
// applied to this text.
bool apply(EditCommand command, const std::string& text, TextSelection& selection,
           const std::function<bool(std::size_t location, std::size_t length, const std::string&)>& replace);

// Backspace: asks `replace` to remove the selection, or the character
// before the caret.
void deleteBackward(const std::string& text, TextSelection& selection,
                    const std::function<bool(std::size_t location, std::size_t length, const std::string&)>& replace);

// The selected text, when there is one.
std::optional<std::string> selectedText(const std::string& text, const TextSelection& selection);

}  // namespace textediting
}  // namespace platform
