/*
 * Win32Locale fetches the decimal separator once and keeps it in `separator_`.
 */
#pragma once

#include <optional>

#include "platform/services.h"

namespace keyvane {

class Win32Locale : public Locale {
public:
    std::string DecimalSeparator() override;  // read once
    std::string Lower(const std::string& text) override;
    std::string AnsiToUtf8(const std::string& bytes) override;

private:
    std::optional<std::string> separator_;
};

}  // namespace keyvane
