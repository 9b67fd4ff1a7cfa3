// The profile editor's photo: the panel that offers the camera or the
// gallery, the picked picture redrawn off the main thread, and its upload
// after the commit.
#include <nlohmann/json.hpp>

#include "account/AccountScreenSupport.h"
#include "account/AddUserMsgViewController.h"
#include "account/LoginViewController.h"
#include "common/AnalyticsUtils.h"
#include "common/ApiAnswer.h"
#include "common/DictionaryAccessors.h"
#include "common/HttpUtils.h"
#include "common/PixwellImageViewLoader.h"
#include "common/TimeUtils.h"
#include "common/TokenUrl.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageRedraw.h"
#include "services/ProfilePhotoCache.h"
#include "services/UserManager.h"

using accountscreens::localized;
using platform::Rect;

void AddUserMsgViewController::buildPhotoPanel() {
    const Rect bounds = coverHolder()->bounds();
    photoPickerView_ = std::make_shared<platform::View>(Rect((bounds.width() - 260) / 2, (bounds.height() - 84) / 2, 260, 84));
    photoPickerView_->setBackgroundColor(platform::Color::white());
    std::weak_ptr<AddUserMsgViewController> weak = self();
    auto makeButton = [&](int tag, const char* normal, const char* highlighted, double x) {
        auto button = std::make_shared<platform::Button>(Rect(x, 12, 60, 60));
        button->setTag(tag);
        button->setImage(platform::Image::named(normal, {60, 60}));
        button->setImage(platform::Image::named(highlighted, {60, 60}), platform::ControlState::Highlighted);
        button->addAction(platform::ControlEvent::TouchUpInside, [weak](const std::shared_ptr<platform::Control>& sender) {
            if (auto editor = weak.lock()) editor->cameraBtnClick(sender->tag());
        });
        photoPickerView_->addSubview(button);
        return button;
    };
    camera_ = makeButton(kCameraButtonTag, "user_camera1@2x", "user_camera2@2x", 40);
    gallery_ = makeButton(kGalleryButtonTag, "user_gallery1@2x", "user_gallery2@2x", 160);
}

void AddUserMsgViewController::photoImageViewClick() {
    if (photoPanelOpen_) return;
    nickname_->resignFirstResponder();
    signature_->resignFirstResponder();
    ensureCover();
    if (!photoPickerView_) buildPhotoPanel();
    auto holder = coverHolder();
    photoPanelOpen_ = true;
    coverView_->setAlpha(0);
    photoPickerView_->setAlpha(0);
    holder->addSubview(coverView_);
    holder->addSubview(photoPickerView_);
    std::weak_ptr<AddUserMsgViewController> weak = self();
    platform::View::animate(kPhotoPanelFadeSeconds, [weak] {
        auto editor = weak.lock();
        if (!editor) return;
        editor->coverView_->setAlpha(0.3);
        editor->photoPickerView_->setAlpha(1);
    });
}

void AddUserMsgViewController::cameraCoverTap() {
    if (!photoPanelOpen_) return;
    photoPanelOpen_ = false;
    std::weak_ptr<AddUserMsgViewController> weak = self();
    platform::View::animate(
        kPhotoPanelFadeSeconds,
        [weak] {
            auto editor = weak.lock();
            if (!editor) return;
            editor->coverView_->setAlpha(0);
            editor->photoPickerView_->setAlpha(0);
        },
        [weak](bool) {
            auto editor = weak.lock();
            // Reopened meanwhile: the panel stays.
            if (!editor || editor->photoPanelOpen_) return;
            editor->photoPickerView_->removeFromSuperview();
            editor->coverView_->removeFromSuperview();
        });
}

void AddUserMsgViewController::cameraBtnClick(int tag) {
    cameraCoverTap();
    const bool camera = tag == kCameraButtonTag;
    AnalyticsUtils::event(camera ? "photo_camera" : "photo_gallery");
    const auto source = camera ? platform::ImagePickerSource::Camera : platform::ImagePickerSource::PhotoLibrary;
    if (!platform::ImagePickerController::isSourceTypeAvailable(source)) {
        showText(localized("label_no_camera"));
        return;
    }
    auto picker = platform::ImagePickerController::create(source);
    picker->setDelegate(std::weak_ptr<platform::ImagePickerDelegate>(self()));
    presentViewController(picker, true);
}

void AddUserMsgViewController::imagePickerDidPick(platform::ImagePickerController& picker, const std::filesystem::path& file) {
    picker.dismissViewController(true);
    showPickedPhoto(file);
}

void AddUserMsgViewController::imagePickerDidCancel(platform::ImagePickerController& picker) {
    picker.dismissViewController(true);
}

// The chosen file is the user's, but its bytes are still outside input: a
// file that is no readable picture (or too large) changes nothing but says so.
// Decoding a camera-sized picture takes a while, so it runs off the main
// thread; only the latest pick may change the photo.
void AddUserMsgViewController::showPickedPhoto(const std::filesystem::path& file) {
    const unsigned generation = ++pickGeneration_;
    std::weak_ptr<AddUserMsgViewController> weak = self();
    platform::DispatchQueue::global()->async([weak, file, generation] {
        auto redrawn = std::make_shared<platform::SquarePng>(platform::redrawSquarePngFromFile(file, kPhotoSide));
        platform::DispatchQueue::main()->async([weak, redrawn, generation] {
            auto editor = weak.lock();
            if (!editor || generation != editor->pickGeneration_) return;
            editor->applyPickedPhoto(*redrawn);
        });
    });
}

void AddUserMsgViewController::applyPickedPhoto(const platform::SquarePng& redrawn) {
    auto image = redrawn.png ? platform::Image::fromData(*redrawn.png, 1) : nullptr;
    if (!image) {
        // Which limit a picture passed tells the user what to choose instead;
        // the pixel limit depends on the picture's format, so the one that
        // refused it is named (in whole millions).
        if (redrawn.fault == platform::SquarePng::Fault::TooManyPixels) {
            showText(TimeUtils::formatCount(localized("label_photo_too_many_pixels"), redrawn.pixelLimit / 1'000'000));
            return;
        }
        const char* key = "label_photo_unreadable";
        if (redrawn.fault == platform::SquarePng::Fault::TooLarge) key = "label_photo_too_large";
        if (redrawn.fault == platform::SquarePng::Fault::NotAFormatRead) key = "label_photo_not_a_format_read";
        showText(localized(key));
        return;
    }
    pickedPng_ = *redrawn.png;
    // A download of the old photo still running must not paint over the new one.
    PixwellImageViewLoader::cancelCurrentImageLoad(photo_);
    photo_->setImage(image);
    uploadPhoto_ = true;
}

void AddUserMsgViewController::updateUserPhotoWithUid(const std::string& uid, const std::string& token) {
    std::weak_ptr<AddUserMsgViewController> weak = self();
    const std::string sent = pickedPng_;
    HttpUtils::doUpLoad(webApiUrlWithToken(kUpdateIconPath, token), {{"uid", uid}}, sent, "image/png", "icon", "icon.png",
                        [weak, sent, uid](const std::optional<std::string>& bytes) {
                            auto editor = weak.lock();
                            if (!editor) return;
                            editor->hideLoadingWindow();
                            auto root = bytes ? ApiAnswer::decode(*bytes) : nlohmann::json();
                            if (!root.is_object() || integerForKey(root, "status") != 1) {
                                // The photo stays marked as new, so the next commit sends it again.
                                editor->showText(localized("label_update_failed"));
                                return;
                            }
                            // A photo picked while this one was on its way is still new.
                            const bool newerPicked = editor->pickedPng_ != sent;
                            if (!newerPicked) editor->uploadPhoto_ = false;
                            if (auto current = UserManager::currentUser(); current && current->userID() == uid) {
                                // The service may keep the photo's address and only move its
                                // time: what the image cache holds for it is the old photo.
                                forgetCachedProfilePhoto(current->iconUrl());
                                current->setPhototime(std::to_string(integerForKey(root, "photo_time")));
                                current->save();
                            }
                            platform::NotificationCenter::defaultCenter().post(
                                LoginViewController::kUpdateUserInfoNotification);
                            // Closing now would drop the newer photo unsent: the editor stays
                            // open with it, and the next commit sends it.
                            if (newerPicked)
                                editor->showText(localized("label_update_success"));
                            else
                                editor->finishWithSuccess();
                        });
}
