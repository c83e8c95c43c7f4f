// Helpers that the Linux platform tests share.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace keyvane::test {

// Sets environment variables for a scope (a null value unsets one) and puts them back after.
class ScopedEnv {
public:
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> vars) {
        for (const auto& [name, value] : vars) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
            if (value != nullptr) {
                setenv(name, value, 1);
            } else {
                unsetenv(name);
            }
        }
    }
    ~ScopedEnv() {
        for (const Saved& v : saved_) {
            if (v.set) {
                setenv(v.name.c_str(), v.value.c_str(), 1);
            } else {
                unsetenv(v.name.c_str());
            }
        }
    }

private:
    struct Saved {
        std::string name;
        bool set;
        std::string value;
    };
    std::vector<Saved> saved_;
};

}  // namespace keyvane::test
