/*
 * Checks fileInside. Only the last path component of the name is kept and joined to the directory,
 * so absolute paths and '..' climbs land inside it. Empty names, '.', '..' and paths ending in a
 * slash give no file.
 */
#include <gtest/gtest.h>

#include "common/FileInside.h"

TEST(FileInsideTest, OnlyTheLastComponentCountsAndOnlyWhenItNamesAFile) {
    const std::filesystem::path dir = "/data/Documents";
    const struct {
        std::string name;
        std::optional<std::filesystem::path> expected;
    } cases[] = {
        {"take.wav", dir / "take.wav"},
        {"/old/install/Documents/take.wav", dir / "take.wav"},
        {"../../etc/passwd", dir / "passwd"},
        {"", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"/old/..", std::nullopt},
        {"/old/Documents/", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(fileInside(dir, c.name), c.expected) << c.name;
}
