// What every table write gives back: done with the tables it counts, nothing to do, or gave up.
#pragma once

#include <cstdint>

namespace tabulon {

// How a converter call ended: it wrote its table, found nothing to convert (a missing raw file
// is no error), or printed a message and gave up.
enum class ConverterOutcome { done, nothing_to_do, gave_up };

struct ConverterResult {
    ConverterOutcome outcome = ConverterOutcome::nothing_to_do;
    // What the count line counts for the call: one per table completed (the grouped table
    // counts one per channel in it); 0 unless done.
    std::int32_t tables = 0;

    static ConverterResult done(std::int32_t tables = 1) { return {ConverterOutcome::done, tables}; }
    static ConverterResult nothing_to_do() { return {}; }
    static ConverterResult gave_up() { return {ConverterOutcome::gave_up, 0}; }
    bool operator==(const ConverterResult&) const = default;
};

// The sum of the calls of one directory pass.
struct PassResult {
    std::int32_t tables = 0;
    int gave_up = 0;  // calls that gave up

    PassResult& operator+=(const ConverterResult& result) {
        tables += result.tables;
        if (result.outcome == ConverterOutcome::gave_up) ++gave_up;
        return *this;
    }
};

}  // namespace tabulon
