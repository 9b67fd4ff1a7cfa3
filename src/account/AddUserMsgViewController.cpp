/*
 * Builds and runs the profile editor for the signed-in user. loadView lays out the header with the
 * photo and sex buttons, the nickname and signature fields, the add-style button and the tag
 * table, and viewDidLoad fills them from UserManager::currentUser(). Every button, gesture and
 * network callback reaches the controller through a weak pointer, so none of them keeps it alive,
 * and each does nothing once it is gone. A commit runs in this order: a local length check, a
 * nickname check on the service, sendUpdate with every field, a local save and a notification,
 * then either the photo upload or finishWithSuccess.
 */
#include "account/AddUserMsgViewController.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "account/AccountScreenSupport.h"
#include "account/LoginViewController.h"
#include "services/UserManager.h"
#include "common/AnalyticsUtils.h"
#include "common/ApiAnswer.h"
#include "common/DictionaryAccessors.h"
#include "common/HttpUtils.h"
#include "common/PixwellImageViewLoader.h"
#include "common/TextLimit.h"
#include "common/TokenUrl.h"
#include "platform/foundation/JsonLimits.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Utf16.h"
#include "platform/foundation/WhiteSpace.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Font.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "kit/ShellColors.h"

using accountscreens::localized;
using platform::Rect;

namespace {

// Removes characters of the Spaces set from the text's edges. It is used only for the commit's
// length check and nickname check; sendUpdate sends the untrimmed field text.
std::string trimmed(const std::string& text) { return platform::trimmedWhiteSpace(text, platform::WhiteSpaceSet::Spaces); }

// Reads the tag list stored on the user, which is the same array of tag_id/tag_name objects that
// sendUpdate writes. Text that is not a JSON array gives an empty list, and non-object elements
// are skipped, so a damaged value never stops the form from loading.
std::vector<std::shared_ptr<TagItem>> tagsOf(const std::string& text) {
    std::vector<std::shared_ptr<TagItem>> tags;
    auto parsed = platform::parseUntrustedJson(text);
    if (!parsed.is_array()) return tags;
    for (const auto& element : parsed) {
        if (!element.is_object()) continue;
        auto tag = std::make_shared<TagItem>();
        tag->tagID = stringForKey(element, "tag_id");
        tag->tagName = nameForKey(element, "tag_name");
        tags.push_back(tag);
    }
    return tags;
}

}  // namespace

// Returns shared_from_this() cast to this class. This needs the controller to already be owned by
// a shared_ptr, so it cannot be used from the constructor.
std::shared_ptr<AddUserMsgViewController> AddUserMsgViewController::self() {
    return std::static_pointer_cast<AddUserMsgViewController>(shared_from_this());
}

// Ids "3" and "7" give "[3,7]", and an empty list gives "[]". A tag without an id leaves an empty
// slot, as in "[3,]". Ids are written without quotes or escaping.
std::string AddUserMsgViewController::tagField(const std::vector<std::shared_ptr<TagItem>>& tags) {
    std::string field = "[";
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (i) field += ",";
        field += tags[i]->tagID.value_or("");
    }
    return field + "]";
}

// The layout is fixed to a 320-point width, with blocks stacked below the bar offset
// kNavBarHeight: header 0 to 110, field box from 120, style button from 218, and the table from
// 266 to the bottom of the view.
void AddUserMsgViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(localized("title_compete_msg"));
    std::weak_ptr<AddUserMsgViewController> weak = self();
    // Turns a member function into a control action that locks the weak pointer first. Buttons
    // therefore hold no strong reference to the controller, and a tap after the controller is gone
    // does nothing.
    auto on = [weak](void (AddUserMsgViewController::*action)()) {
        return [weak, action](const std::shared_ptr<platform::Control>&) {
            if (auto editor = weak.lock()) ((*editor).*action)();
        };
    };
    const std::string submitTitle = localized("btn_submit");
    // The submit button is at least 50 points wide and right-aligned in the 320-point bar. A title
    // measuring 38 gives width 50 at x 270; a title measuring 64 gives width 64 at x 256.
    const double submitWidth = std::max(50.0, platform::measureText(submitTitle, platform::Font::system(15)).width);
    auto submit = std::make_shared<platform::Button>(Rect(320 - submitWidth, 20, submitWidth, 44));
    submit->setTag(kCommitButtonTag);
    submit->setTitle(submitTitle);
    submit->setTitleColor(platform::Color::black());
    submit->titleLabel()->setFont(platform::Font::system(15));
    submit->addAction(platform::ControlEvent::TouchUpInside, on(&AddUserMsgViewController::clickAddUserMsgCommitButton));
    addNavBarRightButton(submit);

    auto top = accountscreens::imageView(Rect(0, kNavBarHeight, 320, 110), platform::Image::named("user_bg@2x", {320, 110}));
    top->setUserInteractionEnabled(true);
    view()->addSubview(top);
    top->addSubview(accountscreens::imageView(Rect(124, 18, 72, 72), platform::Image::named("user_photo@2x", {72, 72})));
    // The 66-point photo sits 3 points inside the 72-point frame image and is clipped to a circle
    // by the 33-point corner radius. A tap on it calls photoImageViewClick through the weak
    // pointer.
    photo_ = accountscreens::imageView(Rect(127, 21, 66, 66), platform::Image::named("common_photo@2x.jpg", {66, 66}));
    photo_->setCornerRadius(33);
    photo_->setClipsToBounds(true);
    photo_->setTag(kPhotoTag);
    photo_->setUserInteractionEnabled(true);
    photo_->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
        if (auto editor = weak.lock()) editor->photoImageViewClick();
    }));
    top->addSubview(photo_);
    man_ = std::make_shared<platform::Button>(Rect(62, 37, 35, 35));
    man_->addAction(platform::ControlEvent::TouchUpInside, on(&AddUserMsgViewController::sexManBtnClick));
    top->addSubview(man_);
    woman_ = std::make_shared<platform::Button>(Rect(223, 37, 35, 35));
    woman_->addAction(platform::ControlEvent::TouchUpInside, on(&AddUserMsgViewController::sexWomanBtnClick));
    top->addSubview(woman_);

    auto box = std::make_shared<platform::View>(Rect(10, kNavBarHeight + 120, 300, 88));
    box->setBackgroundColor(platform::Color::white());
    box->setBorderWidth(0.5);
    box->setBorderColor(platform::Color::gray(0.8));
    auto nameLabel = std::make_shared<platform::Label>(Rect(10, 0, 70, 44), localized("title_nickname"));
    nameLabel->setFont(platform::Font::boldSystem(14));
    nameLabel->setTextColor(platform::Color::gray(0.5));
    box->addSubview(nameLabel);
    // Both fields get the same font, no autocapitalization, a Done key and this controller as a
    // weak delegate. As a result, shouldChangeCharacters and didEndEditing tell them apart only by
    // pointer identity.
    auto makeField = [&](Rect frame) {
        auto field = std::make_shared<platform::TextField>(frame);
        field->setFont(platform::Font::system(13));
        field->setTextColor(platform::Color::black());
        field->setAutocapitalizationType(platform::AutocapitalizationType::None);
        field->setReturnKeyType(platform::ReturnKeyType::Done);
        field->setDelegate(std::weak_ptr<platform::TextFieldDelegate>(self()));
        box->addSubview(field);
        return field;
    };
    nickname_ = makeField(Rect(80, 0, 210, 44));
    signature_ = makeField(Rect(10, 44, 280, 44));
    signature_->setPlaceholder(localized("title_song_type"));
    view()->addSubview(box);

    auto addStyle = std::make_shared<platform::Button>(Rect(10, kNavBarHeight + 218, 300, 40));
    addStyle->setBackgroundImage(platform::Image::named("user_addbg1@2x", {300, 40}));
    addStyle->setBackgroundImage(platform::Image::named("user_addbg2@2x", {300, 40}), platform::ControlState::Highlighted);
    addStyle->setImage(platform::Image::named("user_addIcon@2x", {16, 16}));
    addStyle->setTitle(localized("label_your_style"));
    addStyle->setTitleColor(platform::Color::black());
    addStyle->addAction(platform::ControlEvent::TouchUpInside, on(&AddUserMsgViewController::addCategoryBtnClick));
    view()->addSubview(addStyle);

    const double tableTop = kNavBarHeight + 266;
    table_ = std::make_shared<platform::TableView>(Rect(10, tableTop, 300, view()->bounds().height() - tableTop));
    table_->setBackgroundColor(platform::Color::clear());
    table_->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    table_->setRowHeight(47);
    table_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self()));
    table_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self()));
    view()->addSubview(table_);
    // This is called last so the subviews added above do not cover the navigation bar.
    bringNavBarToFront();
}

// Sex "0" selects man; any other value, including having no signed-in user, selects woman (1). The
// new-photo flag is cleared, and the tag list is parsed before the table reloads, because
// numberOfRows reads categoryArr_.
void AddUserMsgViewController::viewDidLoad() {
    auto user = UserManager::currentUser();
    const std::string sex = user ? user->sex() : "";
    showSex(sex == "0" ? 0 : 1);
    if (user) {
        nickname_->setText(user->userName());
        signature_->setText(user->desc());
        PixwellImageViewLoader::setImageWithURL(photo_, user->iconUrl());
    }
    uploadPhoto_ = false;
    categoryArr_ = user ? tagsOf(user->tag()) : std::vector<std::shared_ptr<TagItem>>{};
    table_->reloadData();
}

void AddUserMsgViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
    auto user = UserManager::currentUser();
    // The remote photo is reloaded on each appearance unless a new photo has been picked, so a
    // picked photo waiting for upload is not replaced by the old one.
    if (user && !uploadPhoto_) PixwellImageViewLoader::setImageWithURL(photo_, user->iconUrl());
}

void AddUserMsgViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    // The commit's check is cancelled here too, since it shares nameCheckOperation_. The update
    // request started by sendUpdate is not held there and keeps running.
    cancelNameCheck();
}

void AddUserMsgViewController::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
}

// 0 is man and 1 is woman. The chosen button shows its "2" image and the other shows its "1"
// image, set for both normal and highlighted states so that pressing does not change the picture.
// mSex_ is the value sendUpdate sends.
void AddUserMsgViewController::showSex(int value) {
    mSex_ = value;
    const platform::Size size{35, 35};
    auto manImage = platform::Image::named(value == 0 ? "user_man2@2x" : "user_man1@2x", size);
    auto womanImage = platform::Image::named(value == 1 ? "user_woman2@2x" : "user_woman1@2x", size);
    man_->setImage(manImage);
    man_->setImage(manImage, platform::ControlState::Highlighted);
    man_->setSelected(value == 0);
    woman_->setImage(womanImage);
    woman_->setImage(womanImage, platform::ControlState::Highlighted);
    woman_->setSelected(value == 1);
}

void AddUserMsgViewController::sexManBtnClick() {
    // A tap on the sex that is already chosen does nothing.
    if (mSex_ != 0) showSex(0);
}

void AddUserMsgViewController::sexWomanBtnClick() {
    if (mSex_ != 1) showSex(1);
}

void AddUserMsgViewController::showText(const std::string& text) { HttpUtils::ShowAlertWithText(text, view()); }

void AddUserMsgViewController::cancelNameCheck() {
    if (nameCheckOperation_) nameCheckOperation_->cancel();
    nameCheckOperation_.reset();
}

bool AddUserMsgViewController::shouldChangeCharacters(platform::TextField& field, platform::TextRange range,
                                                      const std::string& replacement) {
    // The nickname field, matched by address, is capped at kNicknameLimit (16); any other field is
    // capped at kSignatureLimit (60). TextLimit decides from the current text, the replaced range
    // and the replacement, and a refused edit shows an alert instead of changing the text.
    const std::size_t limit = &field == nickname_.get() ? kNicknameLimit : kSignatureLimit;
    if (TextLimit::allowsInsertion(field.text(), range, replacement, limit)) return true;
    showText(localized("label_content_out_of_limit"));
    return false;
}

bool AddUserMsgViewController::shouldReturn(platform::TextField& field) {
    field.resignFirstResponder();
    return true;
}

void AddUserMsgViewController::didEndEditing(platform::TextField& field) {
    // Only the nickname field, and only when it is not empty, is checked when editing ends.
    if (&field != nickname_.get() || field.text().empty()) return;
    auto user = UserManager::currentUser();
    if (!user) return;
    // A new check replaces the pending one, so only the answer for the latest nickname is shown.
    cancelNameCheck();
    std::weak_ptr<AddUserMsgViewController> weak = self();
    nameCheckOperation_ = HttpUtils::doPost(
        webApiUrlWithToken(kCheckNicknamePath, user->token()), {{"nickname", field.text()}, {"uid", user->userID()}},
        [weak](const std::string& bytes) {
            auto editor = weak.lock();
            auto root = ApiAnswer::decode(bytes);
            // The answer only ever shows an alert: status 1 gives the legal-nickname message, and
            // anything else gives the repeated-nickname one. A failed request, or an answer that
            // is not an object, shows nothing.
            if (!editor || !root.is_object()) return;
            editor->showText(localized(integerForKey(root, "status") == 1 ? "label_nickname_lagal"
                                                                          : "label_nickname_repeated"));
        },
        [](const platform::Error&) {});
}

void AddUserMsgViewController::clickAddUserMsgCommitButton() {
    nickname_->resignFirstResponder();
    signature_->resignFirstResponder();
    // The trimmed nickname must be 1 to 15 UTF-16 units long. An empty name and a 16-unit name
    // both stop here, and an emoji counts as 2 units.
    const std::string name = trimmed(nickname_->text());
    const std::size_t length = platform::utf16Length(name);
    if (length == 0 || length >= kNicknameLimit) {
        showText(localized("user_nickname_length_invalid"));
        return;
    }
    auto user = UserManager::currentUser();
    if (!user) {
        // Without a signed-in user, the login screen opens instead of sending any request.
        LoginViewController::goToLogin(shared_from_this());
        return;
    }
    // The loading window stays up across the check and sendUpdate, and each failure branch below
    // hides it itself.
    showLoadingWindow();
    // Any pending nickname check is cancelled, and this one takes its place in
    // nameCheckOperation_, so viewWillDisappear can cancel it as well.
    cancelNameCheck();
    std::weak_ptr<AddUserMsgViewController> weak = self();
    nameCheckOperation_ = HttpUtils::doPost(
        webApiUrlWithToken(kCheckNicknamePath, user->token()), {{"nickname", name}, {"uid", user->userID()}},
        [weak](const std::string& bytes) {
            auto editor = weak.lock();
            if (!editor) return;
            auto root = ApiAnswer::decode(bytes);
            if (!root.is_object()) {
                editor->hideLoadingWindow();
                editor->showText(localized("label_update_failed"));
                return;
            }
            // Status 1 means the nickname may be used. The loading window is deliberately left up
            // for sendUpdate.
            if (integerForKey(root, "status") == 1) {
                editor->sendUpdate();
                return;
            }
            editor->hideLoadingWindow();
            // A refusal with msg "not login" sends the user to log in; any other refusal is
            // treated as a repeated nickname.
            if (stringForKey(root, "msg") == "not login")
                LoginViewController::goToLogin(editor);
            else
                editor->showText(localized("label_nickname_repeated"));
        },
        [weak](const platform::Error& error) {
            auto editor = weak.lock();
            if (!editor) return;
            editor->hideLoadingWindow();
            editor->showText(error.localizedDescription);
        });
}

// Sends every field and copies them onto the signed-in user only after the service answers status
// 1. The nickname, signature, sex and tag JSON are captured when the request starts, so edits made
// while it runs change neither what is sent nor what is saved.
void AddUserMsgViewController::sendUpdate() {
    auto user = UserManager::currentUser();
    if (!user) {
        hideLoadingWindow();
        LoginViewController::goToLogin(shared_from_this());
        return;
    }
    nlohmann::json stored = nlohmann::json::array();
    // Builds the array in the shape tagsOf reads back, storing missing ids or names as empty
    // strings.
    for (const auto& tag : categoryArr_)
        stored.push_back({{"tag_id", tag->tagID.value_or("")}, {"tag_name", tag->tagName.value_or("")}});
    const std::string nickname = nickname_->text();
    const std::string desc = signature_->text();
    const std::string sex = std::to_string(mSex_);
    std::weak_ptr<AddUserMsgViewController> weak = self();
    // The returned handle is not kept, so cancelNameCheck cannot stop this request. The weak
    // pointer keeps its callbacks from using a destroyed editor.
    HttpUtils::doPost(
        webApiUrlWithToken(kUpdatePath, user->token()),
        {{"uid", user->userID()}, {"nickname", nickname}, {"idesc", desc}, {"sex", sex}, {"tag", tagField(categoryArr_)}},
        [weak, nickname, desc, sex, stored](const std::string& bytes) {
            auto editor = weak.lock();
            if (!editor) return;
            auto root = ApiAnswer::decode(bytes);
            if (!root.is_object() || integerForKey(root, "status") != 1) {
                editor->hideLoadingWindow();
                editor->showText(localized("label_update_failed"));
                return;
            }
            // The current user is fetched again after the answer arrives. If there is none,
            // nothing is saved, but the update notification is still posted.
            if (auto current = UserManager::currentUser()) {
                current->setUserName(nickname);
                current->setDesc(desc);
                current->setSex(sex);
                // The replace error handler writes invalid UTF-8 as replacement characters instead
                // of throwing during the dump.
                current->setTag(stored.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
                current->save();
            }
            platform::NotificationCenter::defaultCenter().post(LoginViewController::kUpdateUserInfoNotification);
            auto current = UserManager::currentUser();
            // The photo upload follows only when a photo was picked and its PNG bytes are present;
            // otherwise the commit finishes here.
            if (editor->uploadPhoto_ && !editor->pickedPng_.empty() && current)
                editor->updateUserPhotoWithUid(current->userID(), current->token());
            else
                editor->finishWithSuccess();
        },
        [weak](const platform::Error& error) {
            auto editor = weak.lock();
            if (!editor) return;
            editor->hideLoadingWindow();
            editor->showText(error.localizedDescription);
        });
}

// Hides the loading window and shows the success alert. In the alert's callback, it closes the
// navigation controller holding the editor, or the editor itself when it has none.
void AddUserMsgViewController::finishWithSuccess() {
    hideLoadingWindow();
    std::weak_ptr<AddUserMsgViewController> weak = self();
    HttpUtils::ShowAlertWithText(localized("label_update_success"), view(), [weak] {
        auto editor = weak.lock();
        if (!editor) return;
        auto holder = editor->navigationController();
        if (holder)
            holder->dismissViewController(true);
        else
            editor->dismissViewController(true);
    });
}

std::shared_ptr<platform::View> AddUserMsgViewController::coverHolder() {
    // When a navigation controller holds the editor, the cover goes over its view, so the cover
    // darkens the bar as well as the form.
    return navigationController() ? navigationController()->view() : view();
}

// One black cover per editor, shared by the photo panel and the tag panel; a
// tap on it closes whichever of the two is open.
void AddUserMsgViewController::ensureCover() {
    if (coverView_) return;
    std::weak_ptr<AddUserMsgViewController> weak = self();
    // The cover is sized to the holder's bounds when first made and is not resized later. This
    // method does not add it to any view.
    coverView_ = std::make_shared<platform::View>(coverHolder()->bounds());
    coverView_->setBackgroundColor(platform::Color::black());
    coverView_->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
        if (auto editor = weak.lock()) editor->coverTapped();
    }));
}

void AddUserMsgViewController::coverTapped() {
    // A tap goes to cameraCoverTap only while photoPanelOpen_ is set; in every other case it goes
    // to coverViewTap.
    if (photoPanelOpen_)
        cameraCoverTap();
    else
        coverViewTap();
}
