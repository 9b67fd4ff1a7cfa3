#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "platform/ui/Image.h"

namespace {

namespace fs = std::filesystem;

fs::path sourceRoot() { return fs::path(__FILE__).parent_path().parent_path().parent_path() / "src"; }

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The picture names the program's sources ask for: every literal handed
// straight to Image::named, every literal in the pictures' "@2x" form, and
// every named constant whose name says it is a picture (...Image, ...Icon,
// ...Cover, ...Photo, ...Background, ...Placeholder, ...Ring).
std::map<std::string, std::string> askedForNames() {
    static const std::regex named(R"re(named\(\s*"([^"]+)")re");
    static const std::regex doubled(R"re("([A-Za-z][A-Za-z0-9_./-]{2,}@2x(?:\.(?:png|jpg))?)")re");
    static const std::regex constant(
        R"re(constexpr\s+(?:const\s+)?char\s*\*?\s*(k\w*(?:Image|Icon|Cover|Photo|Background|Placeholder|Ring)\w*)(?:\[\])?\s*=\s*"([^"]+)")re");
    static const std::regex pictureLike(R"re([A-Za-z0-9_.@-]+(?:\.bundle/[A-Za-z0-9_.@-]+)?)re");
    std::map<std::string, std::string> names;  // name -> a file asking for it
    for (const auto& entry : fs::recursive_directory_iterator(sourceRoot())) {
        auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::string text = readAll(entry.path());
        std::string where = fs::relative(entry.path(), sourceRoot()).string();
        auto collect = [&](const std::regex& pattern, int group) {
            for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
                std::string name = (*it)[group];
                if (std::regex_match(name, pictureLike)) names.emplace(name, where);
            }
        };
        collect(named, 1);
        collect(doubled, 1);
        collect(constant, 2);
    }
    return names;
}

TEST(ImageNamesTest, EveryPictureTheProgramAsksForHasAFile) {
    auto names = askedForNames();
    ASSERT_GT(names.size(), 150u) << "the scan found too few names to be looking in the right place";
    // The ones the no-result panel and the help page ask for by constant and helper.
    for (const char* known : {"no_result_retry", "no_result_task", "help_arrow1@2x", "help_arrow2@2x"})
        EXPECT_TRUE(names.count(known)) << known << " escaped the scan";
    for (const auto& [name, where] : names)
        EXPECT_FALSE(platform::Image::named(name)->isPlaceholder()) << where << " asks for \"" << name
                                                                   << "\", which has no file in assets/images/";
}

}  // namespace
