/*
 * Checks that construct<T> runs a type's didConstruct step exactly once, at a point where
 * shared_from_this and weak_from_this already work. A subclass's step calls its base's step, and a
 * ConstructionKey parameter keeps a view from being built without that step. Views take the key; a
 * ViewController is populated without one.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {

class ConstructTest : public testsupport::PlatformTest {};

// A view that adds a child and a weak self-capture while it is built.
class Badge : public View {
public:
    // Taking a ConstructionKey, which cannot be default-made, keeps this constructor out of reach
    // of plain make_shared.
    Badge(ConstructionKey, Rect frame, int tag) : View(frame), childTag_(tag) {}
    int populated = 0;
    std::function<bool()> selfAlive;

protected:
    // Runs after the badge is owned by a shared_ptr, which is why shared_from_this here does not
    // fail.
    void didConstruct() override {
        ++populated;
        auto child = std::make_shared<View>(Rect(0, 0, 4, 4));
        child->setTag(childTag_);
        addSubview(child);
        std::weak_ptr<View> weak = shared_from_this();
        // A weak capture, so the stored closure does not keep the badge alive and can report that
        // it is gone.
        selfAlive = [weak] { return !weak.expired(); };
    }

private:
    int childTag_;
};

// A subclass of a populated view extends the step and keeps the key.
class LabelledBadge : public Badge {
public:
    LabelledBadge(ConstructionKey key, Rect frame) : Badge(key, frame, 7) {}

protected:
    void didConstruct() override {
        // Calling the base first adds the child tagged 7, so the badge ends with two subviews and
        // populated stays at 1.
        Badge::didConstruct();
        addSubview(std::make_shared<View>(Rect(0, 0, 1, 1)));
    }
};

class Page : public ViewController {
public:
    int populated = 0;
    std::weak_ptr<ViewController> self;

protected:
    void didConstruct() override {
        ++populated;
        self = weak_from_this();
    }
};

}  // namespace

// A view taking the key cannot be made without its populate step.
static_assert(!std::is_default_constructible_v<ConstructionKey>);
// Without a key, Rect and int alone cannot build a Badge.
static_assert(!std::is_constructible_v<Badge, Rect, int>);

TEST_F(ConstructTest, PopulatesAViewOnceWithItsSharedSelfAvailable) {
    auto badge = construct<Badge>(Rect(1, 2, 30, 40), 5);
    EXPECT_EQ(badge->populated, 1);
    EXPECT_EQ(badge->frame(), Rect(1, 2, 30, 40));
    ASSERT_EQ(badge->subviews().size(), 1u);
    EXPECT_EQ(badge->subviews()[0]->superview(), badge);
    EXPECT_EQ(badge->viewWithTag(5), badge->subviews()[0]);
    EXPECT_TRUE(badge->selfAlive());
    auto alive = badge->selfAlive;
    badge.reset();
    EXPECT_FALSE(alive());  // the capture was weak
}

TEST_F(ConstructTest, ASubclassExtendsItsBasePopulateStep) {
    auto badge = construct<LabelledBadge>(Rect(0, 0, 10, 10));
    EXPECT_EQ(badge->populated, 1);
    EXPECT_EQ(badge->subviews().size(), 2u);
    EXPECT_NE(badge->viewWithTag(7), nullptr);
}

TEST_F(ConstructTest, PopulatesAViewControllerWithoutAKey) {
    auto page = construct<Page>();
    EXPECT_EQ(page->populated, 1);
    // The weak self taken during didConstruct locks to the same object the caller holds.
    EXPECT_EQ(page->self.lock(), page);
}
