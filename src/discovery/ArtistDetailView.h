#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/HttpUtils.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

// A full-screen overlay with an artist's photo, name and biography, which it
// fetches itself (spinner meanwhile, a fixed text when the fetch fails). The
// owner places it, fades it in and out and wires the close button; the
// overlay keeps its text, so showing it again needs no new request.
class ArtistDetailView : public platform::View {
public:
    static constexpr const char* kBiographyPath = "apptest/v1.php/music/artist";
    static constexpr const char* kPhotoPath = "apptest/v1.php/image/artist";
    static constexpr const char* kFailedText = "No such aritist's infomation";
    static constexpr const char* kPlaceholderPhoto = "common_photo@2x.jpg";

    ArtistDetailView(platform::ConstructionKey, platform::Rect frame) : View(frame) {}
    ~ArtistDetailView() override { cleanUp(); }

    // Shows the artist and starts the biography request (replacing a running one).
    void setMd5Sum(const std::optional<std::string>& md5sum, const std::string& artist);
    // Cancels a running biography request.
    void cleanUp();

    // The artist photo's address on the web API.
    static std::string photoURL(const std::string& artist);

    const std::shared_ptr<platform::Button>& cancel() const { return cancel_; }
    const std::shared_ptr<platform::Label>& detail() const { return detail_; }
    const std::shared_ptr<platform::Label>& name() const { return name_; }
    const std::shared_ptr<platform::ImageView>& photo() const { return photo_; }
    const std::shared_ptr<platform::ScrollView>& detailScrollView() const { return detailSv_; }
    const std::shared_ptr<platform::ActivityIndicator>& loading() const { return loading_; }
    bool isLoading() const { return infoOperation_ != nullptr; }

    void loadInfoStart();
    void loadInfoEnd(const std::string& text);
    void loadInfoFailed();

private:
    void didConstruct() override;

    std::shared_ptr<platform::Button> cancel_;
    std::shared_ptr<platform::Label> detail_;
    std::shared_ptr<platform::Label> name_;
    std::shared_ptr<platform::ImageView> photo_;
    std::shared_ptr<platform::ScrollView> detailSv_;
    std::shared_ptr<platform::ActivityIndicator> loading_;
    HttpUtils::Handle infoOperation_;
    std::string singerName_;
};
