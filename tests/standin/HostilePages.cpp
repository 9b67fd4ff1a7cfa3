/*
 * Builds HTML pages whose cost to a renderer grows far faster than their size: deep nesting, wide
 * tables, one very long cell, many pictures, huge list numbers, and style rules that make a
 * selector matcher backtrack. Most builders wrap their body with page(), while
 * backtrackingSelectors writes its whole document itself. pick draws one of four fixed pages, or a
 * cut copy of the original, for the hostile answers.
 */
#include "standin/HostilePages.h"

namespace standin::hostilepages {

namespace {

std::string page(const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>hostile</title></head><body>" + body +
           "</body></html>";
}

}  // namespace

std::string deep(std::size_t levels) {
    std::string body;
    // Each level adds "<div>" and "</div>", 11 bytes, plus room for the word and the wrapping.
    body.reserve(levels * 11 + 16);
    for (std::size_t i = 0; i < levels; ++i) body += "<div>";
    body += "deep";
    for (std::size_t i = 0; i < levels; ++i) body += "</div>";
    return page(body);
}

std::string wideTable(std::size_t columns, std::size_t rows) {
    std::string body = "<table>";
    for (std::size_t r = 0; r < rows; ++r) {
        body += "<tr>";
        // Cells hold their column number, giving rows × columns cells of a few bytes each.
        for (std::size_t c = 0; c < columns; ++c) body += "<td>" + std::to_string(c) + "</td>";
        body += "</tr>";
    }
    return page(body + "</table>");
}

std::string longRow(std::size_t bytes) {
    return page("<table><tr><td>" + std::string(bytes, 'w') + "</td></tr></table>");
}

std::string manyPictures(std::size_t count, const std::string& pictureAddress) {
    std::string body;
    for (std::size_t i = 1; i <= count; ++i)
        body += "<img src=\"" + pictureAddress + "?n=" + std::to_string(i) + "\" width=\"40\" height=\"40\">";
    return page(body);
}

std::string numberedList(long long start, std::size_t items, const std::string& style) {
    // start is written as given, negative values included; the items have no closing tags, which
    // HTML allows.
    std::string body = "<ol start=\"" + std::to_string(start) + "\" style=\"list-style-type: " + style + "\">";
    for (std::size_t i = 0; i < items; ++i) body += "<li>x";
    return page(body + "</ol>");
}

std::string backtrackingSelectors(const std::string& shape) {
    const bool siblings = shape == "siblings";
    // The local page hides the page() helper, so this document carries its own head and style
    // element. Any shape other than sheets, arguments and siblings gives the descendants page.
    std::string page = "<html><head><title>Selectors page</title><style>";
    if (shape == "sheets") {
        // Each pass closes the current style element and opens another, giving 600 sheets with one
        // empty rule each; each of the 1000 paragraphs below carries the same 250 classes.
        for (int i = 0; i < 600; ++i) page += "a { }</style><style>";
        page += "</style></head><body><p>Selectors page</p>";
        std::string words;
        for (int i = 0; i < 250; ++i) words += " word" + std::to_string(i);
        for (int i = 0; i < 1000; ++i) page += "<p class=\"" + words + "\">x</p>";
        return page + "</body></html>";
    }
    if (shape == "arguments") {
        page += "p";
        for (int i = 0; i < 1300; ++i) page += ":not(";
        page += "a";
        for (int i = 0; i < 1300; ++i) page += ")";
        page += " { color: red }</style></head><body><p>Selectors page</p>";
        for (int i = 0; i < 2000; ++i) page += "<p>x</p>";
        return page + "</body></html>";
    }
    page += siblings ? "b ~ i ~ i ~ i ~ i ~ i { color: red }" : "span div div div div { color: red }";
    page += "</style></head><body><p>Selectors page</p>";
    if (siblings) {
        page += "<div>";
        for (int i = 0; i < 2000; ++i) page += "<i></i>";
        page += "</div>";
    } else {
        for (int i = 0; i < 250; ++i) page += "<div>";
        page += "Deep inside";
        for (int i = 0; i < 250; ++i) page += "</div>";
    }
    return page + "</body></html>";
}

std::string pick(const std::string& original, std::mt19937_64& random) {
    // Sizes the walk can afford on every page view; the benchmarks and the
    // page tests go further.
    switch (random() % 5) {
        case 0: return deep();
        case 1: return wideTable(400, 3);
        case 2: return longRow(20000);
        case 3: return manyPictures(24, "/pages/cover.png");
        default: return original.substr(0, original.empty() ? 0 : random() % original.size());
    }
}

}  // namespace standin::hostilepages
