// Reading compressed tables back, with libraries other than the one that wrote gzip (zlib reads
// what libdeflate writes) and libzstd's decoder: every member or frame of a file, in order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/e2e_fixture.h"

namespace tabulon::testing {

// True when this build can read compressed tables back (and the tool writes them).
bool can_decompress();

// The bytes of every gzip member (or zstd frame) of `bytes`, one after the other, and how many
// there were; none when `bytes` is not a whole valid stream.
struct Decompressed {
    std::string bytes;
    int streams = 0;
};
std::optional<Decompressed> gunzip(std::string_view bytes);
std::optional<Decompressed> unzstd(std::string_view bytes);

// `tables` with every "X.csv.gz" or "X.csv.zst" (`suffix`) decompressed under the name "X.csv";
// an invalid stream fails the current test and is kept as it is.
Tables decompressed_tree(const Tables& tables, std::string_view suffix);

}  // namespace tabulon::testing
