/*
 * Checks SendGuard's four-state table by reaching each starting state through real calls and then
 * applying one operation. reach taps (Ready to Sending), reports a loss (to Rereading), then reads
 * a list that did not hold the message (to Unsure), stopping at the state it was asked for, so it
 * depends on those same transitions. The twenty cells cover every state against every operation.
 * Each cell also checks that the attached button is enabled only in Ready and Unsure.
 */
#include "common/SendGuard.h"

#include <gtest/gtest.h>

#include "platform/ui/Button.h"

namespace {

using State = SendGuard::State;
using Tap = SendGuard::Tap;

// ListRead and ListNotRead are listRead(true) and listRead(false).
enum class Op { Tap, Answered, Lost, ListRead, ListNotRead };

// Brings a guard to `state` the way a screen would.
void reach(SendGuard& guard, State state) {
    // The early returns rely on State being reached in this order, so a new state needs a new step
    // here.
    if (state == State::Ready) return;
    guard.tap();
    if (state == State::Sending) return;
    guard.lost();
    if (state == State::Rereading) return;
    guard.listRead(false);
}

// Every cell of the guard's table: each state against each operation.
TEST(SendGuardTest, EveryStateAgainstEveryOperation) {
    struct Cell {
        State from;
        Op op;
        State to;
        Tap tap;  // what the tap said (Op::Tap only)
    } cells[] = {
        {State::Ready, Op::Tap, State::Sending, Tap::Send},
        {State::Ready, Op::Answered, State::Ready, Tap::Nothing},
        {State::Ready, Op::Lost, State::Ready, Tap::Nothing},
        {State::Ready, Op::ListRead, State::Ready, Tap::Nothing},
        {State::Ready, Op::ListNotRead, State::Ready, Tap::Nothing},
        {State::Sending, Op::Tap, State::Sending, Tap::Nothing},
        {State::Sending, Op::Answered, State::Ready, Tap::Nothing},
        {State::Sending, Op::Lost, State::Rereading, Tap::Nothing},
        {State::Sending, Op::ListRead, State::Sending, Tap::Nothing},
        {State::Sending, Op::ListNotRead, State::Sending, Tap::Nothing},
        {State::Rereading, Op::Tap, State::Rereading, Tap::Nothing},
        {State::Rereading, Op::Answered, State::Rereading, Tap::Nothing},
        {State::Rereading, Op::Lost, State::Rereading, Tap::Nothing},
        {State::Rereading, Op::ListRead, State::Ready, Tap::Nothing},
        {State::Rereading, Op::ListNotRead, State::Unsure, Tap::Nothing},
        {State::Unsure, Op::Tap, State::Rereading, Tap::Reread},
        {State::Unsure, Op::Answered, State::Unsure, Tap::Nothing},
        {State::Unsure, Op::Lost, State::Unsure, Tap::Nothing},
        {State::Unsure, Op::ListRead, State::Ready, Tap::Nothing},
        {State::Unsure, Op::ListNotRead, State::Unsure, Tap::Nothing},
    };
    // Each cell gets a fresh guard and button, so no state carries over from one cell to the next.
    for (const auto& cell : cells) {
        // The trace prints the enums as integers to name the failing cell.
        SCOPED_TRACE(testing::Message() << int(cell.from) << " op " << int(cell.op));
        auto button = std::make_shared<platform::Button>(platform::Rect(0, 0, 40, 30));
        SendGuard guard;
        guard.attach(button);
        reach(guard, cell.from);
        ASSERT_EQ(guard.state(), cell.from);
        Tap tap = Tap::Nothing;
        switch (cell.op) {
            case Op::Tap: tap = guard.tap(); break;
            case Op::Answered: guard.answered(); break;
            case Op::Lost: guard.lost(); break;
            case Op::ListRead: guard.listRead(true); break;
            case Op::ListNotRead: guard.listRead(false); break;
        }
        EXPECT_EQ(guard.state(), cell.to);
        EXPECT_EQ(tap, cell.tap);
        EXPECT_EQ(button->isEnabled(), cell.to == State::Ready || cell.to == State::Unsure)
            << "the button is on only where a tap does something";
    }
}

}  // namespace
