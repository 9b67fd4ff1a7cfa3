/*
 * Fills the discovery, library and task services with entries that point at the web-page service's
 * own pages: a welcome message, one live video per song, three example texts and a banner leading
 * to the demo page.
 */
#include "standin/DemoWebPages.h"

#include <nlohmann/json.hpp>

#include <string>

#include "platform/foundation/Crypto.h"
#include "standin/DiscoveryService.h"
#include "standin/LibraryService.h"
#include "standin/StandinServer.h"
#include "standin/TaskService.h"
#include "standin/WebPageService.h"

namespace standin {

void addDemoWebPages(StandinServer& server, const std::vector<CatalogueSong>& songs) {
    auto& pages = server.webPages();
    // The message's contents field is the address of the news page.
    server.discovery().addMessage({{"type", "system_message"},
                                   {"sort_key", "1000"},
                                   {"data",
                                    {{"type", "1"},
                                     {"title", "Welcome to Zorvek"},
                                     {"description", "Listen to any song and Zorvek names it."},
                                     {"contents", pages.pageUrl("news.html")},
                                     {"time", "1700000000"}}}});
    // Each song gets a single video entry titled after it, sharing the cover picture and the video
    // page.
    for (const auto& song : songs)
        server.library().setOwnVideos(song.artist, song.name,
                                      nlohmann::json::array({{{"title", song.name + " (live)"},
                                                              {"artist", song.artist},
                                                              {"cover_src", pages.pageUrl("cover.png")},
                                                              {"url", pages.pageUrl("video.html")}}}));
    nlohmann::json samples = nlohmann::json::array();
    // Samples demo1 to demo3 hold WebPageService's example HTML, base64-encoded, with times one
    // second apart.
    for (int i = 1; i <= 3; ++i)
        samples.push_back({{"id", "demo" + std::to_string(i)},
                           {"content", platform::base64Encode(WebPageService::exampleHtml(i))},
                           {"time", std::to_string(1700000000 + i)}});
    server.tasks().setSamples(samples);
}

void addDemoPageBanner(StandinServer& server) {
    auto& pages = server.webPages();
    // The banner uses the shared cover picture, and its content is the demo page's address.
    server.discovery().addFirstBanner({{"type_id", 2},
                                       {"description", "This week in Zorvek"},
                                       {"pic_url", pages.pageUrl("cover.png")},
                                       {"content", pages.pageUrl("demo.html")}});
}

}  // namespace standin
