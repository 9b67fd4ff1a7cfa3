/*
 * Declares the profile editor controller along with the service paths, view tags and text limits
 * it uses. The controller is its own table data source and delegate, text-field delegate,
 * category-picker delegate and image-picker delegate, so one object receives every callback of the
 * screen. Read-only accessors hand out the views and state that loadView and the handlers fill in,
 * and the private fields keep them between calls.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "account/MusicCategoryView.h"
#include "common/HttpUtils.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageRedraw.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "records/TagItem.h"
#include "kit/BaseViewController.h"

// The signed-in user's public profile: photo, nickname, sex, signature and
// the chosen music-style tags. A commit checks the nickname with the service,
// stores the fields there and on the signed-in user, posts
// "kNotificationUpdateUserInfo", uploads a newly chosen photo and closes the
// navigation that holds it.
class AddUserMsgViewController : public BaseViewController,
                                 public platform::TableViewDataSource,
                                 public platform::TableViewDelegate,
                                 public platform::TextFieldDelegate,
                                 public MusicCategoryDelegate,
                                 public platform::ImagePickerDelegate {
public:
    // Page name passed to AnalyticsUtils::beginPage when the editor appears and to endPage after
    // it disappears.
    static constexpr const char* kPageName = "addUserInfo";
    // Relative service paths, each joined with the user's token by webApiUrlWithToken. The
    // nickname-check path serves both the check when editing ends and the check at commit.
    static constexpr const char* kCheckNicknamePath = "apptest/v1.php/sns/user/check_nickname";
    static constexpr const char* kUpdatePath = "apptest/v1.php/sns/user/update_private_info";
    static constexpr const char* kTagListPath = "apptest/v1.php/sns/user/get_taglist";
    static constexpr const char* kUpdateIconPath = "apptest/v1.php/sns/user/update_icon";
    static constexpr double kSlideSeconds = 0.4;
    static constexpr double kPhotoPanelFadeSeconds = 0.2;
    static constexpr int kPhotoSide = 100;  // pixels of the uploaded photo, each way
    // View tags: 6120 marks the submit button and 6121 the photo view.
    static constexpr int kPhotoTag = 6121;
    static constexpr int kCameraButtonTag = 6122;
    static constexpr int kGalleryButtonTag = 6123;
    // Typing into the nickname is capped through TextLimit. At commit, the trimmed name must also
    // be shorter than this limit in UTF-16 units.
    static constexpr std::size_t kNicknameLimit = 16;
    static constexpr std::size_t kSignatureLimit = 60;
    static constexpr int kCommitButtonTag = 6120;

    void setFromRegister(bool v) { fromRegister_ = v; }
    bool fromRegister() const { return fromRegister_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // The commit and sex handlers are reached through the weak-pointer control actions built in
    // loadView.
    void clickAddUserMsgCommitButton();
    void sexManBtnClick();
    void sexWomanBtnClick();
    void tableDelBtnClick(int row);
    void addCategoryBtnClick();
    void coverViewTap();
    void photoImageViewClick();
    void cameraCoverTap();
    void cameraBtnClick(int tag);
    void updateUserPhotoWithUid(const std::string& uid, const std::string& token);
    void imagePickerDidPick(platform::ImagePickerController& picker, const std::filesystem::path& file) override;
    void imagePickerDidCancel(platform::ImagePickerController& picker) override;
    const std::shared_ptr<platform::View>& photoPickerView() const { return photoPickerView_; }
    const std::shared_ptr<platform::Button>& cameraButton() const { return camera_; }
    const std::shared_ptr<platform::Button>& galleryButton() const { return gallery_; }
    // Set once a new photo has been picked, and cleared by viewDidLoad. While it is set,
    // viewWillAppear does not reload the remote photo.
    bool hasNewPhoto() const { return uploadPhoto_; }
    // The picker's answer: the chosen tags become these and the panel closes.
    void onCategoryPickCompleted(const std::vector<std::shared_ptr<TagItem>>& picks) override;
    const std::shared_ptr<MusicCategoryView>& categoryView() const { return categoryView_; }
    const std::shared_ptr<platform::View>& coverView() const { return coverView_; }
    bool isAddingCategory() const { return addingCategary_; }

    int mSex() const { return mSex_; }
    const std::vector<std::shared_ptr<TagItem>>& categoryArr() const { return categoryArr_; }
    const std::shared_ptr<platform::TextField>& nicknameField() const { return nickname_; }
    const std::shared_ptr<platform::TextField>& signatureField() const { return signature_; }
    const std::shared_ptr<platform::Button>& manButton() const { return man_; }
    const std::shared_ptr<platform::Button>& womanButton() const { return woman_; }
    const std::shared_ptr<platform::ImageView>& photo() const { return photo_; }
    const std::shared_ptr<platform::TableView>& tagTable() const { return table_; }

    // "[id,id,...]" of the tags in list order, ids as they are.
    static std::string tagField(const std::vector<std::shared_ptr<TagItem>>& tags);

    // One row per chosen tag. categoryArr_ is always replaced before table_ is reloaded.
    int numberOfRows(platform::TableView&, int) override { return static_cast<int>(categoryArr_.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
    bool shouldChangeCharacters(platform::TextField&, platform::TextRange, const std::string& replacement) override;
    bool shouldReturn(platform::TextField& field) override;
    void didEndEditing(platform::TextField& field) override;

private:
    // The controller must be owned by a shared_ptr for this to work.
    std::shared_ptr<AddUserMsgViewController> self();
    void showSex(int value);
    void showText(const std::string& text);
    void cancelNameCheck();
    void sendUpdate();
    void finishWithSuccess();
    void showCategoryPanel(std::vector<std::shared_ptr<TagItem>> all);
    std::shared_ptr<platform::View> coverHolder();
    void ensureCover();
    void coverTapped();
    void buildPhotoPanel();
    void showPickedPhoto(const std::filesystem::path& file);
    void applyPickedPhoto(const platform::SquarePng& redrawn);

    bool fromRegister_ = false;
    // 0 means man and 1 means woman. The value starts as 1 and is sent to the service as the
    // string "0" or "1".
    int mSex_ = 1;
    // sendUpdate also uses this flag to decide whether the photo upload follows the profile
    // update.
    bool uploadPhoto_ = false;
    // Decides which panel a tap on the shared cover closes.
    bool photoPanelOpen_ = false;
    std::string pickedPng_;  // the chosen photo as it will be uploaded
    unsigned pickGeneration_ = 0;  // counts picks; a decode finishing after a newer pick is dropped
    std::shared_ptr<platform::View> photoPickerView_;
    std::shared_ptr<platform::Button> camera_;
    std::shared_ptr<platform::Button> gallery_;
    bool addingCategary_ = false;
    // Created once by ensureCover and reused afterwards.
    std::shared_ptr<platform::View> coverView_;
    std::shared_ptr<MusicCategoryView> categoryView_;
    // The list order is the order used in the tag field sent to the service and in the tag JSON
    // stored on the user.
    std::vector<std::shared_ptr<TagItem>> categoryArr_;
    // The single pending nickname check, whether started by editing or by a commit.
    // cancelNameCheck cancels it and clears it.
    HttpUtils::Handle nameCheckOperation_;
    std::shared_ptr<platform::TextField> nickname_;
    std::shared_ptr<platform::TextField> signature_;
    std::shared_ptr<platform::Button> man_;
    std::shared_ptr<platform::Button> woman_;
    std::shared_ptr<platform::ImageView> photo_;
    std::shared_ptr<platform::TableView> table_;
};
