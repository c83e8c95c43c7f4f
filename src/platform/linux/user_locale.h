// The user's locale, from Qt.
#pragma once

#include <string>

#include "platform/services.h"

namespace keyvane {

class QtLocale : public Locale {
public:
    std::string DecimalSeparator() override;
    std::string Lower(const std::string& text) override;
    std::string AnsiToUtf8(const std::string& bytes) override;
};

}  // namespace keyvane
