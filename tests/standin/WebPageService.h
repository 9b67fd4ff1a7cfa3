#pragma once

#include <cstddef>
#include <string>

#include "standin/Answer.h"
#include "standin/LoggedRequest.h"

namespace standin {

class StandinServer;

// A few HTML pages of our own, for the web pages the demo's banners,
// service messages, music videos and example texts open, and for the web
// view's tests.
//
//   GET pages/demo.html      the demo page: heading, text (Chinese too), a picture, a link
//   GET pages/more.html      the page the demo page links to
//   GET pages/news.html      a service message's page
//   GET pages/video.html     a music video's page (the video itself is not played in the app)
//   GET pages/links.html     links to more.html, to a javascript: and to a file: address
//   GET pages/script.html    a page with script elements (inline and pages/script.js)
//   GET pages/big.html?kb=N  a page of about N KB of paragraphs (default 200)
//   GET pages/plain.txt      a plain-text body
//   GET pages/hop/N          N redirects in a row (hop/N -> hop/N-1), then more.html's page
//   GET pages/deep.html?levels=N  a page of N nested div elements (default 1000)
//   GET pages/numbered.html?start=N&items=M&style=S  an ordered list of M items from N in list style S
//   GET pages/selectors.html?shape=S  a page whose style rule backtracks over its descendants or siblings, or reads
//                            a long pseudo-class argument at every test (S: descendants, siblings, arguments;
//                            sheets: 600 small sheets over 2 MB of classes)
//   GET pages/to-file        302 to a file: address
//   GET pages/cover.png      the picture the demo page shows
class WebPageService {
public:
    static constexpr const char* kPrefix = "/pages/";

    explicit WebPageService(StandinServer& server);

    // The address of a page ("demo.html" -> http://127.0.0.1:PORT/pages/demo.html).
    std::string pageUrl(const std::string& name) const;
    // An example text of the text task composer: a short HTML fragment.
    static std::string exampleHtml(int number);
    // A page of about kilobytes KB.
    static std::string bigPage(std::size_t kilobytes);
    // "Above the nesting", then levels nested div elements around "Deep inside".
    static std::string deepPage(std::size_t levels);

private:
    Answer page(const LoggedRequest& request) const;

    StandinServer& server_;
};

}  // namespace standin
