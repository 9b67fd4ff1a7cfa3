/*
 * Implements caret movement, selection and deletion for UTF-8 text that the caller owns, using
 * byte offsets and finding character boundaries by skipping continuation bytes. These functions
 * never change the text themselves: every removal goes through the caller's replace callback,
 * which decides whether the change happens and places the selection afterwards. Each edit first
 * clamps the selection to the current text, so offsets left over from a replaced text cannot index
 * past its end.
 */
#include "platform/ui/TextEditing.h"

#include <algorithm>

namespace platform {

// Each end is capped separately; a caret of 10 on "abc" becomes 3 while an anchor of 1 stays 1.
void TextSelection::clampTo(const std::string& text) {
    caret_ = std::min(caret_, text.size());
    anchor_ = std::min(anchor_, text.size());
}

namespace textediting {

namespace {

// Masking the top two bits finds bytes of the form 10xxxxxx, so in "é" (C3 A9) the byte A9 counts
// as a continuation and C3 does not.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The search starts at at-1, so a caret sitting on a newline still belongs to the line before it;
// the zero check keeps at-1 from wrapping around.
std::size_t lineStart(const std::string& text, std::size_t at) {
    if (at == 0) return 0;
    std::size_t newline = text.rfind('\n', at - 1);
    return newline == std::string::npos ? 0 : newline + 1;
}

// The newline's own offset is returned, so the caret stops before the line break rather than after
// it.
std::size_t lineEnd(const std::string& text, std::size_t at) {
    std::size_t newline = text.find('\n', at);
    return newline == std::string::npos ? text.size() : newline;
}

}  // namespace

// With "aé" (61 C3 A9) and at=3, the step back lands on 2, a continuation byte, then on 1, which
// is returned.
std::size_t previousCharacter(const std::string& utf8, std::size_t at) {
    at = std::min(at, utf8.size());
    if (at == 0) return 0;
    --at;
    while (at > 0 && isContinuation(utf8[at])) --at;
    return at;
}

// With "éa" and at=0, the step lands on 1, a continuation byte, then on 2.
std::size_t nextCharacter(const std::string& utf8, std::size_t at) {
    if (at >= utf8.size()) return utf8.size();
    ++at;
    while (at < utf8.size() && isContinuation(utf8[at])) ++at;
    return at;
}

void deleteBackward(const std::string& text, TextSelection& selection,
                    const std::function<bool(std::size_t, std::size_t, const std::string&)>& replace) {
    if (text.empty()) return;
    selection.clampTo(text);
    // A selection is removed whole instead of one character.
    if (selection.hasSelection()) {
        replace(selection.start(), selection.end() - selection.start(), "");
        return;
    }
    const std::size_t caret = selection.caret();
    if (caret == 0) return;
    const std::size_t start = previousCharacter(text, caret);
    replace(start, caret - start, "");
}

// Each listed command returns true whatever replace answers; only a value outside the enum reaches
// the final false.
bool apply(EditCommand command, const std::string& text, TextSelection& selection,
           const std::function<bool(std::size_t, std::size_t, const std::string&)>& replace) {
    selection.clampTo(text);
    const std::size_t caret = selection.caret();
    switch (command) {
        case EditCommand::MoveLeft:
            // A selection collapses to its near end before the caret walks.
            selection.collapseTo(selection.hasSelection() ? selection.start() : previousCharacter(text, caret));
            return true;
        case EditCommand::MoveRight:
            selection.collapseTo(selection.hasSelection() ? selection.end() : nextCharacter(text, caret));
            return true;
        case EditCommand::MoveToLineStart: selection.collapseTo(lineStart(text, caret)); return true;
        case EditCommand::MoveToLineEnd: selection.collapseTo(lineEnd(text, caret)); return true;
        // The Select commands move only the caret, leaving the anchor where the selection began.
        case EditCommand::SelectLeft: selection.extendTo(previousCharacter(text, caret)); return true;
        case EditCommand::SelectRight: selection.extendTo(nextCharacter(text, caret)); return true;
        case EditCommand::SelectToLineStart: selection.extendTo(lineStart(text, caret)); return true;
        case EditCommand::SelectToLineEnd: selection.extendTo(lineEnd(text, caret)); return true;
        case EditCommand::SelectAll:
            selection.collapseTo(0);
            selection.extendTo(text.size());
            return true;
        case EditCommand::DeleteForward: {
            std::size_t from = selection.start();
            std::size_t to = selection.hasSelection() ? selection.end() : nextCharacter(text, caret);
            // With no selection and the caret at the end, nextCharacter returns the caret itself,
            // so nothing is asked of replace.
            if (to == from) return true;
            replace(from, to - from, "");
            return true;
        }
    }
    return false;
}

std::optional<std::string> selectedText(const std::string& text, const TextSelection& selection) {
    // An end past the text gives no answer rather than a shortened substring.
    if (!selection.hasSelection() || selection.end() > text.size()) return std::nullopt;
    return text.substr(selection.start(), selection.end() - selection.start());
}

}  // namespace textediting
}  // namespace platform
