#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <fstream>
#include <set>

#include "AccountScreenTestSupport.h"
#include "account/AddUserMsgViewController.h"
#include "common/TimeUtils.h"
#include "platform/foundation/Files.h"
#include "platform/services/AnalyticsService.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageRedraw.h"
#include "standin/HostilePictures.h"
#include "support/AnswersHandled.h"
#include "support/OneColourPictures.h"
#include "support/PngOfKind.h"
#include "support/RealTimeBound.h"

namespace {

using standin::SocialGraphService;
using testsupport::decodePng;

// A picture of one colour, RGBA as 0xRRGGBBAA.
void writePicture(const std::filesystem::path& file, int width, int height, guint32 rgba) {
    // ASSERT_TRUE in a void helper only returns from the helper, so the calling test goes on after
    // a failed write unless it wraps the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(platform::writeFileAtomically(file, testsupport::pngOf(width, height, rgba)));
}

// A small picture whose header claims width × height pixels.
void writePictureClaiming(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height) {
    ASSERT_TRUE(platform::writeFileAtomically(file, testsupport::pngClaimingSize(width, height)));
}

class ProfilePhotoTest : public accounttest::AccountScreenTest {
protected:
    void SetUp() override {
        AccountScreenTest::SetUp();
        // The picker's folder setting is pointed here, so the album lists only the files each test
        // writes.
        pictures = dataRoot / "Pictures";
        std::filesystem::create_directories(pictures);
        platform::Settings::shared().set(platform::ImagePickerController::kFolderSetting, pictures.string());
        // Cleared so that reported() sees only the events raised during this test.
        platform::AnalyticsService::shared().clear();
        signInAsMe();
        editor = std::make_shared<AddUserMsgViewController>();
        // The editor sits in its own navigation controller with the bar hidden. Tests compare
        // nav->presentedViewController() with holder to tell whether the editor is still open.
        holder = platform::construct<BaseNavigationViewController>(editor);
        holder->setNavigationBarHidden(true);
        nav->presentViewController(holder, false);
        settle();
    }

    // Through the window, as a person would: the photo, then the album.
    void openThePicker() {
        // The first tap opens the photo panel. The half-second settle lets it appear before the
        // gallery button inside it is tapped.
        ASSERT_TRUE(driver->tap(editor->photo()));
        settle(0.5);
        ASSERT_TRUE(driver->tap(editor->galleryButton()));
        settle();
    }
    std::shared_ptr<platform::ImagePickerController> shownPicker() const {
        // Null when nothing is presented or the presented controller is not a picker, so
        // ASSERT_TRUE(shownPicker()) checks that the album opened.
        return std::dynamic_pointer_cast<platform::ImagePickerController>(holder->presentedViewController());
    }

    // The photo, the album, the file.
    void pick(const std::string& fileName) {
        ASSERT_NO_FATAL_FAILURE(openThePicker());
        ASSERT_TRUE(shownPicker());
        ASSERT_TRUE(driver->tapText(fileName));
        // Returns on success or on any refusal, so callers check the outcome themselves.
        waitForPhoto();
        settle(0.5);
        // The picker is expected to close whether the pick succeeded or was refused.
        EXPECT_EQ(holder->presentedViewController(), nullptr) << "the picker closes";
    }

    // The picture is decoded off the main thread.
    void waitForPhoto() {
        // The result is ignored: on a timeout the caller's own expectations report what is
        // missing. Both pixel-limit texts are listed, for 16 and 50 million, because each format's
        // refusal names its own limit.
        pumpUntil([&] {
            return editor->hasNewPhoto() || showsMessage(text("label_photo_unreadable")) ||
                   showsMessage(text("label_photo_not_a_format_read")) ||
                   showsMessage(text("label_photo_too_large")) || showsMessage(tooManyPixels(16)) ||
                   showsMessage(tooManyPixels(50));
        });
    }
    // The refusal of a picture with too many pixels, naming a limit in millions.
    static std::string tooManyPixels(long long millions) {
        // formatCount puts the count into the localised text, so tooManyPixels(16) is the exact
        // string the refusal shows.
        return TimeUtils::formatCount(text("label_photo_too_many_pixels"), millions);
    }

    void commit() {
        // Counting first makes the wait end only on a new profile update, not on one left from an
        // earlier commit in the same test.
        const auto before = server.requestsTo(SocialGraphService::kUpdateProfilePath).size();
        editor->clickAddUserMsgCommitButton();
        ASSERT_TRUE(pumpUntil([&] { return server.requestsTo(SocialGraphService::kUpdateProfilePath).size() > before; }));
        settle(0.3);
    }

    void waitForIconRequest(std::size_t n) {
        // Waits until n icon requests have been answered in total, counted over the whole test,
        // not only since the last call.
        ASSERT_TRUE(
            pumpUntil([&] { return testsupport::answersHandled(server, SocialGraphService::kUpdateIconPath, n); }));
        settle(0.3);
        // A predicate that is never true makes pumpUntil run for its full 0.1 s. This gives the
        // upload's completion callbacks time to run before the next settle.
        pumpUntil([] { return false; }, 0.1);
        settle(0.2);
    }

    bool reported(const std::string& event) const {
        // Only reports of kind "event" count, so another kind of report with the same name does
        // not match.
        for (const auto& report : platform::AnalyticsService::shared().reports())
            if (report.kind == "event" && report.name == event) return true;
        return false;
    }

    std::filesystem::path pictures;
    std::shared_ptr<AddUserMsgViewController> editor;
    std::shared_ptr<BaseNavigationViewController> holder;
};

TEST_F(ProfilePhotoTest, AChosenPictureIsShownAndUploadedAsA100PixelSquarePng) {
    writePicture(pictures / "wide.png", 300, 200, 0xcc2200ff);
    // A non-picture file in the same folder checks that the album filters what it lists.
    std::ofstream(pictures / "notes.txt") << "not a picture";
    ASSERT_NO_FATAL_FAILURE(openThePicker());
    EXPECT_TRUE(driver->findByText("wide.png"));
    EXPECT_FALSE(driver->findByText("notes.txt")) << "only picture files are listed";
    ASSERT_TRUE(driver->tapText("wide.png"));
    waitForPhoto();
    settle();
    EXPECT_TRUE(reported("photo_gallery"));
    EXPECT_TRUE(editor->hasNewPhoto());
    // Picking only changes the editor. The upload waits for the commit.
    EXPECT_TRUE(server.requestsTo(SocialGraphService::kUpdateIconPath).empty()) << "nothing is sent before a commit";
    auto shown = editor->photo()->image();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->size().width, 100);
    EXPECT_EQ(shown->size().height, 100);

    commit();
    waitForIconRequest(1);
    auto request = server.firstRequestTo(SocialGraphService::kUpdateIconPath);
    EXPECT_EQ(request.queryValue("token"), "tok-me");
    EXPECT_EQ(request.formValue("uid"), "100");
    const standin::LoggedPart* part = request.part("icon");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->fileName, "icon.png");
    EXPECT_EQ(part->contentType, "image/png");
    auto uploaded = decodePng(part->data);
    ASSERT_TRUE(uploaded) << "the upload is a PNG";
    EXPECT_EQ(uploaded->width, 100);
    EXPECT_EQ(uploaded->height, 100);
    // The picture is one colour, 0xcc2200ff, so scaling 300 × 200 down to 100 × 100 keeps red
    // 0xcc, green 0x22 and blue 0.
    EXPECT_EQ(uploaded->red, 0xccu);
    EXPECT_EQ(uploaded->green, 0x22u);
    EXPECT_EQ(uploaded->blue, 0u);
    // The encoded bytes of the shown image must equal the uploaded part, byte for byte.
    EXPECT_EQ(shown->encoded(), part->data) << "the photo shown is the photo sent";
    EXPECT_FALSE(editor->hasNewPhoto());
    EXPECT_EQ(UserManager::currentUser()->phototime(), std::to_string(SocialGraphService::kFirstPhotoTime));
    settle(2);
    EXPECT_EQ(nav->presentedViewController(), nullptr) << "success closes the editor";
    // After a relaunch, phototime must still hold the value from the successful upload, so it was
    // written to storage and not only kept in memory.
    relaunch();
    EXPECT_EQ(UserManager::currentUser()->phototime(), std::to_string(SocialGraphService::kFirstPhotoTime))
        << "photo_time is saved";
}

TEST_F(ProfilePhotoTest, AFailedUploadKeepsThePhotoMarkedNewAndTheNextCommitSendsItAgain) {
    writePicture(pictures / "face.png", 120, 120, 0x00aa00ff);
    struct Case {
        const char* name;
        std::function<void(standin::StandinServer&)> breakIt;
    };
    // Three ways an icon upload can fail: the server answers with a refusal, returns a server
    // error, or drops the connection.
    const Case cases[] = {
        {"refused", [](standin::StandinServer& s) { s.setAnswer(SocialGraphService::kUpdateIconPath, standin::Answer::refusal("busy")); }},
        {"server error", [](standin::StandinServer& s) { s.fail(SocialGraphService::kUpdateIconPath, standin::Failure::ServerError); }},
        {"dropped", [](standin::StandinServer& s) { s.fail(SocialGraphService::kUpdateIconPath, standin::Failure::Drop); }},
    };
    pick("face.png");
    editor->nicknameField()->setText("Neo");
    std::size_t requests = 0;
    // The same picked photo goes through every case. Each commit must fail in its own way and
    // leave the photo marked new.
    for (const auto& c : cases) {
        c.breakIt(server);
        commit();
        // Each commit sends one more icon request, and the count is cumulative, so the cases wait
        // for 1, 2 and then 3.
        waitForIconRequest(++requests);
        // The wait is bounded in real time because a dropped connection may end only when the
        // client gives up.
        pumpUntil([&] { return showsMessage(text("label_update_failed")); }, testsupport::realTimeBound(5));
        EXPECT_TRUE(showsMessage(text("label_update_failed"))) << c.name;
        EXPECT_TRUE(editor->hasNewPhoto()) << c.name;
        EXPECT_EQ(UserManager::currentUser()->userName(), "Neo") << c.name << ": the profile fields stay stored";
        // phototime keeps the signed-in user's earlier value while no upload has succeeded.
        EXPECT_EQ(UserManager::currentUser()->phototime(), "1400000000") << c.name;
        EXPECT_EQ(nav->presentedViewController(), holder) << c.name << ": the editor stays open";
        // Both the answer and the failure are cleared, so the next case sets only its own
        // breakage, and the final commit meets a working server.
        server.clearAnswer(SocialGraphService::kUpdateIconPath);
        server.clearFailure(SocialGraphService::kUpdateIconPath);
        settle(2);
    }
    commit();
    // The fourth icon request is the first that can succeed.
    waitForIconRequest(requests + 1);
    EXPECT_TRUE(server.social().icon("100")) << "the next commit uploads the photo again";
    EXPECT_FALSE(editor->hasNewPhoto());
}

TEST_F(ProfilePhotoTest, OnlyTheLatestPickChangesThePhotoWhicheverDecodeEndsLast) {
    writePicture(pictures / "slow.png", 2000, 2000, 0xff0000ff);
    writePicture(pictures / "quick.png", 2, 2, 0x0000ffff);
    ASSERT_NO_FATAL_FAILURE(openThePicker());
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    // Calling the delegate twice directly puts both decodes in flight at once. The 2000 × 2000
    // decode would normally end after the 2 × 2 one.
    editor->imagePickerDidPick(*picker, pictures / "slow.png");
    editor->imagePickerDidPick(*picker, pictures / "quick.png");
    waitForPhoto();
    // Waits a full second so the slow decode can finish too, and its late result would show if it
    // replaced the later pick.
    pumpUntil([] { return false; }, 1);  // time for the slow decode to end too
    settle();
    auto shown = decodePng(editor->photo()->image()->encoded());
    ASSERT_TRUE(shown);
    // Red 0 and blue 0xff are the colours of quick.png, the later pick, not slow.png.
    EXPECT_EQ(shown->red, 0u);
    EXPECT_EQ(shown->blue, 0xffu) << "the later pick is shown";
}

TEST_F(ProfilePhotoTest, TheCameraSaysThereIsNoneAndOpensNothing) {
    ASSERT_TRUE(driver->tap(editor->photo()));
    settle(0.5);
    ASSERT_TRUE(driver->tap(editor->cameraButton()));
    EXPECT_TRUE(showsMessage(text("label_no_camera")));
    // A text equal to its own key is taken to mean no translation was found.
    EXPECT_NE(text("label_no_camera"), "label_no_camera") << "the text is localised";
    EXPECT_TRUE(reported("photo_camera"));
    settle();
    EXPECT_EQ(holder->presentedViewController(), nullptr);
    EXPECT_FALSE(editor->hasNewPhoto());
}

TEST_F(ProfilePhotoTest, AFileThatIsNoPictureSaysSoAndNothingIsUploaded) {
    std::ofstream(pictures / "broken.jpg") << "these bytes are text, not a picture";
    pick("broken.jpg");
    EXPECT_TRUE(showsMessage(text("label_photo_not_a_format_read")));
    EXPECT_FALSE(editor->hasNewPhoto());
    // After the refusal, commit() still waits for the profile update, but no icon request may
    // follow.
    settle(2);
    commit();
    settle(2);
    EXPECT_TRUE(server.requestsTo(SocialGraphService::kUpdateIconPath).empty());
}

// What was wrong with a picture tells the user what to pick instead.
TEST_F(ProfilePhotoTest, APictureThatCannotBeUsedSaysWhichLimitItPassed) {
    std::ofstream(pictures / "notes.jpg") << "these bytes are text, not a picture";
    const std::string whole = testsupport::pngOf(300, 200, 0x3366ccff);
    // Cutting a valid PNG in half keeps its header and loses its data, so the file is recognised
    // as a PNG but fails to decode.
    ASSERT_TRUE(platform::writeFileAtomically(pictures / "cut.png", whole.substr(0, whole.size() / 2)));
    writePicture(pictures / "huge.png", 4, 4, 0xffffffff);
    // resize_file pads with zeros up to one byte past the file-size limit, so the size check must
    // refuse the file before decoding it.
    std::filesystem::resize_file(pictures / "huge.png", platform::kMaxPictureFileBytes + 1);  // sparse
    // 60 000 × 60 000 is 3.6 billion pixels, far above the PNG limit of 16 million.
    writePictureClaiming(pictures / "vast.png", 60000, 60000);
    // A PNG (or GIF) is decoded whole and kept to the services' budget; a
    // camera's JPEG is decoded smaller and may be larger: the refusal names
    // the limit of the picture's own format, which it did not meet.
    writePictureClaiming(pictures / "twenty.png", 5000, 4000);
    // 5 000 × 4 000 (PNG) is 20 million, above the 16 million limit. 8 000 × 7 000 (JPEG) is 56
    // million, above the JPEG limit of 50 million.
    ASSERT_TRUE(platform::writeFileAtomically(pictures / "camera.jpg", testsupport::jpegClaimingSize(8000, 7000)));
    // A GIF's screen of 2 x 3 says nothing of its frame, which is judged by
    // its own size before any of its pixels exist.
    ASSERT_TRUE(platform::writeFileAtomically(pictures / "frame.gif",
                                              standin::hostilepictures::gifFrameLargerThanScreen(20000, 20000)));
    const struct {
        const char* file;
        const char* key;
        // Zero means the case shows its key's plain text, not a count.
        long long millions;  // the pixel limit the text names, for a refused size
    } cases[] = {
        {"notes.jpg", "label_photo_not_a_format_read", 0},
        {"cut.png", "label_photo_unreadable", 0},
        {"huge.png", "label_photo_too_large", 0},
        {"vast.png", "label_photo_too_many_pixels", 16},
        {"twenty.png", "label_photo_too_many_pixels", 16},
        {"camera.jpg", "label_photo_too_many_pixels", 50},
        {"frame.gif", "label_photo_too_many_pixels", 16},
    };
    std::set<std::string> shownTexts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        pick(c.file);
        // For vast.png, millions is 16, so the expected text is the count-formatted message, not
        // text(key).
        const std::string expected = c.millions ? tooManyPixels(c.millions) : text(c.key);
        EXPECT_TRUE(showsMessage(expected)) << expected;
        EXPECT_FALSE(editor->hasNewPhoto());
        EXPECT_NE(text(c.key), c.key) << "the text is localised";
        shownTexts.insert(expected);
        settle(2);
    }
    // Five distinct texts: not a format read, unreadable, too large, and the 16 and 50 million
    // limits. vast, twenty and frame all share the 16 million text.
    EXPECT_EQ(shownTexts.size(), 5u) << "each reason, and each limit, has its own text";
    auto& texts = platform::Localization::shared();
    const std::string shown = texts.language();
    // Every key must have a non-empty string in both languages, not only in the one the test runs
    // in.
    for (const char* language : {"en", "zh-Hans"}) {
        texts.setLanguage(language);
        for (const auto& c : cases) EXPECT_FALSE(texts.string(c.key).empty()) << language << " " << c.key;
    }
    // Restores the language that was active before, so later tests see it unchanged.
    texts.setLanguage(shown);
}

// Photos as cameras, exports and encoders write them become the photo when
// picked: a 24 M pixel photo saved progressive (its coefficients, 72 MB,
// are what its decode holds, not its pixels) and a PNG whose zlib header
// names a smaller window than its data uses.
TEST_F(ProfilePhotoTest, PhotosAsEncodersWriteThemBecomeThePhoto) {
    ASSERT_TRUE(platform::writeFileAtomically(pictures / "export.jpg",
                                              standin::hostilepictures::progressivePhoto(6000, 4000)));
    ASSERT_TRUE(platform::writeFileAtomically(
        pictures / "window.png",
        testsupport::namingASmallerWindow(
            testsupport::pngOfKind(120, 90, PNG_COLOR_TYPE_RGB, 8, testsupport::repeatingRows))));
    for (const char* file : {"export.jpg", "window.png"}) {
        SCOPED_TRACE(file);
        const auto before = editor->photo()->image();
        ASSERT_NO_FATAL_FAILURE(openThePicker());
        ASSERT_TRUE(driver->tapText(file));
        // Success is seen as a change of image object, because hasNewPhoto may already be true
        // from the first file. The longer real-time bound allows for the large progressive decode.
        ASSERT_TRUE(pumpUntil(
            [&] {
                return editor->photo()->image() != before || showsMessage(text("label_photo_unreadable")) ||
                       showsMessage(tooManyPixels(16));
            },
            testsupport::realTimeBound(testsupport::kLargeWorkWaitSeconds)));
        settle(0.5);
        const auto shown = editor->photo()->image();
        ASSERT_TRUE(shown);
        // Pointers are compared: the same object means the pick did not replace the photo.
        ASSERT_NE(shown, before) << "the photo did not change";
        EXPECT_TRUE(editor->hasNewPhoto());
        EXPECT_EQ(shown->size().width, 100);
        // The 6 000 × 4 000 photo is cropped to its middle 4 000 × 4 000 square and scaled to 100.
        // x = 25 samples the left half and x = 75 the right. The tolerance of 12 absorbs JPEG
        // loss.
        if (std::string(file) == "export.jpg") {
            // The middle square of 4 000: its left half from the warm half.
            for (auto [x, red] : {std::pair{25, 220}, std::pair{75, 30}}) {
                const auto pixels = decodePng(shown->encoded(), x, 50);
                ASSERT_TRUE(pixels);
                EXPECT_NEAR(int(pixels->red), red, 12) << x;
            }
        }
        settle(2);
    }
}

// Only PNG, JPEG and GIF are decoded, known by their bytes, whatever the
// file is called: an icon file holding a PNG of 30 000 x 30 000 or an SVG
// drawing, each named .png, would go to whichever loader claims it, none
// of which says the size before making the pixels. They are refused with
// the formats that can be used, and the photo already chosen stays.
TEST_F(ProfilePhotoTest, OnlyPngJpegAndGifAreDecodedWhateverTheFileIsNamed) {
    writePicture(pictures / "first.png", 30, 30, 0xaa0000ff);
    // Writes v as four bytes, most significant first, as the icon container's length fields need.
    const auto bigEndian = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    const std::string inner = testsupport::pngClaimingSize(30000, 30000);
    // The container is built with an "icns" header whose length covers both 8-byte headers and the
    // PNG (16 + size). Its "ic10" entry has a length of 8 + size and wraps a PNG that claims 30
    // 000 × 30 000.
    const std::string icon = "icns" + bigEndian(std::uint32_t(16 + inner.size())) + "ic10" +
                             bigEndian(std::uint32_t(8 + inner.size())) + inner;
    ASSERT_TRUE(platform::writeFileAtomically(pictures / "icon.png", icon));
    ASSERT_TRUE(platform::writeFileAtomically(
        pictures / "drawing.png",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\"><filter id=\"b\">"
        "<feGaussianBlur stdDeviation=\"8\"/></filter><rect width=\"64\" height=\"64\" fill=\"#00f\" "
        "filter=\"url(#b)\"/></svg>"));
    // Bitmap bytes under a .png name: the format is judged by the bytes, so it must be refused.
    ASSERT_TRUE(platform::writeFileAtomically(pictures / "paint.png", testsupport::pictureOf("bmp", 8, 8, 0x00ff00ff, false)));
    // Named .bmp to check that the album does not list the names of formats it cannot read.
    ASSERT_TRUE(platform::writeFileAtomically(pictures / "old.bmp", testsupport::pictureOf("bmp", 8, 8, 0x00ff00ff, false)));
    pick("first.png");
    ASSERT_TRUE(editor->hasNewPhoto());
    const auto chosen = editor->photo()->image();
    ASSERT_TRUE(chosen);
    // Each refused file must close the picker and leave the photo chosen from first.png unchanged.
    for (const char* file : {"icon.png", "drawing.png", "paint.png"}) {
        SCOPED_TRACE(file);
        ASSERT_NO_FATAL_FAILURE(openThePicker());
        ASSERT_TRUE(driver->tapText(file));
        // The photo is already new: wait for the word on this file.
        EXPECT_TRUE(pumpUntil([&] { return showsMessage(text("label_photo_not_a_format_read")); }));
        settle(0.5);
        EXPECT_EQ(holder->presentedViewController(), nullptr) << "the picker closes";
        // Checks pointer identity: the same image object, not just an equal one.
        EXPECT_EQ(editor->photo()->image(), chosen) << "the photo already chosen stays";
        EXPECT_TRUE(editor->hasNewPhoto());
        settle(2);
    }
    ASSERT_NO_FATAL_FAILURE(openThePicker());
    EXPECT_FALSE(driver->findByText("old.bmp")) << "only the names of the formats read are listed";
    // The picker says which kinds it lists, so a user whose photos are of
    // another kind knows why they are missing.
    const auto kinds = driver->findByText(text("label_photo_library_kinds"));
    ASSERT_TRUE(kinds) << "the picker names the kinds it lists";
    EXPECT_TRUE(driver->isVisible(*kinds));
    EXPECT_NE(text("label_photo_not_a_format_read"), "label_photo_not_a_format_read") << "the text is localised";
    EXPECT_NE(text("label_photo_library_kinds"), "label_photo_library_kinds") << "the text is localised";
}

// A photo picked while the previous one was on its way is still the user's
// newest choice: the earlier upload's success neither marks it sent nor
// closes the editor over it, and the next commit sends it.
TEST_F(ProfilePhotoTest, APhotoPickedWhileAnUploadIsOnItsWayStaysNewAndTheEditorOpen) {
    writePicture(pictures / "first.png", 30, 30, 0xaa0000ff);
    writePicture(pictures / "second.png", 30, 30, 0x0000aaff);
    pick("first.png");
    // Holding the path keeps the first upload in flight while the second pick is made.
    server.hold(SocialGraphService::kUpdateIconPath);
    commit();
    ASSERT_TRUE(server.waitUntilHeld(SocialGraphService::kUpdateIconPath));
    // A picker that is created but never shown is enough to call the delegate with.
    auto picker = platform::ImagePickerController::create(platform::ImagePickerSource::PhotoLibrary);
    editor->imagePickerDidPick(*picker, pictures / "second.png");
    const auto firstShown = editor->photo()->image();
    ASSERT_TRUE(pumpUntil([&] { return editor->photo()->image() != firstShown; }));
    const std::string second = editor->photo()->image()->encoded();
    server.release(SocialGraphService::kUpdateIconPath);
    pumpUntil([&] { return showsMessage(text("label_update_success")); }, testsupport::realTimeBound(5));
    settle(2);
    ASSERT_TRUE(server.social().icon("100"));
    // The stored icon is not the second photo, so the held upload carried the first.
    EXPECT_NE(*server.social().icon("100"), second) << "the first photo was the one sent";
    EXPECT_TRUE(editor->hasNewPhoto()) << "the second is still new";
    EXPECT_EQ(nav->presentedViewController(), holder) << "the editor stays open with it";

    commit();
    waitForIconRequest(2);
    settle(2);
    // Once the second commit is answered, the stored icon is the second photo's encoded bytes.
    EXPECT_EQ(server.social().icon("100"), second) << "the next commit sends it";
    EXPECT_FALSE(editor->hasNewPhoto());
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(ProfilePhotoTest, ATapOnTheCoverClosesThePhotoPanelAndCancelChangesNothing) {
    ASSERT_TRUE(driver->tap(editor->photo()));
    settle(0.5);
    ASSERT_TRUE(driver->isVisible(*editor->photoPickerView()));
    // The point (10, 10) lies on the cover outside the panel. The tap must remove both the panel
    // and the cover.
    ASSERT_TRUE(driver->tapAt({10, 10}));
    settle(0.5);
    EXPECT_EQ(editor->photoPickerView()->superview(), nullptr);
    EXPECT_EQ(editor->coverView()->superview(), nullptr);
    ASSERT_NO_FATAL_FAILURE(openThePicker());
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(driver->tap(picker->cancelButton()));
    settle();
    EXPECT_EQ(holder->presentedViewController(), nullptr);
    EXPECT_FALSE(editor->hasNewPhoto());
}

}  // namespace
