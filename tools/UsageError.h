#pragma once

#include <stdexcept>

// A bad option or value on a tool's command line; what() is a one-line message naming it.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
