// Why a run, or a step of it, does not go on: the message the tool prints, and the system's own
// words for the cause where it gave some. Every step that can refuse hands one of these back up
// to the command line (or the Python module), which prints it; nothing below prints a refusal
// it also returns.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tabulon {

struct Refusal {
    Refusal() = default;
    explicit Refusal(std::string text_, std::string cause_ = {}, std::string hint_ = {}, bool counted_ = false)
        : text(std::move(text_)), cause(std::move(cause_)), hint(std::move(hint_)), counted(counted_) {}

    std::string text;      // as printed, with its line end where the message has one
    std::string cause;     // the system's words ("Permission denied"), or "" when it gave none
    std::string hint;      // a further line for standard error, or ""
    bool counted = false;  // the run's count line ("0 file converted") still follows it

    bool operator==(const Refusal&) const = default;
};

// A value, or the refusal that stands in its place.
template <typename T>
class Refused {
public:
    Refused(T value) : state_(std::move(value)) {}            // NOLINT(google-explicit-constructor)
    Refused(Refusal refusal) : state_(std::move(refusal)) {}  // NOLINT(google-explicit-constructor)

    explicit operator bool() const { return std::holds_alternative<T>(state_); }
    T& operator*() { return std::get<T>(state_); }
    const T& operator*() const { return std::get<T>(state_); }
    T* operator->() { return &std::get<T>(state_); }
    const T* operator->() const { return &std::get<T>(state_); }
    const Refusal& refusal() const { return std::get<Refusal>(state_); }

private:
    std::variant<T, Refusal> state_;
};

}  // namespace tabulon
