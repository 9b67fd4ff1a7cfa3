// What one hostile item costs in memory: the rise of peak resident memory
// (counter peak_growth_mb) of a child process that takes in a single item,
// at or just past its limit, the way the program does. Target: under
// 100 MB each.
//
// BM_PageMemory/N: a page shown by a web view (loadHTMLString, the layout
// thread, the first frame drawn at the screen's scale): 0 a wide table near
// the size limit, 1 one long table row, 2 nested divisions, 3 blocks of
// nested divisions, 4 a page of many distinct font sizes, 5 many images,
// each a picture of 4,000 x 4,000 pixels (within the budget), 6 many
// images, each a picture of 2 MB (the most a page's picture may be); the
// pictures are fetched from the stand-in and drawn in a second frame.
//
// BM_PictureMemory/N: a picture shown by an image view (read, decoded and
// drawn at 320 x 320 points): 0 a 4,000 x 4,000 PNG with alpha, 1 the same
// without alpha, 2 a 4,000 x 4,000 JPEG, 3 a PNG one row past the budget
// (refused: stays small); a picture the user picks, redrawn as the square
// photo of a letter (100 x 100): 4 a camera's JPEG of 8,000 x 6,000 pixels
// (48 of the 50 megapixels such pictures may have), 5 a PNG of that size
// (refused), 6 a PNG of 4,000 x 4,000 with alpha; 7 an interlaced PNG of
// 4,000 x 4,000 with alpha in an image view (read whole, not row by row).
//
// BM_BodyMemory/N: a body at its transfer's size limit, from the stand-in
// to the code that takes it: 0 the web-API gateway (8 MB, read as JSON),
// 1 the recognition transport (1 MB, read as JSON), 2 the image loader
// (4 MB of picture, decoded as it arrives), 3 a page's pictures (2 MB),
// 4 the web-API gateway's body alone (8 MB, handed over and not read).
//
// BM_JsonMemory/N/W: an answer read as every answer is (parseUntrustedJson),
// at the 8 MB bound (W = 0) or just within the bound on its values (W = 1):
// 0 "[[],[],...]", 1 "[{},{},...]", 2 "[0,0,...]", 3 "[\"\",\"\",...]",
// 4 an object of many short keys, 5 a comment list turned into records as the
// comment screens read it (past the value bound its first records are kept),
// 6 a followers list of the smallest records a row is made of, read as the
// follow lists read it, 7 "[0, /*\"*/ 0,0,... /*\"*/ ]", whose comments would
// hide the values from a count that follows strings only.

#include <benchmark/benchmark.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <png.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ChildPeak.h"
#include "account/FollowListAnswer.h"
#include "common/HttpUtils.h"
#include "common/NullReplacement.h"
#include "hall/CommentRequests.h"
#include "common/PixwellDownloader.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/JsonLimits.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageRedraw.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PictureHeader.h"
#include "platform/ui/WebView.h"
#include "records/JsonUtils.h"
#include "recognition/HttpWrapper.h"
#include "standin/HostilePictures.h"
#include "standin/StandinServer.h"
#include "support/OneColourPictures.h"

namespace {

// Runs work (which returns a note for the counters, negative when it could
// not do its item) in a child and reports the child's peak growth.
long report(benchmark::State& state, const std::function<long()>& work) {
    long note = 0;
    for (auto _ : state) {
        auto peak = benchsupport::peakGrowth(work);
        if (!peak) {
            state.SkipWithError("the child did not finish its item");
            return -1;
        }
        state.counters["peak_growth_mb"] = peak->megabytes;
        note = peak->note;
    }
    return note;
}

std::string repeated(const std::string& piece, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + piece.size());
    while (out.size() + piece.size() <= bytes) out += piece;
    return out;
}

std::filesystem::path freshRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorvek-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

// A picture of random pixels: it compresses hardly at all, so its bytes
// are as many as its pixels allow.
std::string noisePicture(int width, int height, bool alpha, const char* type) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
    std::mt19937 random(7);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * channels; ++x) pixels[y * rowstride + x] = guchar(random());
    std::string bytes = testsupport::savedPicture(pixbuf, type);
    return bytes;
}

// A picture of width x height pixels in a gentle gradient (compresses well,
// decodes to every pixel).
std::string gradientPicture(int width, int height, bool alpha, const char* type) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                pixels[std::size_t(y) * rowstride + std::size_t(x) * channels + c] =
                    guchar(c == 3 ? 200 : (x + y * c) & 0xff);
    gchar* buffer = nullptr;
    gsize size = 0;
    if (std::string(type) == "jpeg")
        gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, "quality", "90", nullptr);
    else
        gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr);
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

// An interlaced PNG of width x height pixels with alpha, in the gradient
// above: its rows come in seven passes, so it is decoded whole.
std::string interlacedPng(int width, int height) {
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), length);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> pixels(std::size_t(width) * height * 4);
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        rows[std::size_t(y)] = &pixels[std::size_t(y) * width * 4];
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) rows[std::size_t(y)][x * 4 + c] = png_byte(c == 3 ? 200 : (x + y * c) & 0xff);
    }
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// The stand-in in a process of its own, so a measured child shares none of
// its threads or memory. Paths: /json (8 MB answer), /recognition (1 MB),
// /picture (4 MB picture), /page-picture (2 MB picture), /big/<n> (a
// 4,000 x 4,000 picture for every n).
class ServerProcess {
public:
    ServerProcess() {
        int fds[2];
        if (::pipe(fds) != 0) std::abort();
        const std::string json = "{\"status\":1,\"data\":\"" +
                                 std::string(platform::kMaxWebApiAnswerBytes - 64, 'a') + "\"}";
        const std::string recognition =
            "{\"status\":1,\"data\":\"" + std::string(HttpWrapper::kMaxRecognitionAnswerBytes - 64, 'a') + "\"}";
        const std::string picture = noisePicture(1150, 1150, false, "png");
        const std::string pagePicture = noisePicture(800, 800, false, "png");
        const std::string big = gradientPicture(4000, 4000, true, "png");
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            standin::StandinServer server;
            auto serve = [&server](const std::string& path, std::string body, std::string type) {
                server.route("GET", path, [body = std::move(body), type = std::move(type)](const auto&) {
                    return standin::Answer::text(body, type);
                });
            };
            serve("/json", json, "application/json; charset=utf-8");
            serve("/recognition", recognition, "application/json; charset=utf-8");
            serve("/picture", picture, "image/png");
            serve("/page-picture", pagePicture, "image/png");
            serve("/page-picture/*", pagePicture, "image/png");
            serve("/big/*", big, "image/png");
            const int port = server.port();
            (void)!::write(fds[1], &port, sizeof port);
            ::pause();
            ::_exit(0);
        }
        ::close(fds[1]);
        if (::read(fds[0], &port_, sizeof port_) != sizeof port_) std::abort();
        ::close(fds[0]);
        if (picture.size() > platform::kMaxPictureBytes || pagePicture.size() > 2 * 1024 * 1024) std::abort();
    }
    ~ServerProcess() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

ServerProcess& server() {
    static ServerProcess process;
    return process;
}

// --- pages -----------------------------------------------------------------

std::string page(int kind) {
    constexpr std::size_t kLimit = 4 * 1024 * 1024 - 64;
    switch (kind) {
        case 0: return "<table>" + repeated("<tr><td>cell</td><td>x</td></tr>", kLimit) + "</table>";
        case 1: return "<table><tr>" + repeated("<td>x</td>", 3 * 1024 * 1024) + "</tr></table>";
        case 2: return repeated("<div>", 100000 * 5);
        case 3: return repeated(repeated("<div>", 250 * 5) + "x" + repeated("</div>", 250 * 6), kLimit);
        case 4: {
            std::string html;
            for (int i = 0; html.size() < kLimit - 64; ++i)
                html += "<span style=\"font-size:" + std::to_string(4 + i % 4000 / 10.0) + "px\">x</span>";
            return html;
        }
        default: {
            // Distinct addresses, so each is fetched.
            const std::string path = kind == 5 ? "/big/" : "/page-picture/";
            std::string html;
            for (int i = 0; html.size() < kLimit - 200; ++i)
                html += "<img src=\"" + server().url(path + std::to_string(i)) + "\" width=\"20\" height=\"20\">";
            return html;
        }
    }
}

long showPage(const std::string& html, bool waitForPictures) {
    auto& loop = platform::RunLoop::main();
    loop.adoptCurrentThread();
    platform::Directories::standard().setRoot(freshRoot());
    const platform::Size size{320, 504};
    platform::ViewRenderer renderer(size, 2);
    auto web = std::make_shared<platform::WebView>(platform::Rect(0, 0, size.width, size.height));
    web->loadHTMLString(html);
    if (!loop.runUntil([&] { return !web->isLoading(); }, platform::seconds(60)) || !web->hasPage()) return -1;
    web->layoutIfNeeded();
    renderer.render(*web);
    if (waitForPictures) {
        // The pictures arrive after the first frame; then the page is laid
        // out again and drawn with them.
        loop.runUntil([] { return false; }, platform::seconds(5));
        web->layoutIfNeeded();
        renderer.render(*web);
    }
    return 0;
}

void BM_PageMemory(benchmark::State& state) {
    const int kind = int(state.range(0));
    const std::string html = page(kind);
    report(state, [&] { return showPage(html, kind >= 5); });
    state.counters["page_bytes"] = double(html.size());
}
BENCHMARK(BM_PageMemory)->DenseRange(0, 6)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- pictures --------------------------------------------------------------

std::string picture(int kind) {
    switch (kind) {
        case 0: return gradientPicture(4000, 4000, true, "png");
        case 1: return gradientPicture(4000, 4000, false, "png");
        case 2: return gradientPicture(4000, 4000, false, "jpeg");
        case 4: return gradientPicture(8000, 6000, false, "jpeg");
        case 5: return gradientPicture(8000, 6000, true, "png");
        case 6: return gradientPicture(4000, 4000, true, "png");
        case 7: return interlacedPng(4000, 4000);
        default: return standin::hostilepictures::bomb(4000, 4001);
    }
}

void BM_PictureMemory(benchmark::State& state) {
    const int kind = int(state.range(0));
    const std::string bytes = picture(kind);
    const long shown = report(state, [&]() -> long {
        if (kind >= 4 && kind <= 6) return platform::redrawSquarePng(bytes, 100).png ? 1 : 0;
        platform::ViewRenderer renderer({320, 504}, 2);
        auto view = std::make_shared<platform::ImageView>(platform::Rect(0, 0, 320, 320));
        view->setContentMode(platform::ContentMode::AspectFit);
        view->setImage(platform::Image::fromData(bytes, 2));
        renderer.render(*view);
        return view->image() ? 1 : 0;
    });
    state.counters["picture_bytes"] = double(bytes.size());
    state.counters["refused"] = shown == 0;
}
BENCHMARK(BM_PictureMemory)->DenseRange(0, 7)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- bodies ----------------------------------------------------------------

long fetchBody(int kind) {
    auto& loop = platform::RunLoop::main();
    loop.adoptCurrentThread();
    platform::Directories::standard().setRoot(freshRoot());
    bool done = false, ok = false;
    switch (kind) {
        case 0:
        case 4:
            HttpUtils::doGet(
                server().url("/json"),
                [&, kind](std::string bytes) {
                    ok = kind == 4 ? bytes.size() > platform::kMaxWebApiAnswerBytes - 64
                                   : !platform::parseUntrustedJson(bytes).is_discarded();
                    done = true;
                },
                [&](const platform::Error&) { done = true; });
            break;
        case 1:
            platform::HttpClient::shared()->send(HttpWrapper::doGet(server().url("/recognition"), 30),
                                                 [&](platform::HttpResult result) {
                                                     ok = result.response && result.response->status == 200 &&
                                                          !platform::parseUntrustedJson(result.response->body)
                                                               .is_discarded();
                                                     done = true;
                                                 });
            break;
        case 2:
            PixwellDownloader::sharedDownloader().downloadImageWithURL(
                server().url("/picture"), 0, nullptr,
                [&](std::shared_ptr<platform::Image> image, const std::string&, std::optional<platform::Error>, bool) {
                    ok = image != nullptr;
                    done = true;
                });
            break;
        default: {
            platform::HttpRequestSpec spec;
            spec.url = server().url("/page-picture");
            spec.maxBodyBytes = 2 * 1024 * 1024;
            platform::HttpClient::shared()->send(std::move(spec), [&](platform::HttpResult result) {
                auto image = result.response ? platform::Image::fromData(result.response->body, 1) : nullptr;
                ok = image != nullptr;
                done = true;
            });
        }
    }
    return loop.runUntil([&] { return done; }, platform::seconds(60)) && ok ? 0 : -1;
}

void BM_BodyMemory(benchmark::State& state) {
    const int kind = int(state.range(0));
    server();
    report(state, [kind] { return fetchBody(kind); });
}
BENCHMARK(BM_BodyMemory)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- answers ---------------------------------------------------------------

// An answer of one shape, as long as the byte bound allows or (within)
// just within the value bound.
std::string answer(int kind, bool within) {
    const std::size_t bytes = platform::kMaxWebApiAnswerBytes - 64;
    // Values each piece counts for: a container and its comma, or a scalar's comma.
    const std::size_t perPiece = kind == 0 || kind == 1 || kind == 5 ? 2 : kind == 6 ? 3 : 1;
    const std::size_t pieces = within ? (platform::kMaxJsonValues - 8) / perPiece : bytes;
    std::string json;
    const char* piece = kind == 0 ? "[]," : kind == 1 ? "{}," : kind == 2 ? "0," : "\"\",";
    json = kind == 4 ? "{" : kind == 5 ? "{\"ordinary_area\":[" : kind == 7 ? "[0, /*\"*/ 0," : "[";
    for (std::size_t i = 1; i <= pieces && json.size() < bytes; ++i) {
        if (kind == 4)
            json += "\"" + std::to_string(i) + "\":0,";
        else if (kind == 5)
            json += "{\"cid\":" + std::to_string(i) + "},";
        else if (kind == 6)
            json += "{\"user_info\":{}},";
        else if (kind == 7)
            json += "0,";
        else
            json += piece;
    }
    if (kind == 7) json += "0 /*\"*/ ,";
    json.back() = kind == 4 ? '}' : ']';
    return kind == 5 ? json + "}" : json;
}

void BM_JsonMemory(benchmark::State& state) {
    const int kind = int(state.range(0));
    const std::string bytes = answer(kind, state.range(1) == 1);
    // Records made, or values in the tree: zero when the answer was refused.
    const long kept = report(state, [&]() -> long {
        if (kind == 5) return long(CommentRequests::readList(bytes).comments.size());
        if (kind == 6) return long(FollowListAnswer::read(bytes, &arrayByReplacingNullsWithBlanks).items.size());
        auto tree = platform::parseUntrustedJson(bytes);
        return tree.is_discarded() ? 0 : long(tree.size());
    });
    state.counters["answer_bytes"] = double(bytes.size());
    state.counters["kept"] = double(kept);
}
BENCHMARK(BM_JsonMemory)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
