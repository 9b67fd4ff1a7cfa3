#include "platform/ui/WebView.h"

#include <algorithm>
#include <cctype>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Painter.h"

namespace platform {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string collapseSpaces(const std::string& s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

}  // namespace

void WebView::loadRequest(const std::string& url) { start({url, "", false}, true); }

void WebView::loadHTMLString(const std::string& html, const std::string& baseUrl) {
    start({baseUrl, html, true}, true);
}

void WebView::reload() {
    if (index_ >= 0) start(history_[index_], false);
}

void WebView::stopLoading() {
    ++loadGeneration_;  // the pending finish sees a newer generation and does nothing
    loading_ = false;
}

void WebView::goBack() {
    if (!canGoBack()) return;
    --index_;
    start(history_[index_], false);
}

void WebView::goForward() {
    if (!canGoForward()) return;
    ++index_;
    start(history_[index_], false);
}

void WebView::start(Page page, bool addToHistory) {
    auto d = delegate();
    if (!page.isHtml && d && !d->shouldStartLoad(*this, page.url)) return;
    if (addToHistory) {
        history_.resize(static_cast<std::size_t>(index_ + 1));
        history_.push_back(page);
        index_ = static_cast<int>(history_.size()) - 1;
    }
    log_.push_back(page);
    loading_ = true;
    unsigned generation = ++loadGeneration_;
    if (d) d->didStartLoad(*this);
    std::weak_ptr<View> weak = weak_from_this();
    DispatchQueue::main()->async([weak, generation] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || self->loadGeneration_ != generation) return;
        self->loading_ = false;
        if (auto d = self->delegate()) d->didFinishLoad(*self);
    });
}

WebView::Page WebView::currentPage() const { return index_ >= 0 ? history_[index_] : Page{}; }

std::string WebView::title() const {
    Page page = currentPage();
    if (!page.isHtml) return page.url;
    std::string low = lower(page.html);
    auto open = low.find("<title");
    if (open == std::string::npos) return "";
    open = low.find('>', open);
    auto close = low.find("</title", open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) return "";
    return collapseSpaces(plainText(page.html.substr(open + 1, close - open - 1)));
}

std::string WebView::displayText() const {
    Page page = currentPage();
    std::string t = title();
    if (page.url.empty()) return t;
    if (t.empty() || t == page.url) return page.url;
    return page.url + "\n" + t;
}

std::string WebView::plainText(const std::string& html) {
    std::string low = lower(html);
    std::string out;
    std::size_t i = 0;
    while (i < html.size()) {
        if (html[i] == '<') {
            for (const char* skip : {"<script", "<style", "<title"}) {
                if (low.compare(i, std::char_traits<char>::length(skip), skip) == 0) {
                    std::string end = std::string("</") + (skip + 1);
                    auto e = low.find(end, i);
                    i = e == std::string::npos ? html.size() : e;
                    break;
                }
            }
            auto close = html.find('>', i);
            i = close == std::string::npos ? html.size() : close + 1;
            out += ' ';
            continue;
        }
        if (html[i] == '&') {
            static const std::pair<const char*, char> entities[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&nbsp;", ' '}};
            bool matched = false;
            for (auto [name, ch] : entities) {
                std::size_t n = std::char_traits<char>::length(name);
                if (low.compare(i, n, name) == 0) {
                    out += ch;
                    i += n;
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
        }
        out += html[i++];
    }
    return collapseSpaces(out);
}

void WebView::draw(Painter& painter) const {
    View::draw(painter);
    Rect b = bounds();
    painter.fillRect(b, Color::white());
    Page page = currentPage();
    const double pad = 8, bar = 28;
    painter.fillRect(Rect(0, 0, b.width(), bar), Color::gray(0.93));
    painter.drawText(page.url.empty() ? std::string("about:blank") : page.url, Rect(pad, 6, b.width() - 2 * pad, 16),
                     Font::system(12), Color::gray(0.35), TextAlignment::Center, 1);
    double y = bar + pad;
    std::string t = title();
    if (!t.empty() && t != page.url) {
        painter.drawText(t, Rect(pad, y, b.width() - 2 * pad, 22), Font::boldSystem(17), Color::black(),
                         TextAlignment::Left, 1);
        y += 30;
    }
    if (page.isHtml)
        painter.drawText(plainText(page.html), Rect(pad, y, b.width() - 2 * pad, b.height() - y - pad),
                         Font::system(14), Color::gray(0.2), TextAlignment::Left, 0);
    if (loading_) painter.drawText("…", Rect(0, b.height() / 2 - 10, b.width(), 20), Font::system(17),
                                   Color::gray(0.5), TextAlignment::Center, 1);
}

}  // namespace platform
