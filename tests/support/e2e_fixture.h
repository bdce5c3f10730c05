// What the end-to-end test files share: the names they take from support/, a map of tables, the
// start their datasets are built on, the tool's version as datasets and messages give it, and a
// dataset of two recordings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "support/test_files.h"
#include "tabulon_version.h"

namespace tabulon::testing {

// Tables (or any files) by their path relative to a directory.
using Tables = std::map<std::string, std::string>;

// The dataset start of every test dataset: 1171875000 s after 1970, 2007-02-19T08:50:00Z.
inline constexpr std::int64_t dataset_start = 300000000000;

// The tool's version, and the versions of a newer decoder that it refuses.
inline const std::string tool_version = TABULON_VERSION;
inline std::string version_text(int major, int minor, int patch) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}
inline const std::string newer_patch_version =
    version_text(TABULON_VERSION_MAJOR, TABULON_VERSION_MINOR, TABULON_VERSION_PATCH + 1);
inline const std::string newer_minor_version = version_text(TABULON_VERSION_MAJOR, TABULON_VERSION_MINOR + 1, 0);

// Two recordings, record_a (one second after the dataset start) and record_b (ten seconds
// after), each with a heart rate of two samples and an event stream of one event.
inline void add_two_recordings(DatasetDir& data) {
    data.input("info.json", info_json(dataset_start));
    for (const std::string recording : {"record_a", "record_b"}) {
        const std::int64_t start = dataset_start + (recording == "record_a" ? 256 : 2560);
        data.input(recording + "/info.json", info_json(start));
        data.input(recording + "/heart_rate.wav", wav_bytes({70, 71}));
        data.input(recording + "/QRS.hxd", hxd_bytes({{256, 1}}));
    }
}

}  // namespace tabulon::testing

// The names the end-to-end tests use unqualified.
namespace tabulon {
namespace fs = std::filesystem;
using testing::add_two_recordings;
using testing::dataset_start;
using testing::DatasetDir;
using testing::hxd_bytes;
using testing::info_json;
using testing::Tables;
using testing::TempDir;
using testing::tool_version;
using testing::wav_bytes;
}  // namespace tabulon
