#pragma once

#include <stdexcept>
#include <string>

namespace keyvane {

// The one error type of the core. Views catch it at every handler boundary and show the
// default error box; start-up catches what escapes to the entry point.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace keyvane
