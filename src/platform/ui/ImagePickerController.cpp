/*
 * Lists the picture files of one folder in a table and reports the user's choice or cancel to a
 * weakly held delegate. The folder comes from a setting, else GLib's pictures directory, else the
 * home folder's Pictures. viewWillAppear rescans it each time the screen shows and reloads the
 * table, whose data source and delegate are this controller. Rows map by index into files_, so
 * cellForRow and didSelectRow read whatever the last scan left there; the reload is skipped while
 * loadView has not yet made the table.
 */
#include "platform/ui/ImagePickerController.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/foundation/Localization.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace platform {

std::shared_ptr<ImagePickerController> ImagePickerController::create(ImagePickerSource source) {
    return std::make_shared<ImagePickerController>(source);
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSource source) {
    return source == ImagePickerSource::PhotoLibrary;
}

std::filesystem::path ImagePickerController::picturesFolder() {
    const std::string configured = Settings::shared().string(kFolderSetting);
    if (!configured.empty()) return configured;
    // When GLib knows no pictures directory it gives null, and the home folder's Pictures is used
    // instead.
    if (const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES)) return xdg;
    return std::filesystem::path(g_get_home_dir()) / "Pictures";
}

bool ImagePickerController::isPictureFile(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // Lowercased byte by byte through unsigned char, so "PHOTO.JPG" matches.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Only the names of the formats the program decodes; the bytes decide.
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif";
}

std::vector<std::filesystem::path> ImagePickerController::picturesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    // Scanning stops at four times kMaxListed matching entries or at the first error. The matches
    // found are then sorted and cut to kMaxListed, so in a larger folder the names kept are the
    // first by name among those read, not among the whole folder.
    for (; !ec && it != end && found.size() < kMaxListed * 4; it.increment(ec)) {
        std::error_code kind;
        // An entry whose type cannot be read counts as not a regular file.
        if (it->is_regular_file(kind) && isPictureFile(it->path())) found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    if (found.size() > kMaxListed) found.resize(kMaxListed);
    return found;
}

void ImagePickerController::loadView() {
    ViewController::loadView();
    const Rect bounds = view()->bounds();
    auto bar = std::make_shared<View>(Rect(0, 0, bounds.width(), kBarHeight));
    bar->setBackgroundColor(Color::gray(0.95));
    auto title = std::make_shared<Label>(Rect(70, 20, bounds.width() - 140, 44),
                                         Localization::shared().string("title_photo_library"));
    title->setFont(Font::boldSystem(17));
    title->setTextAlignment(TextAlignment::Center);
    bar->addSubview(title);
    cancel_ = std::make_shared<Button>(Rect(bounds.width() - 70, 20, 70, 44));
    cancel_->setTitle(Localization::shared().string("btn_cancel"));
    cancel_->setTitleColor(Color::black());
    // The action holds the picker weakly, so the button kept in cancel_ does not keep its own
    // controller alive; with no delegate the picker dismisses itself.
    std::weak_ptr<ImagePickerController> weak = std::static_pointer_cast<ImagePickerController>(shared_from_this());
    cancel_->addAction(ControlEvent::TouchUpInside, [weak](const std::shared_ptr<Control>&) {
        auto picker = weak.lock();
        if (!picker) return;
        if (auto delegate = picker->delegate_.lock())
            delegate->imagePickerDidCancel(*picker);
        else
            picker->dismissViewController(true);
    });
    bar->addSubview(cancel_);
    // Only the formats whose decoding is bounded are listed; a user whose
    // photos are of another kind is told why they are missing.
    auto kinds = std::make_shared<Label>(Rect(10, kBarHeight, bounds.width() - 20, kKindsHeight),
                                         Localization::shared().string("label_photo_library_kinds"));
    kinds->setFont(Font::system(13));
    kinds->setTextColor(Color::gray(0.4));
    kinds->setTextAlignment(TextAlignment::Center);
    view()->addSubview(kinds);
    const double listTop = kBarHeight + kKindsHeight;
    table_ = std::make_shared<TableView>(Rect(0, listTop, bounds.width(), bounds.height() - listTop));
    table_->setRowHeight(44);
    table_->setDataSource(std::weak_ptr<TableViewDataSource>(std::static_pointer_cast<ImagePickerController>(shared_from_this())));
    table_->setDelegate(std::weak_ptr<TableViewDelegate>(std::static_pointer_cast<ImagePickerController>(shared_from_this())));
    view()->addSubview(table_);
    // Added last so the bar is drawn above the table and the kinds line.
    view()->addSubview(bar);
}

void ImagePickerController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // The camera source gets an empty list, so the table shows no rows.
    files_ = source_ == ImagePickerSource::PhotoLibrary ? picturesIn(picturesFolder()) : std::vector<std::filesystem::path>{};
    if (table_) table_->reloadData();
}

std::shared_ptr<TableViewCell> ImagePickerController::cellForRow(TableView& table, IndexPath path) {
    static const char* kIdentifier = "picture";
    auto cell = table.dequeueReusableCell(kIdentifier);
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, kIdentifier);
    // at() throws when the row lies outside files_.
    cell->textLabel()->setText(files_.at(std::size_t(path.row)).filename().string());
    return cell;
}

void ImagePickerController::didSelectRow(TableView& table, IndexPath path) {
    table.deselectRow(path, false);
    // Negative or out-of-range rows are ignored; without a live delegate a pick does nothing.
    if (path.row < 0 || std::size_t(path.row) >= files_.size()) return;
    // Copied, so the path handed to the delegate does not refer into files_, which a rescan
    // replaces.
    const auto file = files_[std::size_t(path.row)];
    if (auto delegate = delegate_.lock()) delegate->imagePickerDidPick(*this, file);
}

}  // namespace platform
