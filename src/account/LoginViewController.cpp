/*
 * Sign-in screen with an email and password form, links to registration and password recovery, and
 * a row of three social sign-in buttons chosen by language. Both sign-in paths end in afterLogin.
 * On success, afterLogin runs the after-login steps (history and download pulls, the push check,
 * the pollers) and dismisses the screen. On failure it shows an alert. goToLogin presents the
 * screen inside its own navigation controller with the bar hidden, and it is that navigation
 * controller afterLogin dismisses.
 */
#include "account/LoginViewController.h"

#include <algorithm>
#include <cmath>
#include <regex>

#include "account/AccountForm.h"
#include "account/MsgManager.h"
#include "account/NoticeManager.h"
#include "account/RegisterViewController.h"
#include "services/AppServices.h"
#include "services/FavoriteListPull.h"
#include "services/UserManager.h"
#include "account/VLFindPasswordViewController.h"
#include "common/AnalyticsUtils.h"
#include "common/HttpUtils.h"
#include "common/ShareUtils.h"
#include "common/VLPushUtils.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Painter.h"
#include "kit/BaseNavigationViewController.h"
#include "kit/ShellColors.h"
#include "storage/VLSyncUtils.h"
#include "storage/VelmoDatabase.h"

namespace {

// Three columns 106 wide start at 0, 108 and 215 across 320 points; the separators at 107 and 214
// fill the one-point gaps between them.
constexpr double kNetworkRowHeight = 117;
constexpr double kColumnWidth = 106;
const double kColumnX[3] = {0, 108, 215};

// The cast holds only because shared_from_this on this screen returns the LoginViewController
// itself.
std::shared_ptr<LoginViewController> asLogin(const std::shared_ptr<platform::ViewController>& vc) {
    return std::static_pointer_cast<LoginViewController>(vc);
}

}  // namespace

// A null presenter makes this do nothing.
void LoginViewController::goToLogin(const std::shared_ptr<platform::ViewController>& presenter) {
    if (!presenter) return;
    auto login = std::make_shared<LoginViewController>();
    auto navigation = platform::construct<BaseNavigationViewController>(login);
    navigation->setNavigationBarHidden(true);
    presenter->presentViewController(navigation, /*animated=*/true);
}

// The pattern is compiled once, on the first call, and regex_match requires the whole text to
// match.
bool LoginViewController::isValidEmail(const std::string& text) {
    static const std::regex pattern(kEmailPattern);
    return std::regex_match(text, pattern);
}

// The column is clamped to 0..2, so any index gives a network; for example, 5 becomes 2. The
// Simplified Chinese locale picks the first table, and every other language picks the second. Each
// entry carries the label, the normal and highlighted images, the platform type passed to the
// login call, its key and the analytics event.
LoginViewController::Network LoginViewController::networkForColumn(int column) {
    static const Network chinese[3] = {
        {"新浪微博", "login_sina1@2x", "login_sina2@2x", 1, "weibo", "logon_weibo"},
        {"QQ", "login_tencent1@2x", "login_tencent2@2x", 6, "qq", "logon_qq"},
        {"人人", "login_renren1@2x", "login_renren2@2x", 7, "renren", "logon_renren"},
    };
    static const Network other[3] = {
        {"Facebook", "login_facebook1@2x", "login_facebook2@2x", 10, "facebook", "logon_facebook"},
        {"Twitter", "login_twitter1@2x", "login_twitter2@2x", 11, "twitter", "logon_twitter"},
        {"Instagram", "login_instagram1@2x", "login_instagram2@2x", 15, "instagram", "logon_instagram"},
    };
    column = std::clamp(column, 0, 2);
    return ShareUtils::getCurrentLanguage() == "zh-Hans" ? chinese[column] : other[column];
}

// Does nothing without a current user. The database learns the new user id first, then the sync
// pulls and the push check start. The notifications are posted last.
void LoginViewController::runAfterLoginSteps() {
    auto user = UserManager::currentUser();
    if (!user) return;
    VelmoDatabase::updateUserID(user->userID());
    VLSyncUtils::pullManualHistory();
    VLSyncUtils::pullAutoHistory();
    VLPushUtils::checkPushInfo(user->userID());
    VLSyncUtils::pullDownload();
    // What this device owes the account (rows recorded signed out and just
    // adopted, removals kept from an earlier sign-in) goes out now.
    VLSyncUtils::sendWhatIsOwed();
    // The liked songs kept on the service are counted at once, not only
    // once their list is first opened.
    if (const auto& signedIn = AppServices::shared().currentUser)
        if (auto current = signedIn()) FavoriteListPull::pullIfEmpty(*current);
    // The message screens on view show the new user's letters and notices
    // without waiting for the pollers' next rounds.
    MsgManager::sharedInstance()->userSignedIn();
    NoticeManager::sharedInstance()->fetchNotice();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(kUploadFavoriteNotification);
    center.post(kUpdateUserInfoNotification);
}

// The whole form sits lower by AccountForm::lowOffset(). Actions capture a weak pointer, while the
// text field delegates are set from a strong one converted to weak.
void LoginViewController::loadView() {
    BaseViewController::loadView();
    auto root = view();
    root->setBackgroundColor(AccountForm::background());
    setTVTitle(AccountForm::localized("title_login"));
    std::weak_ptr<LoginViewController> weak = asLogin(shared_from_this());
    auto self = asLogin(shared_from_this());
    const double low = AccountForm::lowOffset();

    auto registerTitle = AccountForm::localized("btn_register");
    // The register button is never narrower than 50 points, and its right edge sits at 310.
    double registerWidth = std::max(50.0, std::ceil(platform::measureText(registerTitle, platform::Font::system(15)).width));
    registerButton_ = platform::construct<platform::Button>(platform::Rect(320 - registerWidth - 10, 20, registerWidth, 44), registerTitle);
    registerButton_->titleLabel()->setFont(platform::Font::system(15));
    registerButton_->setTitleColor(platform::Color::black());
    registerButton_->addAction(platform::ControlEvent::TouchUpInside, [weak](const auto&) {
        if (auto screen = weak.lock()) screen->clickRegister();
    });
    addNavBarRightButton(registerButton_);

    // One box holds two fields 43 high, email on top and password below.
    auto box = AccountForm::makeInputBox(81 + low, 86, {43});
    emailField_ = AccountForm::makeField(0, 15, "label_enter_email");
    emailField_->setKeyboardType(platform::KeyboardType::EmailAddress);
    emailField_->setAutocapitalizationType(platform::AutocapitalizationType::None);
    emailField_->setDelegate(std::weak_ptr<platform::TextFieldDelegate>(self));
    box->addSubview(emailField_);
    passwordField_ = AccountForm::makeField(43, 14, "label_enter_password");
    passwordField_->setSecureTextEntry(true);
    passwordField_->setDelegate(std::weak_ptr<platform::TextFieldDelegate>(self));
    box->addSubview(passwordField_);
    root->addSubview(box);

    auto forgotTitle = AccountForm::localized("label_forgot_password");
    double forgotWidth = std::ceil(platform::measureText(forgotTitle, platform::Font::system(15)).width);
    forgotButton_ = platform::construct<platform::Button>(platform::Rect(302 - forgotWidth, 167 + low, forgotWidth, 44), forgotTitle);
    forgotButton_->titleLabel()->setFont(platform::Font::system(15));
    forgotButton_->setTitleColor(platform::Color::black());
    forgotButton_->addAction(platform::ControlEvent::TouchUpInside, [weak](const auto&) {
        if (auto screen = weak.lock()) screen->clickForgotPassword();
    });
    root->addSubview(forgotButton_);

    loginButton_ = AccountForm::makeActionButton(211 + low, "btn_login");
    loginButton_->addAction(platform::ControlEvent::TouchUpInside, [weak](const auto&) {
        if (auto screen = weak.lock()) screen->clickLogin();
    });
    root->addSubview(loginButton_);

    buildNetworkRow(root);
    bringNavBarToFront();
}

// The row of three networks is pinned to the screen bottom, 117 high. A 46-point button starts 30
// points into each column: 30 + 46 + 30 = 106, which centres it. The label sits below it at 48.
// Each button carries its column index into clickNetwork.
void LoginViewController::buildNetworkRow(const std::shared_ptr<platform::View>& root) {
    std::weak_ptr<LoginViewController> weak = asLogin(shared_from_this());
    auto row = std::make_shared<platform::View>(
        platform::Rect(0, platform::Device::screenHeight() - kNetworkRowHeight, 320, kNetworkRowHeight));
    row->setBackgroundColor(platform::Color::clear());
    for (int column = 0; column < 3; ++column) {
        auto network = networkForColumn(column);
        auto cell = std::make_shared<platform::View>(platform::Rect(kColumnX[column], 0, kColumnWidth, kNetworkRowHeight));
        auto button = std::make_shared<platform::Button>(platform::Rect(30, 0, 46, 46));
        button->setImage(platform::Image::named(network.image, {46, 46}));
        button->setImage(platform::Image::named(network.highlightedImage, {46, 46}), platform::ControlState::Highlighted);
        button->addAction(platform::ControlEvent::TouchUpInside, [weak, column](const auto&) {
            if (auto screen = weak.lock()) screen->clickNetwork(column);
        });
        cell->addSubview(button);
        auto label = std::make_shared<platform::Label>(platform::Rect(0, 48, kColumnWidth, 20));
        label->setText(network.label);
        label->setTextColor(platform::Color::gray(0.5));
        label->setFont(platform::Font::system(14));
        label->setTextAlignment(platform::TextAlignment::Center);
        cell->addSubview(label);
        row->addSubview(cell);
        networkButtons_[column] = button;
        networkLabels_[column] = label;
    }
    for (double x : {107.0, 214.0}) {
        auto separator = std::make_shared<platform::View>(platform::Rect(x, 11, 1, 24));
        separator->setBackgroundColor(platform::Color::gray(0.5));
        row->addSubview(separator);
    }
    root->addSubview(row);
}

// Gives null for any column outside 0..2 rather than reading out of range.
std::shared_ptr<platform::Button> LoginViewController::networkButton(int column) const {
    if (column < 0 || column > 2) return nullptr;
    return networkButtons_[column];
}

void LoginViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
}

void LoginViewController::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
}

// Return only hides the keyboard; signing in waits for the login button.
bool LoginViewController::shouldReturn(platform::TextField& field) {
    field.resignFirstResponder();
    return true;
}

void LoginViewController::closeKeyboard() {
    if (emailField_) emailField_->resignFirstResponder();
    if (passwordField_) passwordField_->resignFirstResponder();
}

void LoginViewController::showText(const std::string& text) {
    HttpUtils::ShowAlertWithText(text, view());
}

// The email format is checked before emptiness. The loading window shown here is hidden by
// afterLogin on every outcome.
void LoginViewController::clickLogin() {
    closeKeyboard();
    const std::string email = emailField_->text();
    const std::string password = passwordField_->text();
    if (!isValidEmail(email)) {
        showText(AccountForm::localized("label_email_format"));
        return;
    }
    if (email.empty() || password.empty()) {
        showText(AccountForm::localized("label_not_empty"));
        return;
    }
    showLoadingWindow();
    std::weak_ptr<LoginViewController> weak = asLogin(shared_from_this());
    UserManager::logInWithEmailInBackground(email, password, [weak](bool ok, const std::optional<platform::Error>& error) {
        if (auto screen = weak.lock()) screen->afterLogin(ok, error);
    });
}

// The analytics event is recorded as soon as the request starts, whatever its outcome.
void LoginViewController::clickNetwork(int column) {
    auto network = networkForColumn(column);
    showLoadingWindow();
    std::weak_ptr<LoginViewController> weak = asLogin(shared_from_this());
    UserManager::logInWithShareTypeInBackground(
        network.platformType, network.key, [weak](bool ok, const std::optional<platform::Error>& error) {
            if (auto screen = weak.lock()) screen->afterLogin(ok, error);
        });
    AnalyticsUtils::event(network.event);
}

// The loading window is hidden first on both paths. A failure shows the error's text, or a generic
// message when there is none, on the main queue. Success can still carry an error: the user is
// signed in, but the record was refused.
void LoginViewController::afterLogin(bool success, const std::optional<platform::Error>& error) {
    hideLoadingWindow();
    std::weak_ptr<LoginViewController> weak = asLogin(shared_from_this());
    if (!success) {
        std::string text = error ? error->localizedDescription : AccountForm::localized("error_login_failed");
        platform::DispatchQueue::main()->async([weak, text] {
            if (auto screen = weak.lock()) screen->showText(text);
        });
        return;
    }
    runAfterLoginSteps();
    // Signed in for this run, but the record was refused: said over the
    // screen the login returns to.
    std::optional<std::string> notKept;
    if (error) notKept = error->localizedDescription;
    // The presenter is read before the dismiss, so the refusal can be shown over the screen the
    // user returns to. It appears only when that screen's view is loaded.
    platform::DispatchQueue::main()->async([weak, notKept] {
        auto screen = weak.lock();
        if (!screen) return;
        auto navigation = screen->navigationController();
        auto presenter = navigation ? navigation->presentingViewController() : screen->presentingViewController();
        if (navigation)
            navigation->dismissViewController(/*animated=*/true);
        else
            screen->dismissViewController(/*animated=*/true);
        if (notKept && presenter && presenter->isViewLoaded()) HttpUtils::ShowAlertWithText(*notKept, presenter->view());
    });
}

// Pushes onto this screen's own navigation controller; without one, the tap does nothing.
void LoginViewController::clickRegister() {
    if (auto navigation = navigationController())
        navigation->pushViewController(std::make_shared<RegisterViewController>(), /*animated=*/true);
}

// Pushes password recovery in the same way; without a navigation controller, the tap does nothing.
void LoginViewController::clickForgotPassword() {
    if (auto navigation = navigationController())
        navigation->pushViewController(std::make_shared<VLFindPasswordViewController>(), /*animated=*/true);
}
