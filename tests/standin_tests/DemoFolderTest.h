#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "standin/DemoCatalogue.h"
#include "standin/StandinServer.h"

namespace standintest {

// A demo folder of the test's own under the temporary directory (removed
// afterwards): files written into it, then its catalogue loaded into a
// stand-in of the test's own.
class DemoFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("demo-folder-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void write(const std::string& relative, const std::string& content) {
        std::filesystem::create_directories((dir / relative).parent_path());
        std::ofstream(dir / relative, std::ios::binary) << content;
    }
    // Writes the catalogue as it is now and loads the folder. What serves
    // the loaded catalogue's paths is kept until the server has stopped.
    standin::DemoCatalogue::Result load() {
        write("catalogue.json", catalogue.dump());
        auto result = standin::DemoCatalogue::load(server, dir);
        if (result.loaded) served.push_back(*result.loaded);
        return result;
    }

    std::filesystem::path dir;
    nlohmann::json catalogue;
    // Declared before the server, so the server stops first: its threads
    // may be reading the hall until then.
    std::vector<standin::DemoCatalogue::Loaded> served;
    standin::StandinServer server;
};

}  // namespace standintest
