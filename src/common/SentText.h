#pragma once

#include <cstddef>
#include <map>
#include <string>

// The words a send carried, kept so that a list read again after its answer
// was lost can tell whether they arrived. The same words the user had sent
// before are no proof: only an entry of the user's saying them beyond those
// the list held when the send went out is. A send whose answer said it
// arrived counts among those even before a list shows it (a screen whose
// list is brought later, by a poll). Main thread only, like the screen that
// keeps it.
class SentText {
public:
    // A send of `text` goes out while `alreadyListed` of the user's entries
    // in the screen's list say it.
    void begin(std::string text, std::size_t alreadyListed);
    // The send's answer said it arrived.
    void answeredArrived();
    const std::string& text() const { return text_; }
    // Whether `words` (the field's, as a send would carry them) are the words
    // this send carried. Only then does its end empty the field: words the
    // user typed since are the next send, whatever this one's answer says.
    bool carried(const std::string& words) const { return words == text_; }
    // Whether a list in which `listed` of the user's entries say the text
    // shows that this send arrived.
    bool arrivedIn(std::size_t listed) const { return listed > alreadyListed_; }

private:
    std::string text_;
    std::size_t alreadyListed_ = 0;
    // For words whose send was answered as arrived: how many of the user's
    // entries say them at least, once that send is listed. One entry per
    // different words the user sent on this screen.
    std::map<std::string, std::size_t> knownListed_;
};
