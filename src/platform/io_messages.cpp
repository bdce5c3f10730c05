/*
 * Builds the error line for a file that could not be created, written or read, joining path and
 * ending into one string so that print_message is called once.
 */
#include "platform/io_messages.h"

#include <string>

#include "platform/console.h"

namespace tabulon {
namespace {

void report(std::string_view path, std::string_view what) {
    std::string text(path);
    text += what;
    print_message(text);
}

}  // namespace

void report_cannot_create(std::string_view path) { report(path, " cannot be created. Aborted\n"); }
void report_cannot_write(std::string_view path) { report(path, " cannot be written. Aborted\n"); }
void report_cannot_read(std::string_view path) { report(path, " cannot be read. Aborted\n"); }

}  // namespace tabulon
