/*
 * Checks the directory enumeration of DirectoryListing against real directories: its open, closed
 * and at-the-end states, the entries it delivers, and the errno values it leaves on failure. A
 * fixture gives each test a fresh directory below the system's temporary one and removes it
 * afterwards. Tests fill it, open a listing on it and step through with has_more, read_current and
 * advance, mostly by way of one shared helper that collects the entries. Failed reads are made
 * into an entry with a recognisable filling, so that a partial write shows. The path-limit, link
 * and descriptor tests depend on the platform and skip themselves elsewhere.
 */
#include "platform/directory_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tabulon {
namespace {

namespace fs = std::filesystem;

// Compares the full arrays, including the bytes behind each terminator, so that even a stray write
// there counts as a difference.
bool same_entry(const DirectoryEntry& a, const DirectoryEntry& b) {
    return std::memcmp(a.path, b.path, sizeof a.path) == 0 && std::memcmp(a.name, b.name, sizeof a.name) == 0 &&
           a.is_directory == b.is_directory;
}

// An entry that no read would produce, to see whether a failed read wrote anything.
DirectoryEntry sentinel_entry() {
    DirectoryEntry entry;
    std::memset(entry.path, 'p', sizeof entry.path - 1);
    std::memset(entry.name, 'n', sizeof entry.name - 1);
    // Neither 0 nor 1, the two values the tests expect from a successful read.
    entry.is_directory = 7;
    return entry;
}

// Closed means more than finished: a listing that has walked to its end also reports has_more()
// false, but is_open() stays true until close.
void expect_closed(const DirectoryListing& listing) {
    EXPECT_FALSE(listing.is_open());
    EXPECT_FALSE(listing.has_more());
}

// Reads every entry from the current one to the end.
std::vector<DirectoryEntry> walk(DirectoryListing& listing) {
    std::vector<DirectoryEntry> entries;
    // The bound ends the loop if advance never reaches the end, so that such a failure shows in
    // the result instead of hanging the test.
    while (listing.has_more() && entries.size() < 10000) {
        DirectoryEntry entry;
        EXPECT_EQ(listing.read_current(entry), 0) << "errno " << errno;
        entries.push_back(entry);
        // Reading does not move the listing on; without this step the same entry would be read
        // again.
        listing.advance();
    }
    return entries;
}

// The result points into `entries`, so the vector must outlive it and stay unchanged while it is
// used. Names must match exactly; nullptr means there was no match.
const DirectoryEntry* find_entry(const std::vector<DirectoryEntry>& entries, const char* name) {
    for (const DirectoryEntry& entry : entries) {
        if (std::strcmp(entry.name, name) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

class DirectoryListingTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device device;
        // create_directory returns false for a directory that already exists, so an existing one
        // is never adopted and a new number is drawn, up to 100 times. root_ stays empty until a
        // creation succeeds, which also ends the loop.
        for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
            const fs::path candidate = fs::temp_directory_path() / ("tabulon_listing_" + std::to_string(device()));
            if (fs::create_directory(candidate)) {
                root_ = candidate;
            }
        }
        ASSERT_FALSE(root_.empty());
    }

    // GoogleTest runs this even after a fatal failure in SetUp, hence the test for an empty root_.
    // With the error_code overload a failed removal neither throws nor fails the test.
    void TearDown() override {
        if (!root_.empty()) {
            std::error_code ignored;
            fs::remove_all(root_, ignored);
        }
    }

    std::string root() const { return root_.string(); }

    std::string make_file(const std::string& name) const {
        const fs::path file = root_ / name;
        // The temporary stream is destroyed at the end of this statement, so the file is written
        // and closed before its path is returned.
        std::ofstream{file} << "x";
        return file.string();
    }

    std::string make_directory(const std::string& name) const {
        const fs::path directory = root_ / name;
        fs::create_directory(directory);
        return directory.string();
    }

private:
    fs::path root_;
};

TEST_F(DirectoryListingTest, RefusedOpenLeavesAnOpenListingUntouched) {
    make_file("only");
    DirectoryListing listing;
    ASSERT_EQ(listing.open(root().c_str()), 0);

    // One character more than the 4093 that open still accepts as a length in the next test.
    const std::string too_long(4094, 'a');
    const struct {
        const char* path;
        int error;
    } cases[] = {
        {nullptr, EINVAL},
        {"", EINVAL},
        {too_long.c_str(), ENAMETOOLONG},
    };
    for (const auto& c : cases) {
        // Cleared before each call, so that a value left by the previous case cannot satisfy the
        // check.
        errno = 0;
        EXPECT_EQ(listing.open(c.path), -1);
        EXPECT_EQ(errno, c.error);
        EXPECT_TRUE(listing.is_open());
        EXPECT_TRUE(listing.has_more());
    }
    // Still standing on its entry and still walking.
    const std::vector<DirectoryEntry> entries = walk(listing);
    EXPECT_NE(find_entry(entries, "only"), nullptr);
}

// Unlike a refused argument, these paths get past open's own checks, and by the time listing them
// fails the earlier enumeration is gone. Whatever reason the system has, such as a plain file or a
// name too long for the file system, the caller sees ENOENT.
TEST_F(DirectoryListingTest, OpenOfNoListableDirectoryFailsWithEnoentAndCloses) {
    const std::string file = make_file("plain.txt");
    const std::string cases[] = {
        root() + "/missing", file, file + "/", std::string(4093, 'a'),  // passes the length test, then cannot be listed
    };
    for (const std::string& path : cases) {
        // Cut to 80 characters, or the 4093-character case would flood the failure message.
        SCOPED_TRACE(path.substr(0, 80));
        DirectoryListing listing;
        // Opened on a good directory first; otherwise the closed state checked below would prove
        // nothing.
        ASSERT_EQ(listing.open(root().c_str()), 0);
        errno = 0;
        EXPECT_EQ(listing.open(path.c_str()), -1);
        EXPECT_EQ(errno, ENOENT);
        expect_closed(listing);

        DirectoryEntry entry = sentinel_entry();
        errno = 0;
        EXPECT_EQ(listing.read_current(entry), -1);
        EXPECT_EQ(errno, ENOENT);
        EXPECT_TRUE(same_entry(entry, sentinel_entry()));
    }
}

TEST_F(DirectoryListingTest, NeverOpenedListingIsClosed) {
    DirectoryListing listing;
    expect_closed(listing);
    DirectoryEntry entry = sentinel_entry();
    errno = 0;
    EXPECT_EQ(listing.read_current(entry), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(same_entry(entry, sentinel_entry()));
    listing.advance();
    EXPECT_EQ(errno, ENOENT);
    // Closing without an earlier open must be harmless and leave the listing closed.
    listing.close();
    expect_closed(listing);
}

TEST_F(DirectoryListingTest, EntryPathsKeepTheGivenPathExactly) {
    make_file("data.csv");
    // The separator is added without looking at how the given path ends: a path that already ends
    // in "/" yields "//data.csv", and "/." is not folded away.
    const struct {
        std::string given;
        std::string entry_path;
    } cases[] = {
        {root(), root() + "/data.csv"},
        {root() + "/", root() + "//data.csv"},
        {root() + "/.", root() + "/./data.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        DirectoryListing listing;
        ASSERT_EQ(listing.open(c.given.c_str()), 0);
        const std::vector<DirectoryEntry> entries = walk(listing);
        const DirectoryEntry* data = find_entry(entries, "data.csv");
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::string{data->path}, c.entry_path);
    }
}

TEST_F(DirectoryListingTest, WalkDeliversEveryEntryOnceAndStopsAtTheEnd) {
    make_file("a.bin");
    make_file("b.bin");
    make_directory("record_1");
    make_directory("record_2");
    DirectoryListing listing;
    ASSERT_EQ(listing.open(root().c_str()), 0);
    EXPECT_TRUE(listing.has_more());

    const std::vector<DirectoryEntry> entries = walk(listing);
    std::vector<std::string> names;
    for (const DirectoryEntry& entry : entries) {
        names.emplace_back(entry.name);
    }
    // The file system decides the order of delivery, so the names are sorted before comparing; "."
    // and ".." are delivered too and sort before the letters.
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected{".", "..", "a.bin", "b.bin", "record_1", "record_2"};
    EXPECT_EQ(names, expected);

    const struct {
        const char* name;
        std::int32_t is_directory;
    } kinds[] = {
        {".", 1}, {"..", 1}, {"a.bin", 0}, {"record_1", 1}, {"record_2", 1},
    };
    for (const auto& k : kinds) {
        const DirectoryEntry* entry = find_entry(entries, k.name);
        ASSERT_NE(entry, nullptr) << k.name;
        EXPECT_EQ(entry->is_directory, k.is_directory) << k.name;
    }

    // At the end: no more entries, but the enumeration is held until close.
    EXPECT_FALSE(listing.has_more());
    EXPECT_TRUE(listing.is_open());

    // A further advance only sets ENOENT.
    errno = 0;
    listing.advance();
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(listing.has_more());
    EXPECT_TRUE(listing.is_open());

    listing.close();
    expect_closed(listing);
    // A repeated close changes nothing.
    listing.close();
    expect_closed(listing);
}

#ifndef _WIN32
// Creates nested directories below `base` so that the innermost one's path has exactly `length`
// characters, and returns that path.
std::string make_directory_of_length(const std::string& base, std::size_t length) {
    // `length` must equal the base's length or exceed it by at least 2, since each level needs a
    // "/" and one character.
    std::string path = base;
    while (path.size() < length) {
        std::size_t remaining = length - path.size();
        // `remaining` includes the "/" still to be added. With 202 left, a 200-character component
        // would use 201 and leave a single character, too few for another level; 199 is taken
        // instead and the last round adds "/d".
        std::size_t component = std::min<std::size_t>(200, remaining - 1);
        if (remaining - 1 - component == 1) {
            --component;  // leave room for one more "/x"
        }
        path += '/';
        path.append(component, 'd');
        // Each level is created as soon as it is named, because create_directory makes only the
        // last component of a path.
        fs::create_directory(path);
    }
    return path;
}
#endif  // !_WIN32

TEST_F(DirectoryListingTest, EntryPathsNearTheLimitAreRefusedWithoutWritingTheEntry) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows' ANSI file functions end paths at 260 characters, far below the listing's limit";
#else
    // 4090 + "/" + name must stay below 4095 characters: "ab" fits, "abc" does not.
    const std::string near = make_directory_of_length(root(), 4090);
    ASSERT_EQ(near.size(), 4090U);
    std::ofstream{near + "/ab"} << "x";
    std::ofstream{near + "/abc"} << "x";

    DirectoryListing listing;
    ASSERT_EQ(listing.open(near.c_str()), 0);
    // "ab" and ".." give 4090 + 1 + 2 = 4093 characters and are read; "abc" gives 4094 and is
    // refused. The border is the same as for the path passed to open.
    int reads = 0;
    while (listing.has_more()) {
        DirectoryEntry entry = sentinel_entry();
        errno = 0;
        const int result = listing.read_current(entry);
        if (result == 0) {
            ++reads;
            EXPECT_EQ(std::string{entry.path}.size(), near.size() + 1 + std::strlen(entry.name));
            EXPECT_NE(std::string{entry.name}, "abc");
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(errno, ENAMETOOLONG);
            EXPECT_TRUE(same_entry(entry, sentinel_entry()));
        }
        // A refused entry does not end the walk: the listing stays open and can step past it.
        listing.advance();
    }
    EXPECT_EQ(reads, 3);  // ".", ".." and "ab"

    // A path of 4093 characters opens, but none of its entries fits.
    const std::string longest = make_directory_of_length(near, 4093);
    // This directory is "dd" inside `near`, and its 4093-character path would itself be readable
    // there. Creating it before the loop above would have raised the count to 4.
    ASSERT_EQ(longest.size(), 4093U);
    ASSERT_EQ(listing.open(longest.c_str()), 0);
    ASSERT_TRUE(listing.has_more());
    DirectoryEntry entry = sentinel_entry();
    errno = 0;
    // Even the shortest name, ".", makes 4093 + 1 + 1 = 4095 characters, so it does not matter
    // which entry comes first.
    EXPECT_EQ(listing.read_current(entry), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_TRUE(same_entry(entry, sentinel_entry()));
#endif
}

TEST_F(DirectoryListingTest, KindFollowsSymbolicLinks) {
#ifdef _WIN32
    GTEST_SKIP() << "needs symbolic links and named pipes in a directory (POSIX; Wine has neither)";
#else
    make_directory("target_directory");
    make_file("target_file");
    fs::create_directory_symlink(root() + "/target_directory", root() + "/link_to_directory");
    fs::create_symlink(root() + "/target_file", root() + "/link_to_file");
    fs::create_symlink(root() + "/nowhere", root() + "/dangling_link");
    // Opening a pipe for reading normally blocks until a writer appears, so the kind has to be
    // found without opening the entry.
    ASSERT_EQ(::mkfifo((root() + "/pipe").c_str(), 0600), 0);

    DirectoryListing listing;
    ASSERT_EQ(listing.open(root().c_str()), 0);
    const std::vector<DirectoryEntry> entries = walk(listing);
    const struct {
        const char* name;
        std::int32_t is_directory;
    } cases[] = {
        {"link_to_directory", 1},
        {"link_to_file", 0},
        {"dangling_link", 0},
        {"pipe", 0},
    };
    // The walk has already required every read to succeed, so a dangling link is an entry of kind
    // 0 and not an error.
    for (const auto& c : cases) {
        const DirectoryEntry* entry = find_entry(entries, c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_EQ(entry->is_directory, c.is_directory) << c.name;
    }
#endif
}

#ifndef _WIN32
// The descriptors of this process that refer to `directory`.
std::vector<int> descriptors_on(const std::string& directory) {
    // Device and inode together identify the directory, whatever path it was opened by. An empty
    // result means "no descriptor" only while the directory exists, because a failed stat gives
    // the same, and numbers from 1024 up are not looked at.
    struct stat target {};
    if (::stat(directory.c_str(), &target) != 0) {
        return {};
    }
    std::vector<int> found;
    for (int descriptor = 0; descriptor < 1024; ++descriptor) {
        struct stat status {};
        if (::fstat(descriptor, &status) == 0 && status.st_dev == target.st_dev && status.st_ino == target.st_ino) {
            found.push_back(descriptor);
        }
    }
    return found;
}
#endif  // !_WIN32

TEST_F(DirectoryListingTest, SystemHandleIsReleasedExactlyOnce) {
#ifdef _WIN32
    GTEST_SKIP() << "counts the POSIX file descriptors open on the directory";
#else
    const std::string other = make_directory("other");
    {
        DirectoryListing listing;
        ASSERT_EQ(listing.open(root().c_str()), 0);
        EXPECT_EQ(descriptors_on(root()).size(), 1U);

        // Opening again releases the enumeration the listing still held.
        ASSERT_EQ(listing.open(other.c_str()), 0);
        EXPECT_TRUE(descriptors_on(root()).empty());
        EXPECT_EQ(descriptors_on(other).size(), 1U);

        listing.close();
        EXPECT_TRUE(descriptors_on(other).empty());

        // Another file now holds a descriptor, most likely the number just released; a second
        // close must leave it alone.
        const int unrelated = ::open(other.c_str(), O_RDONLY);
        ASSERT_GE(unrelated, 0);
        listing.close();
        EXPECT_EQ(descriptors_on(other), std::vector<int>{unrelated});
        ::close(unrelated);

        // Opened once more so that the destructor has an enumeration to release when the scope
        // ends.
        ASSERT_EQ(listing.open(root().c_str()), 0);
    }
    EXPECT_TRUE(descriptors_on(root()).empty());  // released by the destructor
#endif
}

TEST_F(DirectoryListingTest, SystemFailureDuringAdvanceSetsEioAndCloses) {
#ifndef __linux__
    GTEST_SKIP() << "replaces the directory's descriptor under the listing, which only Linux allows";
#else
    make_file("a");
    make_file("b");
    DirectoryListing listing;
    ASSERT_EQ(listing.open(root().c_str()), 0);
    const std::vector<int> descriptors = descriptors_on(root());
    ASSERT_EQ(descriptors.size(), 1U);

    // The few entries are already buffered; reading beyond them now hits a file that is no
    // directory, which the system reports as a failure rather than as the end.
    const int not_a_directory = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(not_a_directory, 0);
    // dup2 closes the directory's descriptor and puts /dev/null under the same number in one step,
    // so the listing goes on using its number without noticing.
    ASSERT_EQ(::dup2(not_a_directory, descriptors.front()), descriptors.front());
    ::close(not_a_directory);

    int advances = 0;
    while (listing.has_more() && advances < 100) {
        // Cleared in every round, so the value checked after the loop comes from the last advance
        // alone.
        errno = 0;
        listing.advance();
        ++advances;
    }
    // open already stands on the first entry, so three advances reach the other three and the
    // fourth has to ask the system again, which fails.
    EXPECT_EQ(advances, 4);  // ".", "..", "a", "b"
    EXPECT_EQ(errno, EIO);
    // A normal end would leave the listing open; a failure closes it, which lets callers tell the
    // two apart.
    expect_closed(listing);
#endif
}

}  // namespace
}  // namespace tabulon
