#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform {

class ImagePickerController;

enum class ImagePickerSource { Camera, PhotoLibrary };

// Told what the user did in the picker; the delegate dismisses it.
class ImagePickerDelegate {
public:
    virtual ~ImagePickerDelegate() = default;
    // The picture file the user chose (not yet read: it is outside input).
    virtual void imagePickerDidPick(ImagePickerController& picker, const std::filesystem::path& file) = 0;
    virtual void imagePickerDidCancel(ImagePickerController& picker) = 0;
};

// The photo library of this desktop: a screen listing the picture files of
// the user's pictures folder (setting "photo_library.folder", else the XDG
// pictures folder), one row per file in name order. This platform has no camera capture, so the camera source is
// never available.
class ImagePickerController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    static constexpr const char* kFolderSetting = "photo_library.folder";
    // More files than this are not listed (a huge folder must not stall the screen).
    static constexpr std::size_t kMaxListed = 500;
    static constexpr double kBarHeight = 64;
    // The line under the bar saying which kinds of picture are listed.
    static constexpr double kKindsHeight = 24;

    static std::shared_ptr<ImagePickerController> create(ImagePickerSource source);
    static bool isSourceTypeAvailable(ImagePickerSource source);
    static std::filesystem::path picturesFolder();
    // The picture files directly in folder, sorted by name; at most kMaxListed.
    static std::vector<std::filesystem::path> picturesIn(const std::filesystem::path& folder);
    static bool isPictureFile(const std::filesystem::path& path);

    ImagePickerSource sourceType() const { return source_; }
    void setDelegate(std::weak_ptr<ImagePickerDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::vector<std::filesystem::path>& files() const { return files_; }
    const std::shared_ptr<TableView>& table() const { return table_; }
    const std::shared_ptr<Button>& cancelButton() const { return cancel_; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

    int numberOfRows(TableView&, int) override { return static_cast<int>(files_.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath path) override;
    void didSelectRow(TableView& table, IndexPath path) override;

    explicit ImagePickerController(ImagePickerSource source) : source_(source) {}

private:
    ImagePickerSource source_;
    std::weak_ptr<ImagePickerDelegate> delegate_;
    std::vector<std::filesystem::path> files_;
    std::shared_ptr<TableView> table_;
    std::shared_ptr<Button> cancel_;
};

}  // namespace platform
