// The listing as FindFirstFileA delivers it: its own "." and "..", the attribute bits that tell
// directories and data files apart, and the order of the entries, which is the order in which
// recordings with equal starts are merged. NTFS (and Wine) deliver names in ascending order of
// their upper-case form, whatever the order of creation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/directory_listing.h"
#include "support/test_files.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#endif

namespace tabulon {
namespace {

struct Listed {
    std::string name;
    std::int32_t is_directory;
    bool operator==(const Listed&) const = default;
};

[[maybe_unused]] std::vector<Listed> list(const std::string& directory) {
    std::vector<Listed> entries;
    DirectoryListing listing;
    if (listing.open(directory.c_str()) != 0) return entries;
    DirectoryEntry entry;
    while (listing.has_more()) {
        if (listing.read_current(entry) == 0) entries.push_back({entry.name, entry.is_directory});
        listing.advance();
    }
    return entries;
}

TEST(DirectoryListingWindows, DotEntriesAttributeBitsAndNameOrder) {
#ifndef _WIN32
    GTEST_SKIP() << "pins FindFirstFileA; elsewhere the order is the file system's own";
#else
    const testing::TempDir dir;
    // Made in no particular order, in both cases, so that creation order, byte order and the
    // upper-case order all differ.
    for (const char* name : {"record_b", "Record_C", "record_a"})
        CreateDirectoryA((dir.str() + "/" + name).c_str(), nullptr);
    for (const char* name : {"b.wav", "hidden.wav", "A.csv", "_z.hxd"}) testing::write_file(dir.path() / name, "x");
    const std::string hidden = dir.str() + "/hidden.wav";
    ASSERT_NE(
        SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM), 0);
    ASSERT_EQ(GetFileAttributesA(hidden.c_str()) & FILE_ATTRIBUTE_HIDDEN, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));

    const std::vector<Listed> expected{
        {".", 1},        {"..", 1},       {"A.csv", 0},    {"b.wav", 0},  {"hidden.wav", 0},
        {"record_a", 1}, {"record_b", 1}, {"Record_C", 1}, {"_z.hxd", 0},
    };
    EXPECT_EQ(list(dir.str()), expected);
    // The path may end with a separator of either kind: the same entries.
    EXPECT_EQ(list(dir.str() + "\\"), expected);
    SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that the directory can be removed
#endif
}

}  // namespace
}  // namespace tabulon
