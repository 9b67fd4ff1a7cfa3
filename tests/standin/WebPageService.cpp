#include "standin/WebPageService.h"

#include <cstdlib>

#include "standin/HostilePages.h"
#include "standin/StandinServer.h"

namespace standin {

namespace {

// Every page answer goes out with the UTF-8 HTML type, so the Chinese text in the pages is read as
// UTF-8.
Answer html(std::string body) { return Answer::text(std::move(body), "text/html; charset=utf-8"); }

// Its cover.png and more.html links are relative, so they resolve under /pages/ and are answered
// by page() below.
constexpr const char* kDemoPage = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>This week in Zorvek</title>
<style>
body { font-family: sans-serif; margin: 0; color: #222; }
.banner { background-color: #e8452c; color: white; padding: 12px 16px; }
.banner h1 { font-size: 22px; margin: 0; }
.card { margin: 12px 16px; padding: 8px; border: 1px solid #ccc; background-color: #fafafa; }
img.cover { width: 80px; height: 80px; float: left; margin-right: 8px; }
</style></head>
<body>
<div class="banner"><h1>This week in Zorvek</h1></div>
<div class="card"><img class="cover" src="cover.png">
<p><b>New songs</b> from the demo catalogue, picked for you.</p>
<p>本周新歌推荐</p></div>
<p style="margin: 12px 16px">Read <a href="more.html">more songs</a> or go back with the arrow.</p>
</body></html>
)html";

constexpr const char* kMorePage = R"html(<!DOCTYPE html>
<html><head><title>More songs</title></head>
<body><h2>More songs</h2><ul><li>Demo song one</li><li>Demo song two</li></ul></body></html>
)html";

constexpr const char* kNewsPage = R"html(<!DOCTYPE html>
<html><head><title>Service message</title></head>
<body><h2>Welcome to Zorvek</h2><p>Listen to any song and Zorvek names it. This message came from the service.</p>
</body></html>
)html";

constexpr const char* kVideoPage = R"html(<!DOCTYPE html>
<html><head><title>Music video</title></head>
<body><h2>Music video</h2><p>The video plays on the video site; the app shows its page only.</p>
<video src="clip.mp4"></video></body></html>
)html";

// Each link is its own 40-pixel block; the second runs script and the third points at a file:
// address.
constexpr const char* kLinksPage = R"html(<!DOCTYPE html>
<html><head><title>Links</title><style>a { display: block; height: 40px; font-size: 20px; }</style></head>
<body><a id="web" href="more.html">Web link</a><a id="script" href="javascript:location='more.html'">Script link</a>
<a id="file" href="file:///etc/passwd">File link</a></body></html>
)html";

// Neither script.js nor late.js has a branch in page(), so both fetches get the 404 page.
constexpr const char* kScriptPage = R"html(<!DOCTYPE html>
<html><head><title>Scripted</title><script src="script.js"></script></head>
<body><p>Scripts stay asleep.</p><script>document.write('<img src="written.png">');</script>
<script src="/pages/late.js"></script></body></html>
)html";

}  // namespace

WebPageService::WebPageService(StandinServer& server) : server_(server) {
    // One wildcard route carries every page; the lambda captures this.
    server_.route("GET", std::string(kPrefix) + "*", [this](const LoggedRequest& r) { return page(r); });
}

std::string WebPageService::pageUrl(const std::string& name) const { return server_.url(kPrefix + name); }

std::string WebPageService::exampleHtml(int number) {
    return "<html><body><p style=\"font-size:16px\">Example " + std::to_string(number) +
           ": I heard it in a cafe, a woman singing over a slow piano.</p><p>例子" + std::to_string(number) +
           "：咖啡馆里听到的一首歌。</p></body></html>";
}

std::string WebPageService::bigPage(std::size_t kilobytes) {
    std::string out = "<!DOCTYPE html><html><head><title>Long page</title></head><body><h1>Long page</h1>";
    // Whole copies of this paragraph are appended until the size reaches kilobytes*1024, so the
    // page ends a little over that size plus the closing tags; with 0 only the heading and the
    // closing tags remain.
    const std::string paragraph =
        "<p>A paragraph of the long page, with <b>bold</b> and <i>slanted</i> words, a "
        "<a href=\"more.html\">link</a> and plain text that wraps over several lines of the screen.</p>\n";
    while (out.size() < kilobytes * 1024) out += paragraph;
    out += "</body></html>";
    return out;
}

std::string WebPageService::deepPage(std::size_t levels) {
    std::string out = "<html><head><title>Deep page</title></head><body><p>Above the nesting</p>";
    out.reserve(out.size() + levels * 16);
    // No closing tags follow, so the divs, body and html stay open at the end of the string.
    for (std::size_t i = 0; i < levels; ++i) out += "<div>";
    out += "Deep inside";
    return out;
}

Answer WebPageService::page(const LoggedRequest& request) const {
    // For /pages/hop/3 the name is "hop/3".
    const std::string name = request.path.substr(std::string(kPrefix).size());
    if (name == "demo.html") return html(kDemoPage);
    if (name == "more.html") return html(kMorePage);
    if (name == "news.html") return html(kNewsPage);
    if (name == "video.html") return html(kVideoPage);
    if (name == "links.html") return html(kLinksPage);
    if (name == "script.html") return html(kScriptPage);
    if (name == "big.html") {
        // strtol gives 0 when there is no number, so ?kb=abc falls back to 200, as does any value
        // outside 1..99999; ?kb=500 gives about 500 KB.
        long kb = std::strtol(request.queryValue("kb").value_or("200").c_str(), nullptr, 10);
        return html(bigPage(kb > 0 && kb < 100000 ? std::size_t(kb) : 200));
    }
    if (name == "plain.txt") return Answer::text("Just text, not a page.");
    if (name.rfind("hop/", 0) == 0) {
        // hop/N redirects to hop/N-1; hop/0 is a page.
        long left = std::strtol(name.c_str() + 4, nullptr, 10);
        // A non-number after hop/ reads as 0 and ends the chain here.
        if (left <= 0) return html(kMorePage);
        Answer answer = Answer::text("", "text/html", 302);
        // The Location is relative: from /pages/hop/3 it names "2", which resolves to
        // /pages/hop/2, so hop/3 takes three redirects before more.html's page.
        answer.headers.push_back({"Location", std::to_string(left - 1)});
        return answer;
    }
    if (name == "deep.html") {
        long levels = std::strtol(request.queryValue("levels").value_or("1000").c_str(), nullptr, 10);
        // Levels outside 1..9999999, or no number, fall back to 1000.
        return html(deepPage(levels > 0 && levels < 10000000 ? std::size_t(levels) : 1000));
    }
    if (name == "selectors.html") return html(hostilepages::backtrackingSelectors(request.queryValue("shape").value_or("")));
    if (name == "numbered.html") {
        // start is not range-checked; items outside 1..99999 becomes 10; style defaults to
        // decimal.
        const long long start = std::strtoll(request.queryValue("start").value_or("1").c_str(), nullptr, 10);
        const long items = std::strtol(request.queryValue("items").value_or("10").c_str(), nullptr, 10);
        return html(hostilepages::numberedList(start, items > 0 && items < 100000 ? std::size_t(items) : 10,
                                               request.queryValue("style").value_or("decimal")));
    }
    if (name == "to-file") {
        Answer answer = Answer::text("", "text/html", 302);
        // Redirects away from http to a local file: address.
        answer.headers.push_back({"Location", "file:///etc/passwd"});
        return answer;
    }
    // The demo page's picture is the album.png fixture's bytes.
    if (name == "cover.png") return Answer::text(StandinServer::readFixture("album.png"), "image/png");
    return Answer::text("<html><body>Not found</body></html>", "text/html", 404);
}

}  // namespace standin
