// The mouse, the wheel and the keyboard of a desktop reach the views under
// the pointer through SDL's own event path, in any size of window.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TableView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "support/PlatformTest.h"
#include "support/window/WindowEvents.h"

using namespace platform;

namespace {

class Rows : public TableViewDataSource {
public:
    int numberOfRows(TableView&, int) override { return 50; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath path) override {
        auto cell = table.dequeueReusableCell("row");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "row");
        cell->textLabel()->setText("row " + std::to_string(path.row));
        return cell;
    }
    bool canEditRow(TableView&, IndexPath) override { return true; }
};

class Returns : public TextFieldDelegate {
public:
    bool shouldReturn(TextField&) override {
        ++returns;
        return true;
    }
    int returns = 0;
};

// One screen of the common controls, in the screen's lower half too, where a
// position taken twice lies off the screen.
class WindowInputTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = std::make_shared<Window>();
        scroll = std::make_shared<ScrollView>(Rect(0, 0, 320, 150));
        scroll->setContentSize({320, 1000});
        scroll->setAlwaysBounceVertical(true);
        table = std::make_shared<TableView>(Rect(0, 150, 320, 250));
        table->setDataSource(rows);
        button = std::make_shared<Button>(Rect(20, 410, 100, 40));
        button->addAction(ControlEvent::TouchUpInside, [this](const auto&) { ++taps; });
        field = std::make_shared<TextField>(Rect(20, 460, 280, 30));
        field->setDelegate(returns);
        slider = std::make_shared<Slider>(Rect(20, 500, 280, 30));
        for (const auto& v : std::vector<std::shared_ptr<View>>{scroll, table, button, field, slider})
            window->addSubview(v);
        window->makeKeyAndVisible();
        events = std::make_unique<testsupport::WindowEvents>(window);
        ASSERT_TRUE(events->isOpen()) << SDL_GetError();
    }
    void TearDown() override {
        events.reset();
        PlatformTest::TearDown();
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<Returns> returns = std::make_shared<Returns>();
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<TableView> table;
    std::shared_ptr<Button> button;
    std::shared_ptr<TextField> field;
    std::shared_ptr<Slider> slider;
    std::unique_ptr<testsupport::WindowEvents> events;
    int taps = 0;
};

}  // namespace

TEST_F(WindowInputTest, AClickLandsOnTheViewUnderThePointerInAnySizeOfWindow) {
    struct Case {
        int width, height;
    };
    // The screen as opened, twice as large, and two shapes that keep bars
    // beside or above and below the screen.
    for (auto c : {Case{320, 568}, Case{640, 1136}, Case{640, 800}, Case{400, 1200}}) {
        events->resize(c.width, c.height);
        // Where the screen's points lie in the window: scaled to fit, centred.
        const double scale = std::min(c.width / 320.0, c.height / 568.0);
        const double left = (c.width - 320 * scale) / 2, top = (c.height - 568 * scale) / 2;
        auto x = [&](double points) { return left + points * scale; };
        auto y = [&](double points) { return top + points * scale; };

        const int before = taps;
        events->click(x(70), y(430));
        EXPECT_EQ(taps, before + 1) << c.width << "x" << c.height;
        events->click(x(200), y(430));
        EXPECT_EQ(taps, before + 1) << c.width << "x" << c.height << ": beside the button";
        if (left >= 10) {
            events->click(left / 2, y(430));
            EXPECT_EQ(taps, before + 1) << c.width << "x" << c.height << ": the bar beside the screen";
        }
    }
}

TEST_F(WindowInputTest, TypedTextInAnyScriptBackspaceAndReturnReachTheClickedField) {
    events->text("lost");  // nothing has the focus yet
    events->click(160, 475);
    ASSERT_TRUE(field->isFirstResponder());
    events->text("晚风");
    events->text("abc");
    EXPECT_EQ(field->text(), "晚风abc");
    events->key(SDLK_BACKSPACE);
    EXPECT_EQ(field->text(), "晚风ab");
    for (int i = 0; i < 3; ++i) events->key(SDLK_BACKSPACE);
    EXPECT_EQ(field->text(), "晚") << "backspace takes a whole character";
    events->key(SDLK_RETURN);
    events->key(SDLK_KP_ENTER);
    EXPECT_EQ(returns->returns, 2);
    EXPECT_EQ(field->text(), "晚");
}

// Tab and Shift+Tab go round the fields a tap could reach, in reading
// order, and the field reached takes the typing as a tapped one would;
// Return still belongs to the field.
TEST_F(WindowInputTest, TabAndShiftTabMoveTheFocusFromFieldToFieldInReadingOrder) {
    auto beside = std::make_shared<TextField>(Rect(130, 415, 170, 30));
    auto notes = std::make_shared<TextView>(Rect(20, 535, 280, 30));
    auto hidden = std::make_shared<TextField>(Rect(20, 380, 280, 20));
    hidden->setHidden(true);
    auto disabled = std::make_shared<TextField>(Rect(20, 540, 100, 20));
    disabled->setEnabled(false);
    // A field under another screen's view cannot be tapped, nor reached by Tab.
    auto covered = std::make_shared<TextField>(Rect(20, 10, 280, 30));
    auto cover = std::make_shared<View>(Rect(0, 0, 320, 60));
    cover->setBackgroundColor(Color::white());
    for (const auto& v : std::vector<std::shared_ptr<View>>{beside, notes, hidden, disabled, covered, cover})
        window->addSubview(v);

    events->key(SDLK_TAB);
    ASSERT_TRUE(beside->isFirstResponder()) << "from no field, Tab starts at the first";
    events->text("a");
    EXPECT_EQ(beside->text(), "a");
    struct Step {
        int modifiers;
        std::shared_ptr<View> focused;
        const char* typed;
    };
    const Step steps[] = {
        {KMOD_NONE, field, "b"},
        {KMOD_NONE, notes, "c"},
        {KMOD_NONE, beside, "d"},  // round from the last to the first
        {KMOD_LSHIFT, notes, "e"},
        {KMOD_RSHIFT, field, "f"},
        {KMOD_LSHIFT, beside, "g"},
    };
    int index = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(index++);
        events->key(SDLK_TAB, step.modifiers);
        ASSERT_TRUE(step.focused->isFirstResponder());
        EXPECT_EQ(window->firstResponder(), step.focused);
        events->text(step.typed);
    }
    EXPECT_EQ(beside->text(), "adg");
    EXPECT_EQ(field->text(), "bf");
    EXPECT_EQ(notes->text(), "ce");
    for (const auto& skipped : {hidden, disabled, covered}) EXPECT_EQ(skipped->text(), "");

    events->key(SDLK_TAB);  // to the field with a delegate
    ASSERT_TRUE(field->isFirstResponder());
    events->key(SDLK_RETURN);
    EXPECT_EQ(returns->returns, 1);
    EXPECT_TRUE(field->isFirstResponder()) << "Return is the field's, not a move";
}

// From no field, each direction starts at its own end: Shift+Tab reaches
// the last field, not the one before it. Three fields, so a start one off
// in either direction lands on a field of its own.
TEST_F(WindowInputTest, ShiftTabFromNoFieldStartsAtTheLastField) {
    auto first = std::make_shared<TextField>(Rect(20, 5, 280, 30));
    auto last = std::make_shared<TextField>(Rect(20, 535, 280, 30));
    window->addSubview(first);
    window->addSubview(last);
    ASSERT_EQ(window->firstResponder(), nullptr);
    events->key(SDLK_TAB, KMOD_LSHIFT);
    EXPECT_EQ(window->firstResponder(), last) << "Shift+Tab from no field goes to the last";
    events->key(SDLK_TAB, KMOD_LSHIFT);
    EXPECT_EQ(window->firstResponder(), field) << "and on backwards from there";

    window->firstResponder()->resignFirstResponder();
    ASSERT_EQ(window->firstResponder(), nullptr);
    events->key(SDLK_TAB);
    EXPECT_EQ(window->firstResponder(), first) << "Tab from no field goes to the first";
}

TEST_F(WindowInputTest, TheEditingKeysMoveTheCaretSelectDeleteAndUseTheDesktopClipboard) {
    events->click(160, 475);
    ASSERT_TRUE(field->isFirstResponder());
    events->text("晚风abc");
    events->key(SDLK_LEFT);
    events->key(SDLK_LEFT);
    events->text("X");
    EXPECT_EQ(field->text(), "晚风aXbc") << "typing goes in at the caret";
    events->key(SDLK_HOME);
    events->key(SDLK_DELETE);
    EXPECT_EQ(field->text(), "风aXbc") << "Delete takes the whole character after the caret";
    events->key(SDLK_RIGHT);
    events->key(SDLK_BACKSPACE);
    EXPECT_EQ(field->text(), "aXbc");
    events->key(SDLK_END);
    events->key(SDLK_LEFT, KMOD_LSHIFT);
    events->key(SDLK_LEFT, KMOD_LSHIFT);
    events->key(SDLK_x, KMOD_LCTRL);
    EXPECT_EQ(field->text(), "aX") << "cut takes the selection";
    char* clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, "bc") << "and puts it on the desktop's clipboard";
    SDL_free(clip);
    events->key(SDLK_a, KMOD_LCTRL);
    events->key(SDLK_c, KMOD_LCTRL);
    clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, "aX");
    SDL_free(clip);
    EXPECT_EQ(field->text(), "aX") << "copy leaves the text";
    events->key(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(field->text(), "aX") << "paste replaces the whole selection";
    SDL_SetClipboardText("夜\n航");
    events->key(SDLK_INSERT, KMOD_LSHIFT);
    EXPECT_EQ(field->text(), "aX夜 航") << "a pasted line break becomes a space in a one-line field";
    EXPECT_EQ(returns->returns, 0) << "pasting never presses return";

    field->setSecureTextEntry(true);
    events->key(SDLK_a, KMOD_LCTRL);
    events->key(SDLK_c, KMOD_LCTRL);
    clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, "夜\n航") << "a secret field gives nothing to copy";
    SDL_free(clip);
}

TEST_F(WindowInputTest, ATextViewEditsAtItsCaretAndKeepsPastedLines) {
    auto notes = std::make_shared<TextView>(Rect(20, 530, 280, 36));
    window->addSubview(notes);
    events->click(160, 548);
    ASSERT_TRUE(notes->isFirstResponder());
    events->text("one");
    events->key(SDLK_RETURN);
    events->text("two");
    EXPECT_EQ(notes->text(), "one\ntwo");
    events->key(SDLK_HOME);
    events->key(SDLK_END, KMOD_LSHIFT);
    SDL_SetClipboardText("2\n3");
    events->key(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(notes->text(), "one\n2\n3") << "Home and End keep to the caret's line";
    events->key(SDLK_LEFT);
    events->key(SDLK_LEFT);
    events->key(SDLK_DELETE);
    EXPECT_EQ(notes->text(), "one\n23");
}

TEST_F(WindowInputTest, OnADesktopTheKeyboardTakesNoPartOfTheScreen) {
    std::vector<double> tops;
    auto token = NotificationCenter::defaultCenter().addObserver(Keyboard::kWillShowNotification,
                                                                  [&](const Notification& note) {
                                                                      if (auto change = Keyboard::frameChange(note))
                                                                          tops.push_back(change->top);
                                                                  });
    events->click(160, 475);
    ASSERT_TRUE(field->isFirstResponder());
    ASSERT_EQ(tops.size(), 1u);
    EXPECT_EQ(tops[0], 568) << "the keyboard's end frame stays at the bottom edge, as with a hardware keyboard";
}

TEST_F(WindowInputTest, DraggingMovesASliderPullsAListAndSwipesARow) {
    events->drag(20, 515, 230, 515);
    EXPECT_NEAR(slider->value(), 0.75, 0.05);

    // Pulled down at its top while the button is held: past the edge, where
    // a refresh header waits; back inside once it is let go.
    events->drag(160, 20, 160, 120, /*letGo=*/false);
    EXPECT_LT(scroll->contentOffset().y, -50);
    events->release(160, 120);
    events->host().pumpEvents();
    EXPECT_EQ(scroll->contentOffset().y, 0);

    events->drag(280, 150 + 60, 120, 150 + 62);  // row 1
    EXPECT_EQ(table->deleteConfirmationRow(), (IndexPath{0, 1}));
}

TEST_F(WindowInputTest, TheWheelScrollsTheListUnderThePointerWithinItsContent) {
    events->wheel(160, 300, -2);  // towards the user: further down the list
    EXPECT_EQ(table->contentOffset().y, 2 * SdlHost::kWheelStep);
    EXPECT_EQ(scroll->contentOffset().y, 0) << "only the list under the pointer moves";
    events->wheel(160, 300, 1);
    EXPECT_EQ(table->contentOffset().y, SdlHost::kWheelStep);

    events->wheel(160, 75, 3);  // at the top already
    EXPECT_EQ(scroll->contentOffset().y, 0);
    events->wheel(160, 75, -100);
    EXPECT_EQ(scroll->contentOffset().y, scroll->maximumContentOffset().y) << "stops at the end";

    events->wheel(160, 430, -1);  // over the button: nothing to scroll
    EXPECT_EQ(table->contentOffset().y, SdlHost::kWheelStep);

    // In a letterboxed window the pointer's place is mapped the same way.
    events->resize(640, 800);
    const double scale = 800 / 568.0, left = (640 - 320 * scale) / 2;
    events->wheel(left + 160 * scale, 300 * scale, 1);
    EXPECT_EQ(table->contentOffset().y, 0);
}

// One key on a text view, after the keys that place the caret: the text,
// the selection and the desktop's clipboard it leaves.
TEST_F(WindowInputTest, EachEditingKeyLeavesItsTextSelectionAndClipboard) {
    auto notes = std::make_shared<TextView>(Rect(20, 530, 280, 36));
    window->addSubview(notes);
    events->click(160, 548);
    ASSERT_TRUE(notes->isFirstResponder());
    struct Key {
        SDL_Keycode sym;
        int modifiers;
    };
    const Key left{SDLK_LEFT, KMOD_NONE}, selectLeft{SDLK_LEFT, KMOD_LSHIFT};
    struct Case {
        const char* name;
        std::vector<Key> placing;  // from the caret at the text's end
        Key key;
        const char* textAfter;
        const char* selectedAfter;
        std::size_t caretAfter;
        const char* clipboardAfter;
    };
    const Case cases[] = {
        // The caret right before a line break belongs to the line it ends.
        {"Home before a line break", {left, left, left, left}, {SDLK_HOME, KMOD_NONE}, "one\ntwo", "", 0, "before"},
        {"Shift+Home before a line break", {left, left, left, left}, {SDLK_HOME, KMOD_LSHIFT}, "one\ntwo", "one", 0,
         "before"},
        {"End before a line break", {left, left, left, left}, {SDLK_END, KMOD_NONE}, "one\ntwo", "", 3, "before"},
        {"Shift+Delete cuts", {selectLeft, selectLeft, selectLeft}, {SDLK_DELETE, KMOD_LSHIFT}, "one\n", "", 4,
         "two"},
        {"Ctrl+Insert copies", {selectLeft, selectLeft, selectLeft}, {SDLK_INSERT, KMOD_LCTRL}, "one\ntwo", "two", 4,
         "two"},
        {"Ctrl+X cuts", {selectLeft, selectLeft, selectLeft}, {SDLK_x, KMOD_LCTRL}, "one\n", "", 4, "two"},
        {"Ctrl+C copies", {selectLeft, selectLeft, selectLeft}, {SDLK_c, KMOD_LCTRL}, "one\ntwo", "two", 4, "two"},
        {"Delete takes the line break", {left, left, left, left}, {SDLK_DELETE, KMOD_NONE}, "onetwo", "", 3,
         "before"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notes->setText("one\ntwo");
        SDL_SetClipboardText("before");
        for (const auto& k : c.placing) events->key(k.sym, k.modifiers);
        events->key(c.key.sym, c.key.modifiers);
        EXPECT_EQ(notes->text(), c.textAfter);
        const auto& selection = notes->selection();
        EXPECT_EQ(notes->text().substr(selection.start(), selection.end() - selection.start()), c.selectedAfter);
        EXPECT_EQ(selection.caret(), c.caretAfter);
        char* clip = SDL_GetClipboardText();
        EXPECT_STREQ(clip, c.clipboardAfter);
        SDL_free(clip);
    }
}
