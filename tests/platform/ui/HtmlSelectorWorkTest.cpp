#include "platform/ui/HtmlSelectorWork.h"

#include <gtest/gtest.h>
#include <litehtml/litehtml.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "IdlePainter.h"
#include "platform/ui/HtmlBounds.h"
#include "platform/ui/HtmlMasterStyle.h"
#include "platform/ui/HtmlPage.h"

using namespace platform;

namespace {

// The renderer's own count of its matching work: its elements, made by the
// container, count each test of a compound against them, each step the
// renderer takes over their children (to find an element among its
// siblings, or its place for :first-child and the like), the class words it
// compares within a test and the pseudo-class arguments it reads again at
// each (those inside ":not()" counted again by the test it makes of them).
// Only what the renderer does counts here, not what our bound expects it to.
struct MatchingWork {
    double tests = 0;
    double steps = 0;
    double classCompares = 0;
    double argumentBytes = 0;
    double total() const {
        return tests + kHtmlChildStepWork * steps + kHtmlClassCompareWork * classCompares +
               kHtmlArgumentByteWork * argumentBytes;
    }
};

class CountingTag : public litehtml::html_tag {
public:
    CountingTag(const std::shared_ptr<litehtml::document>& doc, MatchingWork& work) : html_tag(doc), work_(work) {}

    int select(const litehtml::css_element_selector& selector, bool applyPseudo) override {
        ++work_.tests;
        // The renderer goes past the name only when it matches.
        if (selector.m_tag.empty() || selector.m_tag == "*" || selector.m_tag == m_tag) {
            for (const auto& test : selector.m_attrs) {
                if (test.attribute == "class")
                    work_.classCompares += double(test.class_val.size() * m_class_values.size());
                if (applyPseudo && test.condition == litehtml::select_pseudo_class && test.val.find('(') != std::string::npos)
                    work_.argumentBytes += double(test.val.size());
            }
        }
        return html_tag::select(selector, applyPseudo);
    }
    litehtml::element::ptr find_adjacent_sibling(const litehtml::element::ptr& el, const litehtml::css_selector& selector,
                                                 bool applyPseudo, bool* isPseudo) override {
        work_.steps += place(el);
        return html_tag::find_adjacent_sibling(el, selector, applyPseudo, isPseudo);
    }
    litehtml::element::ptr find_sibling(const litehtml::element::ptr& el, const litehtml::css_selector& selector,
                                        bool applyPseudo, bool* isPseudo) override {
        work_.steps += place(el);
        return html_tag::find_sibling(el, selector, applyPseudo, isPseudo);
    }
    bool is_nth_child(const litehtml::element::ptr& el, int num, int off, bool ofType) const override {
        work_.steps += place(el);
        return html_tag::is_nth_child(el, num, off, ofType);
    }
    bool is_nth_last_child(const litehtml::element::ptr& el, int num, int off, bool ofType) const override {
        work_.steps += double(m_children.size()) - place(el) + 1;
        return html_tag::is_nth_last_child(el, num, off, ofType);
    }
    bool is_only_child(const litehtml::element::ptr& el, bool ofType) const override {
        work_.steps += double(m_children.size());
        return html_tag::is_only_child(el, ofType);
    }

private:
    // Children up to and including el.
    double place(const litehtml::element::ptr& el) const {
        double steps = 0;
        for (const auto& child : m_children) {
            ++steps;
            if (child == el) break;
        }
        return steps;
    }
    MatchingWork& work_;
};

// Lays a page out in the renderer as a page is laid out here (the master
// sheet, the media's pass, a width), its plain elements counting their work.
class CountingContainer : public litehtml::document_container {
public:
    MatchingWork work;

    litehtml::uint_ptr create_font(const char*, int size, int, litehtml::font_style, unsigned int,
                                   litehtml::font_metrics* fm) override {
        if (fm) {
            fm->ascent = size;
            fm->descent = size / 4;
            fm->height = size + size / 4;
            fm->x_height = size / 2;
            fm->draw_spaces = true;
        }
        return 1;
    }
    void delete_font(litehtml::uint_ptr) override {}
    int text_width(const char* text, litehtml::uint_ptr) override { return int(std::strlen(text)) * 7; }
    void draw_text(litehtml::uint_ptr, const char*, litehtml::uint_ptr, litehtml::web_color,
                   const litehtml::position&) override {}
    int pt_to_px(int pt) const override { return pt; }
    int get_default_font_size() const override { return 16; }
    const char* get_default_font_name() const override { return "sans"; }
    void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker&) override {}
    void load_image(const char*, const char*, bool) override {}
    void get_image_size(const char*, const char*, litehtml::size& size) override { size.width = size.height = 0; }
    void draw_background(litehtml::uint_ptr, const litehtml::background_paint&) override {}
    void draw_borders(litehtml::uint_ptr, const litehtml::borders&, const litehtml::position&, bool) override {}
    void set_caption(const char*) override {}
    void set_base_url(const char*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const char*, const litehtml::element::ptr&) override {}
    void set_cursor(const char*) override {}
    void transform_text(litehtml::tstring&, litehtml::text_transform) override {}
    void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
    void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override {}
    void del_clip() override {}
    void get_client_rect(litehtml::position& client) const override { client = {0, 0, 320, 504}; }
    std::shared_ptr<litehtml::element> create_element(const char* tag, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>& doc) override {
        // Elements without a kind of their own in the renderer.
        static const std::set<std::string> plain{"div", "span", "b", "i", "u", "em", "li", "ul", "ol", "section", "code"};
        if (!plain.count(tag)) return nullptr;
        return std::make_shared<CountingTag>(doc, work);
    }
    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = 320;
        media.height = media.device_height = 504;
        media.color = 8;
        media.monochrome = 0;
        media.color_index = 256;
        media.resolution = 96;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "en";
        culture = "";
    }
};

// The renderer's work laying out markup (already bounded).
MatchingWork rendererWork(const std::string& markup) {
    static litehtml::context context = [] {
        litehtml::context c;
        c.load_master_stylesheet(htmlMasterStyle());
        return c;
    }();
    CountingContainer container;
    auto document = litehtml::document::createFromUTF8(markup.c_str(), &container, &context);
    document->media_changed();
    document->render(320);
    return container.work;
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Words for a class attribute: "c0 c1 c2 ...".
std::string classWords(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? " c" : "c") + std::to_string(i);
    return out;
}

std::string nested(int depth, const std::string& sheet, const std::string& inside = "") {
    return "<style>" + sheet + "</style>" + repeated("<div>", depth) + inside + repeated("</div>", depth);
}

std::string siblings(int count, const std::string& sheet, const std::string& first = "") {
    return "<style>" + sheet + "</style><div>" + first + repeated("<i>x</i>\n", count) + "</div>";
}

}  // namespace

// Pages of a few kilobytes whose rules make the renderer backtrack over
// every way of picking ancestors or earlier siblings: before, hours to
// days of the page's thread. The rule is left out, the page's other rules
// stay, and the renderer's own count of its matching work on what is left
// stays within the page's budget.
TEST(HtmlSelectorWorkTest, ARuleThatWouldBacktrackForHoursIsLeftOut) {
    struct Case {
        const char* shape;
        std::string page;
        std::string rule;
    };
    const std::vector<Case> cases{
        {"250 nested divisions, four descendants", nested(250, "span div div div div { color: red } .kept { color: green }"),
         "span div div div div"},
        {"250 nested divisions, five descendants",
         nested(250, "span div div div div div { color: red } .kept { color: green }"), "span div div div div div"},
        {"2 000 siblings, five general siblings",
         siblings(2000, "b ~ i ~ i ~ i ~ i ~ i { color: red } .kept { color: green }"), "b ~ i ~ i ~ i ~ i ~ i"},
        {"2 000 siblings, under a descendant too",
         siblings(2000, "u i ~ i ~ i ~ i ~ i { color: red } .kept { color: green }"), "u i ~ i ~ i ~ i ~ i"},
        // Few tests, each long: the renderer reads a pseudo-class's
        // argument again at every test, or compares every class word.
        {"2 000 paragraphs, \":not(\" nested 1 300 deep (43 s)",
         "<style>p" + repeated(":not(", 1300) + "a" + repeated(")", 1300) + " { color: red } .kept { color: green }</style>" +
             repeated("<p>x</p>", 2000),
         "p:not(:not("},
        {"2 000 paragraphs, 3 800 classes inside \":not()\" (4 s)",
         "<style>p:not(" + repeated(".a", 3800) + ") { color: red } .kept { color: green }</style>" + repeated("<p>x</p>", 2000),
         "p:not(.a.a"},
        {"60 paragraphs, \":not(\" nested 1 300 deep (1.3 s)",
         "<style>p" + repeated(":not(", 1300) + "a" + repeated(")", 1300) + " { color: red } .kept { color: green }</style>" +
             repeated("<p>x</p>", 60),
         "p:not(:not("},
        {"120 nested divisions of one id, 3 800 ids in a compound (31 s)",
         "<style>div" + repeated("#x", 3800) + "#y div div { color: red } .kept { color: green }</style>" +
             repeated("<div id=\"x\">", 120) + repeated("</div>", 120),
         "div#x#x"},
        {"120 nested divisions of 1 000 classes each",
         "<style>.q div div { color: red } .kept { color: green }</style>" + repeated("<div class=\"" + classWords(1000) + "\">", 120) +
             repeated("</div>", 120),
         ".q div div"},
    };
    const HtmlLimits limits;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        const BoundedHtml bounded = boundHtml(c.page, limits);
        ASSERT_EQ(bounded.html.find(c.rule), std::string::npos) << "the rule reaches the renderer";
        EXPECT_NE(bounded.html.find(".kept { color: green }"), std::string::npos);
        EXPECT_TRUE(bounded.cut);
        EXPECT_LE(bounded.selectorWork, limits.maxSelectorWork);
        const MatchingWork work = rendererWork(bounded.html);
        EXPECT_LE(work.total(), bounded.selectorWork);
        EXPECT_LT(work.total(), 1e6);
    }
}

// What the bound counts is never less than what the renderer does, for
// every combinator, with searches that end at the first ancestor or
// sibling and searches that try them all, on the pages it keeps whole.
TEST(HtmlSelectorWorkTest, TheCountIsNeverLessThanTheRenderersOwn) {
    const std::string items = "<ol>" + repeated("<li>Track fades out</li>\n", 1000) + "</ol>";
    const std::vector<std::pair<const char*, std::string>> cases{
        {"nested, failing", nested(40, "span div div div { color: red }")},
        {"nested, matching at once", nested(40, "div div div div { color: red } section div { margin: 0 }")},
        {"nested, by class", nested(30, ".a .b div { color: red } div.a > div { color: blue }",
                                    "<div class=\"a\"><div class=\"b\"><span>x</span></div></div>")},
        {"siblings, failing", siblings(300, "b ~ i ~ i { color: red } b + i + i { color: red }")},
        {"siblings, matching at once", siblings(300, "b ~ i ~ i { color: red } i + i { color: blue }", "<b>x</b>")},
        {"siblings, their places",
         siblings(300, "i:first-child { color: red } i:last-child { color: red } i:only-child { color: red } "
                       "i:nth-child(2n+1) { color: red } i:nth-last-of-type(3) { color: red } div > i:not(:first-child) { color: red }")},
        {"siblings under pseudo-classes", siblings(200, "i:hover ~ i { color: red } div:hover i + i { color: red }")},
        {"a long list", "<style>li + li { border-top: 1px solid #eee } li:first-child { font-weight: bold } "
                        "ol > li { padding: 1px } li:last-child { font-style: italic } ol li ~ li { margin: 1px }</style>" + items},
        {"classes on both sides",
         "<style>.h.g i.a ~ i.b { color: red } div .c.d { color: blue } [class~=\"e\"] i.f { color: red }</style><div>" +
             repeated("<i class=\"a b c d e f g h\">x</i>\n", 200) + "</div>"},
        {"pseudo-class arguments",
         siblings(200, "i:not(:not(:not(.x))) { color: red } i:nth-child(  2n + 1  ) ~ i:not(:first-child) { color: red } "
                       "div:not(.y) i:nth-last-child(3) { color: red }")},
        {"siblings among words", "<style>b ~ i ~ i { color: red } i:last-child { color: red }</style><div>" +
                                     repeated("<i>x</i> " + repeated("word ", 40), 200) + "</div>"},
        {"a list under rules for classes its items never have",
         [] {
             std::string sheet;
             for (int i = 0; i < 16; ++i)
                 sheet += ".note" + std::to_string(i) + ":not(:first-child):not(:last-child) { color: red } ";
             return "<style>" + sheet + "</style><ol>" + repeated("<li>Track</li>\n", 2000) + "</ol>";
         }()},
        {"pseudo-elements without content", nested(40, "div::before { color: blue } div::after { color: blue } span * * { color: red }")},
        {"media", "<style>@media (min-width: 100px) { div div span { color: red } }</style>" + nested(30, "", "<span>x</span>")},
    };
    for (const auto& [shape, page] : cases) {
        SCOPED_TRACE(shape);
        const BoundedHtml bounded = boundHtml(page);
        ASSERT_FALSE(bounded.cut);
        const MatchingWork work = rendererWork(bounded.html);
        EXPECT_GT(work.tests, 0);
        EXPECT_LE(work.total(), bounded.selectorWork) << work.tests << " tests, " << work.steps << " steps";
    }
}

// A selector's count follows the document it is matched over: the ways
// of picking ancestors grow with the depth, siblings with their number.
TEST(HtmlSelectorWorkTest, AFailingSearchCostsEveryWayOfPickingItsCompounds) {
    // The rule's own, over what the same page costs without it.
    const auto countFor = [](int depth) {
        return boundHtml(nested(depth, "span div div { color: red }"), {}).selectorWork -
               boundHtml(nested(depth, "q { color: red }"), {}).selectorWork;
    };
    const double shallow = countFor(20);
    const double deep = countFor(40);
    // About the cube of the depth: each division tries every pair of its ancestors.
    EXPECT_GT(deep, 6 * shallow);
    EXPECT_LT(deep, 10 * shallow);
}

namespace {

// Real documentation pages, each with the sheet it links to written into
// it (the renderer loads no linked sheet): their look is theirs with the
// bound as without it.
std::string documentationPage(const std::string& name, const std::string& sheet) {
    const auto folder = std::filesystem::path(__FILE__).parent_path() / "pages";
    const auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    std::string page = read(folder / name);
    if (!sheet.empty()) page.insert(0, "<style>" + read(folder / sheet) + "</style>");
    return page;
}

// What a frame draws: its texts with their places, styles and colours, and its boxes.
struct FrameRecorder : IdlePainter {
    std::vector<std::string> runs;
    void drawTextRun(const std::string& text, Point at, const TextStyle& style, Color colour) override {
        std::ostringstream run;
        run << text << '@' << at.x << ',' << at.y << ' ' << style.size << '/' << style.weight << '/' << style.italic
            << '/' << int(style.family) << ' ' << colour.red << ',' << colour.green << ',' << colour.blue;
        runs.push_back(run.str());
    }
    void fillRect(Rect rect, Color colour, double) override {
        std::ostringstream run;
        run << "box@" << rect.minX() << ',' << rect.minY() << ' ' << rect.width() << 'x' << rect.height() << ' '
            << colour.red << ',' << colour.green << ',' << colour.blue;
        runs.push_back(run.str());
    }
};

}  // namespace

TEST(HtmlSelectorWorkTest, RealDocumentationPagesKeepTheirLook) {
    const std::vector<std::pair<std::string, std::string>> pages{
        {"libsecret-service.html", "libsecret-style.css"},
        {"libffi-index.html", ""},
        {"libxslt-transform.html", "libxslt-style.css"},
    };
    HtmlLimits unbounded;
    unbounded.maxSelectorWork = 1e300;
    for (const auto& [name, sheet] : pages) {
        SCOPED_TRACE(name);
        const std::string page = documentationPage(name, sheet);
        ASSERT_NE(page.find("<style"), std::string::npos);
        const BoundedHtml bounded = boundHtml(page);
        EXPECT_EQ(bounded.html, boundHtml(page, unbounded).html);
        EXPECT_GT(bounded.selectorWork, 0);
        std::vector<std::vector<std::string>> frames;
        for (const HtmlLimits& limits : {HtmlLimits{}, unbounded}) {
            HtmlPage laidOut(page, "", 1, {}, limits);
            laidOut.layout(320, {320, 504});
            FrameRecorder painter;
            laidOut.draw(painter, Rect(0, 0, 320, 504));
            frames.push_back(painter.runs);
        }
        ASSERT_FALSE(frames[0].empty());
        EXPECT_EQ(frames[0], frames[1]);
    }
}
