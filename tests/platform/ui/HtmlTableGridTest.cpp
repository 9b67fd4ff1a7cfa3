#include "platform/ui/HtmlTableGrid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/HtmlBounds.h"
#include "platform/ui/HtmlPage.h"

using namespace platform;

namespace {

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

std::size_t count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// The renderer builds a place for every column a span covers, so a span of
// a million took seconds and 140 MB for one cell. Spans reach it as browsers
// read them, at most 1,000 columns and 65,534 rows; elements that are not
// cells (which the page's style could make cells) reach it without any.
TEST(HtmlTableGridTest, SpansReachTheRendererAsBrowsersReadThemAndOnlyOnCells) {
    struct Case {
        const char* name;
        std::string tag;
        const char* written;
    };
    const std::vector<Case> cases = {
        {"a million columns", "<td colspan=\"1000000\">", "<td colspan=\"1000\">"},
        {"past the int range", "<td colspan=\"99999999999999999999999\">", "<td colspan=\"1000\">"},
        {"rows past the largest", "<td rowspan=\"100000\">", "<td rowspan=\"65534\">"},
        {"a header cell", "<th colspan=\"5000\" rowspan=\"3\">", "<th colspan=\"1000\" rowspan=\"3\">"},
        {"zero", "<td colspan=\"0\" rowspan=\"0\">", "<td colspan=\"1\" rowspan=\"1\">"},
        {"negative", "<td colspan=\"-5\">", "<td colspan=\"1\">"},
        {"no digits", "<td colspan=\"wide\">", "<td colspan=\"1\">"},
        {"digits first", "<td colspan=\" +12px\">", "<td colspan=\"12\">"},
        {"ordinary", "<td colspan=\"3\" class=\"c\">", "<td colspan=\"3\" class=\"c\">"},
        {"upper case name", "<TD COLSPAN=\"2000\">", "<td colspan=\"1000\">"},
        {"on a division", "<div colspan=\"1000000\" rowspan=\"9\" style=\"display: table-cell\">",
         "<div style=\"display: table-cell\">"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool cell = c.tag.rfind("<div", 0) != 0;
        const std::string html = cell ? "<table><tr>" + c.tag + "x</table>" : c.tag + "x</div>";
        const BoundedHtml bounded = boundHtml(html);
        EXPECT_NE(bounded.html.find(c.written), std::string::npos) << bounded.html;
        EXPECT_FALSE(bounded.cut);
    }
}

// A cell counts as one element, but the grid around it may hold far more
// places: a wide row widens every row of its table, and cells spanning rows
// push the cells below them to the right, a column further in each row.
// Each case is a grid of millions of places (hundreds of megabytes and
// seconds of layout) written with a few thousand elements: the table costs
// its places, and is cut where they run out.
TEST(HtmlTableGridTest, ATableCostsEveryPlaceOfItsGridAndIsCutWhereTheyRunOut) {
    const HtmlLimits limits;
    struct Case {
        const char* name;
        std::string html;
        std::size_t columns;  // of the grid the first rows make
    };
    const std::vector<Case> cases = {
        {"a wide cell above many rows",
         "<table><tr><td colspan=\"1000000\">x</td></tr>" + repeated("<tr><td>y</td></tr>", 5000) + "</table>", 1000},
        {"every row spanning", "<table>" + repeated("<tr><td colspan=\"100000\">x</td></tr>", 200) + "</table>", 1000},
        {"short rows filled out to a long one",
         "<table><tr>" + repeated("<td>x</td>", 1000) + "</tr>" + repeated("<tr></tr>", 5000) + "</table>", 1000},
        {"cells spanning rows push each row's cell one column further",
         "<table>" + repeated("<tr><td rowspan=\"65534\">x</td></tr>", 3000) + "</table>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BoundedHtml bounded = boundHtml(c.html, limits);
        EXPECT_TRUE(bounded.cut);
        const std::size_t rows = count(bounded.html, "<tr");
        EXPECT_GT(rows, 0u);
        EXPECT_NE(bounded.html.find(">x<"), std::string::npos);  // what came first shows
        // Rows by columns; in the staircase each row is a column wider.
        const std::size_t places = c.columns ? rows * c.columns : rows * rows;
        EXPECT_LE(places, limits.maxElements) << rows << " rows";
    }
}

// The grid's places are counted exactly: a cell spanning rows covers just
// the rows it names, so the cells of the row after them start at the left
// again, and every part of the table is a row as wide as the widest.
TEST(HtmlTableGridTest, EachGridCostsExactlyThePlacesItsCellsLeaveEmpty) {
    struct Cell {
        std::size_t columns, rows;
    };
    struct Case {
        const char* name;
        std::vector<std::vector<Cell>> rows;  // an empty row list: a part that is not a row
        std::size_t empty;
    };
    const std::vector<Case> cases = {
        {"one cell", {{{1, 1}}}, 0},
        {"a wide cell above a narrow one", {{{3, 1}}, {{1, 1}}}, 4},
        // | A | B |      A covers the second row only: C and D start at the
        // | A | C |      left of the third, so the grid stays two wide.
        // | D | E |
        {"a cell spanning two rows", {{{1, 2}, {1, 1}}, {{1, 1}}, {{1, 1}, {1, 1}}}, 1},
        {"a cell spanning three rows", {{{1, 3}, {1, 1}}, {{1, 1}}, {{1, 1}}, {{1, 1}, {1, 1}}}, 2},
        {"a part that is not a row", {{}, {{1, 1}, {1, 1}}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HtmlTableGrid grid;
        for (const auto& row : c.rows) {
            grid.addPart(!row.empty());
            for (const auto& cell : row) grid.addCell(cell.columns, cell.rows);
        }
        EXPECT_EQ(grid.takeEmptyPlaces(), c.empty);
        EXPECT_EQ(grid.takeEmptyPlaces(), 0u) << "taken once";
    }
}

// Tables as pages have them: a heading across all columns, cells spanning
// two rows, ragged rows. Their grids cost about their cells, and they show
// whole.
TEST(HtmlTableGridTest, TablesWithOrdinarySpansShowWhole) {
    std::string table = "<table><caption>Chart</caption><thead><tr><th colspan=\"6\">Week</th></tr></thead><tbody>";
    for (int row = 0; row < 150; ++row) {
        table += "<tr>";
        if (row % 2 == 0) table += "<td rowspan=\"2\">r" + std::to_string(row) + "</td>";
        for (int column = 0; column < (row % 3 == 0 ? 4 : 5); ++column) table += "<td>c</td>";
        table += "</tr>";
    }
    table += "</tbody></table><p>Below the chart</p>";
    const BoundedHtml bounded = boundHtml(table);
    EXPECT_FALSE(bounded.cut);
    EXPECT_EQ(count(bounded.html, "<tr"), 151u);

    HtmlPage page(table, "http://pages.test/", 1, {});
    EXPECT_FALSE(page.cut());
    page.layout(320, {320, 504});
    EXPECT_NE(page.text().find("r148"), std::string::npos);
    EXPECT_NE(page.text().find("Below the chart"), std::string::npos);
}

}  // namespace
