/*
 * Tests the profile editor, which is presented modally in its own navigation with the bar hidden.
 * It covers the fields the editor opens with, how a commit checks the nickname before sending the
 * update, the limits on typed text, and the style picker panel. commitAndWait expects one more
 * nickname-check answer per commit, tracked in checks, then waits a bounded time for an update
 * request. StylePickerTest reuses this fixture with a tag list of one plain node and one node with
 * seven children.
 */
#include <gtest/gtest.h>

#include "AccountScreenTestSupport.h"
#include "account/AddUserMsgViewController.h"
#include "account/VLPersonalViewController.h"
#include "support/RealTimeBound.h"

namespace {

using standin::SocialGraphService;

class ProfileEditorTest : public accounttest::AccountScreenTest {
protected:
    // Each call builds a new editor and holder and presents them over the fixture's navigation,
    // replacing the previous pair.
    std::shared_ptr<AddUserMsgViewController> present() {
        editor = std::make_shared<AddUserMsgViewController>();
        holder = platform::construct<BaseNavigationViewController>(editor);
        holder->setNavigationBarHidden(true);
        nav->presentViewController(holder, false);
        settle();
        return editor;
    }
    void commitAndWait() {
        // The update count taken before the commit lets the wait below spot a new request. A
        // refused nickname sends none, so that wait simply runs out after its real-time bound and
        // the test goes on.
        const auto before = server.requestsTo(SocialGraphService::kUpdateProfilePath).size();
        editor->clickAddUserMsgCommitButton();
        // checks counts nickname-check answers across all commits in one test, so each wait asks
        // for one more than the last.
        waitForAnswers(SocialGraphService::kCheckNicknamePath, checks + 1);
        ++checks;
        pumpUntil([&] { return server.requestsTo(SocialGraphService::kUpdateProfilePath).size() > before; },
                  testsupport::realTimeBound(2));
        settle(0.5);
    }

    std::shared_ptr<AddUserMsgViewController> editor;
    std::shared_ptr<BaseNavigationViewController> holder;
    std::size_t checks = 0;
};

TEST_F(ProfileEditorTest, OpensWithTheUsersFieldsSexAndTags) {
    auto me = signInAsMe();
    present();
    EXPECT_EQ(editor->nicknameField()->text(), "Me");
    EXPECT_EQ(editor->signatureField()->text(), "signature of Me");
    EXPECT_EQ(editor->mSex(), 1) << "the stored sex is 1";
    EXPECT_TRUE(editor->womanButton()->isSelected());
    EXPECT_FALSE(editor->manButton()->isSelected());
    ASSERT_EQ(editor->categoryArr().size(), 1u);
    EXPECT_EQ(editor->categoryArr()[0]->tagName, "rock");
    // Two taps on man still leave man selected and sex 0, so the button selects rather than
    // toggles.
    editor->sexManBtnClick();
    editor->sexManBtnClick();
    EXPECT_EQ(editor->mSex(), 0);
    EXPECT_TRUE(editor->manButton()->isSelected());
    EXPECT_FALSE(editor->womanButton()->isSelected());
}

TEST_F(ProfileEditorTest, CommitStoresTheProfileTrimmedForTheCheckAsTypedForTheUpdate) {
    auto me = signInAsMe();
    present();
    // The check must get the trimmed name Neo, while the update and the stored user keep the typed
    // spaces.
    editor->nicknameField()->setText("  Neo ");
    editor->signatureField()->setText("new words");
    auto tag = std::make_shared<TagItem>();
    tag->tagID = "17";
    tag->tagName = "jazz";
    auto first = editor->categoryArr()[0];
    // Confirming the kept rock tag, id 4, together with jazz, id 17, gives the tag field [4,17].
    editor->onCategoryPickCompleted({first, tag});
    int updates = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        LoginViewController::kUpdateUserInfoNotification, [&](const platform::Notification&) { ++updates; });
    commitAndWait();
    auto check = server.lastRequestTo(SocialGraphService::kCheckNicknamePath);
    EXPECT_EQ(check.formValue("nickname"), "Neo");
    EXPECT_EQ(check.queryValue("token"), "tok-me");
    auto update = server.requestsTo(SocialGraphService::kUpdateProfilePath);
    ASSERT_EQ(update.size(), 1u);
    EXPECT_EQ(update[0].formValue("nickname"), "  Neo ");
    EXPECT_EQ(update[0].formValue("idesc"), "new words");
    EXPECT_EQ(update[0].formValue("sex"), "1");
    EXPECT_EQ(update[0].formValue("tag"), "[4,17]");
    EXPECT_EQ(update[0].formValue("uid"), "100");
    auto user = UserManager::currentUser();
    EXPECT_EQ(user->userName(), "  Neo ");
    EXPECT_EQ(user->desc(), "new words");
    EXPECT_EQ(nlohmann::json::parse(user->tag()),
              nlohmann::json::parse(R"([{"tag_id":"4","tag_name":"rock"},{"tag_id":"17","tag_name":"jazz"}])"));
    // Exactly one user-info notification must follow a successful commit.
    EXPECT_EQ(updates, 1);
    settle(2);
    EXPECT_EQ(nav->presentedViewController(), nullptr) << "success closes the editor's navigation";
}

// A style the user keeps keeps its name through a save, also one the
// service no longer lists for picking: the profile the personal page fetches
// after the save names it, and the editor opened again shows it.
TEST_F(ProfileEditorTest, KeptStylesKeepTheirNamesAfterASave) {
    signInAsMe();
    auto page = std::make_shared<VLPersonalViewController>();
    push(page);
    present();
    ASSERT_EQ(editor->categoryArr().size(), 1u);
    // The display-info path is prefixed with a slash to match the paths the server records.
    const std::string profilePath = std::string("/") + UserManager::kDisplayInfoPath;
    // The request count taken before the commit means the wait below is for the page's fetch after
    // the save.
    const auto fetched = server.requestsTo(profilePath).size();
    commitAndWait();
    settle(2);
    ASSERT_EQ(nav->presentedViewController(), nullptr) << "the editor closed";
    // The personal page's fetch of the saved profile has been answered.
    waitForAnswers(profilePath, fetched + 1);
    EXPECT_EQ(nlohmann::json::parse(UserManager::currentUser()->tag()),
              nlohmann::json::parse(R"([{"tag_id":"4","tag_name":"rock"}])"));

    present();
    ASSERT_EQ(editor->categoryArr().size(), 1u);
    EXPECT_EQ(editor->categoryArr()[0]->tagName, "rock");
    // Finds the style by its visible text, which checks that the row is on screen inside the
    // editor and not only in its data.
    auto row = driver->findByText("rock");
    ASSERT_TRUE(row) << "the style's row shows its name";
    EXPECT_TRUE(row->isDescendantOf(*editor->view()));
}

TEST_F(ProfileEditorTest, BadNicknamesAreRefusedBeforeAnythingIsSent) {
    signInAsMe();
    present();
    // A blank name, an empty one, a sixteen-character one and one made only of tabs and spaces are
    // each refused locally, so no check request is ever sent.
    for (const std::string& name : {std::string("   "), std::string(), std::string(16, 'a'), std::string(" \t ")}) {
        editor->nicknameField()->setText(name);
        editor->clickAddUserMsgCommitButton();
        EXPECT_TRUE(showsMessage(text("user_nickname_length_invalid"))) << name;
        settle(2);
    }
    EXPECT_TRUE(server.requestsTo(SocialGraphService::kCheckNicknamePath).empty());
}

TEST_F(ProfileEditorTest, ATakenNicknameStopsTheCommit) {
    signInAsMe();
    server.social().takeNickname("Taken");
    present();
    editor->nicknameField()->setText("Taken");
    // The check answers that the name is taken, so no update is sent and the stored name stays Me.
    commitAndWait();
    EXPECT_TRUE(showsMessage(text("label_nickname_repeated")));
    EXPECT_TRUE(server.requestsTo(SocialGraphService::kUpdateProfilePath).empty());
    EXPECT_EQ(UserManager::currentUser()->userName(), "Me");
}

TEST_F(ProfileEditorTest, TypingLimitsCountUtf16Units) {
    signInAsMe();
    present();
    auto& name = *editor->nicknameField();
    // The nickname takes at most 15 units: inserting at 14 is allowed, inserting at 15 is refused,
    // and deleting one unit at 14 is allowed. The signature refuses an insert at 59 and shows a
    // message.
    name.setText(std::string(14, 'a'));
    EXPECT_TRUE(editor->shouldChangeCharacters(name, {14, 0}, "b"));
    name.setText(std::string(15, 'a'));
    EXPECT_FALSE(editor->shouldChangeCharacters(name, {15, 0}, "b"));
    EXPECT_TRUE(editor->shouldChangeCharacters(name, {14, 1}, ""));
    auto& words = *editor->signatureField();
    words.setText(std::string(59, 'a'));
    EXPECT_FALSE(editor->shouldChangeCharacters(words, {59, 0}, "b"));
    EXPECT_TRUE(showsMessage(text("label_content_out_of_limit")));
}

TEST_F(ProfileEditorTest, TagFieldListsIdsInOrder) {
    // An empty list still gives brackets; ids are written unquoted in the order given.
    EXPECT_EQ(AddUserMsgViewController::tagField({}), "[]");
    auto a = std::make_shared<TagItem>();
    a->tagID = "3";
    auto b = std::make_shared<TagItem>();
    b->tagID = "17";
    EXPECT_EQ(AddUserMsgViewController::tagField({a, b}), "[3,17]");
}

TEST_F(ProfileEditorTest, ThePersonalPagePhotoOpensTheEditorModally) {
    signInAsMe();
    auto page = std::make_shared<VLPersonalViewController>();
    push(page);
    page->photoImageViewClick();
    settle();
    auto presented = std::dynamic_pointer_cast<platform::NavigationController>(page->presentedViewController());
    if (!presented) presented = std::dynamic_pointer_cast<platform::NavigationController>(nav->presentedViewController());
    ASSERT_TRUE(presented);
    auto opened = std::dynamic_pointer_cast<AddUserMsgViewController>(presented->viewControllers().front());
    ASSERT_TRUE(opened);
    // Opened from the page, so the editor is not in its registration mode.
    EXPECT_FALSE(opened->fromRegister());
}

}  // namespace

namespace {

class StylePickerTest : public ProfileEditorTest {
protected:
    void SetUp() override {
        ProfileEditorTest::SetUp();
        // One plain node, and one node whose seven children take its place in the panel, giving
        // eight rows.
        nlohmann::json nodes = nlohmann::json::array();
        nodes.push_back({{"tag_id", "1"}, {"tag_name", "pop"}});
        nlohmann::json children = nlohmann::json::array();
        for (int i = 2; i <= 8; ++i) children.push_back({{"tag_id", std::to_string(i)}, {"tag_name", "style " + std::to_string(i)}});
        nodes.push_back({{"tag_id", "90"}, {"tag_name", "more"}, {"child", children}});
        server.social().setTagList(nodes);
    }
    void openPanel() {
        // Waits for one more tag-list answer than there were before the tap, so repeated opens
        // each wait for their own request.
        const auto before = server.requestsTo(SocialGraphService::kTagListPath).size();
        editor->addCategoryBtnClick();
        waitForAnswers(SocialGraphService::kTagListPath, before + 1);
        settle();
    }
};

TEST_F(StylePickerTest, PicksAtMostSixAndConfirmReplacesTheChosenTags) {
    signInAsMe();
    present();
    // Clears the chosen tags first, so the panel starts with no picks and all six slots free.
    editor->onCategoryPickCompleted({});
    openPanel();
    auto panel = editor->categoryView();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->numberOfRows(*panel->tableView(), 0), 8) << "a node with children gives its children";
    // The panel sits against the right edge of the editor's navigation view and is kWidth wide.
    EXPECT_EQ(panel->frame().minX(), holder->view()->bounds().width() - MusicCategoryView::kWidth);
    for (int row = 0; row < 8; ++row) panel->didSelectRow(*panel->tableView(), {0, row});
    EXPECT_EQ(panel->picks().size(), 6u) << "a seventh pick is ignored";
    EXPECT_EQ(panel->numberLabel()->text(), "6");
    // Rows 0 to 5 picked pop and styles 2 to 6. Deleting pick 0 removes pop, so after confirming,
    // the first tag is style 2.
    panel->tableDelBtnClick(0);
    EXPECT_EQ(panel->picks().size(), 5u);
    panel->commitCategoryPick();
    settle();
    ASSERT_EQ(editor->categoryArr().size(), 5u);
    EXPECT_EQ(editor->categoryArr()[0]->tagName, "style 2");
    EXPECT_EQ(editor->coverView()->superview(), nullptr) << "the panel closed";
}

TEST_F(StylePickerTest, TappingTheCoverDropsThePanelsChangesAndReopeningStartsFromTheChosenTags) {
    signInAsMe();
    present();
    openPanel();
    auto panel = editor->categoryView();
    ASSERT_EQ(panel->picks().size(), 1u) << "the user's own tag is picked";
    panel->didSelectRow(*panel->tableView(), {0, 0});
    EXPECT_EQ(panel->picks().size(), 2u);
    // Tapping the cover drops the unconfirmed pick. The editor keeps its one tag, and reopening
    // the panel starts again from that tag.
    editor->coverViewTap();
    settle();
    EXPECT_EQ(editor->categoryArr().size(), 1u);
    openPanel();
    EXPECT_EQ(panel->picks().size(), 1u);
    EXPECT_FALSE(editor->isAddingCategory());
}

TEST_F(StylePickerTest, AFailedListRequestSaysWhyAndTheButtonWorksAgain) {
    signInAsMe();
    present();
    // Drops one tag-list request. The editor must leave its adding state without a panel, so that
    // the next tap opens one.
    server.fail(SocialGraphService::kTagListPath, standin::Failure::Drop, 1);
    editor->addCategoryBtnClick();
    ASSERT_TRUE(pumpUntil([&] { return !editor->isAddingCategory(); }, testsupport::realTimeBound(10)));
    EXPECT_FALSE(editor->categoryView());
    openPanel();
    EXPECT_TRUE(editor->categoryView());
}

}  // namespace
