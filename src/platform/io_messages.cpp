/*
 * Builds the refusals for a file that could not be created, written or read, keeping the system's
 * cause beside the text so that a caller decides whether it is shown.
 */
#include "platform/io_messages.h"

#include <string>

#include "platform/console.h"
#include "platform/error_numbers.h"

namespace tabulon {
namespace {

Refusal refusal(std::string_view path, std::string_view what, int error) {
    std::string text(path);
    text += what;
    return Refusal(std::move(text), cause_text(error));
}

}  // namespace

Refusal cannot_create(std::string_view path, int error) {
    return refusal(path, " cannot be created. Aborted\n", error);
}
Refusal cannot_write(std::string_view path, int error) { return refusal(path, " cannot be written. Aborted\n", error); }
Refusal cannot_read(std::string_view path, int error) { return refusal(path, " cannot be read. Aborted\n", error); }

Refusal with_cause_shown(Refusal refusal) {
    constexpr std::string_view ending = ". Aborted";
    // Searched from the end, since the path in front may contain the same words; a text without
    // this ending is returned as it came.
    const std::size_t at = refusal.text.rfind(ending);
    if (!refusal.cause.empty() && at != std::string::npos) refusal.text.insert(at, ": " + refusal.cause);
    return refusal;
}

// No error number is passed here, so these refusals carry no cause.
void report_cannot_create(std::string_view path) { print_refusal(cannot_create(path)); }
void report_cannot_write(std::string_view path) { print_refusal(cannot_write(path)); }
void report_cannot_read(std::string_view path) { print_refusal(cannot_read(path)); }

}  // namespace tabulon
