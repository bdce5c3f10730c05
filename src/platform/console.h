// Everything the tool tells its user goes to standard output through here.
#pragma once

#include <string>
#include <string_view>

#include "platform/refusal.h"

namespace tabulon {

void print_message(std::string_view text);

// Prints a refusal: its text, then its hint on standard error.
void print_refusal(const Refusal& refusal);

// While one lives, the messages its thread prints are collected instead of printed: for callers
// (the Python module) that hand them on their own way. Each thread has its own; a nested one
// collects until it ends, then the outer one again. Threads the tool starts print nothing: the
// thread that started them reports once they are done.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    const std::string& text() const { return text_; }

private:
    std::string text_;
    std::string* previous_;
};

// Makes the standard streams safe before anything else is opened: a closed standard
// descriptor is opened on the null device, so that no file the tool opens takes its number,
// and a file-size limit makes writes fail instead of killing the process.
void prepare_standard_streams();

// Flushes standard output. False, after one line on standard error that names the failure,
// when any message or the flush could not be written.
bool finish_standard_output();

// Standard error, for what is not one of the run's messages: a hint on how to call the tool, the
// forms a time may take, a warning about what a run does. The progress line is erased first.
void print_error(std::string_view text);

}  // namespace tabulon
