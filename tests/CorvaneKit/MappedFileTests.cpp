/*
 * Writes a filled and an empty file into a temporary folder and checks that MappedFile opens both
 * with the right bytes, while a missing path and a folder give no value.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "CorvaneKit/Support/MappedFile.h"

using namespace corvane;
namespace fs = std::filesystem;

TEST(MappedFile, MapsWholeRegularFilesOnly) {
    const fs::path folder =
        fs::temp_directory_path() / ("corvane-mapped-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string content = std::string(10'000, 'x') + "end";
    // The unnamed stream closes at the end of the statement, so the bytes are in the file before
    // it is mapped.
    std::ofstream(folder / "full", std::ios::binary) << content;
    std::ofstream(folder / "empty", std::ios::binary);

    auto full = MappedFile::open((folder / "full").string());
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->bytes(), content);
    // Moving must carry the mapping along, so the bytes stay readable through the new object.
    const MappedFile moved = std::move(*full);
    EXPECT_EQ(moved.bytes(), content);

    const auto empty = MappedFile::open((folder / "empty").string());
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->bytes().empty());
    EXPECT_FALSE(MappedFile::open((folder / "missing").string()).has_value());
    EXPECT_FALSE(MappedFile::open(folder.string()).has_value());
    fs::remove_all(folder);
}
