#include "platform/linux/user_locale.h"

#include <QLocale>

#include "platform/linux/qt_text.h"
#include "store/decode.h"

namespace keyvane {

std::string QtLocale::DecimalSeparator() { return U(QLocale::system().decimalPoint()); }

std::string QtLocale::Lower(const std::string& text) { return U(Q(text).toLower()); }

// Lists written by hand here come from UTF-8 editors; those from Windows are Windows-1252.
std::string QtLocale::AnsiToUtf8(const std::string& bytes) { return Utf8OrWindows1252ToUtf8(bytes); }

}  // namespace keyvane
