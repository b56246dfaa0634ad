#pragma once

#include <exception>

namespace mk {

// The calling task was asked to stop (its stop token fired). Distinct from
// a transfer the HTTP client reports as cancelled, which is a transport
// failure like any other.
class TaskCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "task cancelled"; }
};

} // namespace mk
