// Text and colours across the edge to Qt: the core's UTF-8 strings, the layout's colours.
#pragma once

#include <QColor>
#include <QString>

#include <string>
#include <string_view>

#include "ui/layout.h"

namespace keyvane {

inline QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline std::string U(const QString& text) { return text.toUtf8().toStdString(); }
// A colour of the layout. The views paint with it rather than through style sheets: the first
// style sheet puts a style-sheet style with caches of its own over every widget.
inline QColor Colour(layout::Rgb c) { return QColor(c.r, c.g, c.b); }
inline layout::Rgb RgbOf(const QColor& c) { return {c.red(), c.green(), c.blue()}; }

}  // namespace keyvane
