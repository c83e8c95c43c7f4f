// Text and colours across the edge to Qt: the core's UTF-8 strings, the layout's colours.
#pragma once

#include <QString>

#include <string>

#include "ui/layout.h"

namespace keyvane {

inline QString Q(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string U(const QString& text) { return text.toUtf8().toStdString(); }
// A colour of the layout in a style sheet.
inline QString Css(layout::Rgb c) { return QString("rgb(%1, %2, %3)").arg(c.r).arg(c.g).arg(c.b); }

}  // namespace keyvane
