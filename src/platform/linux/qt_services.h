// Services that lean on Qt: the locale, file icons and the pause.
#pragma once

#include <QIcon>
#include <QString>

#include <map>
#include <string>

#include "platform/services.h"
#include "ui/layout.h"

namespace keyvane {

inline QString Q(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string U(const QString& text) { return text.toUtf8().toStdString(); }
// A colour of the layout in a style sheet.
inline QString Css(layout::Rgb c) { return QString("rgb(%1, %2, %3)").arg(c.r).arg(c.g).arg(c.b); }

class QtLocale : public Locale {
public:
    std::string DecimalSeparator() override;
    std::string Lower(const std::string& text) override;
    std::string AnsiToUtf8(const std::string& bytes) override;
};

class ThreadPauser : public Pauser {
public:
    void Sleep(int ms) override;
};

// File icons from Qt's icon provider. A handle is an id into a map of icons that this
// source owns; files of one kind share one lookup, and every handle is released on its own.
class QtIconSource : public IconSource {
public:
    IconHandle Fetch(const std::string& file) override;
    void Release(IconHandle icon) override;
    // The icon of a handle, or a null icon for 0 or a released handle.
    QIcon IconOf(IconHandle icon) const;
    size_t LiveCount() const { return live_.size(); }
    int Lookups() const { return lookups_; }

private:
    std::map<IconHandle, QIcon> live_;
    std::map<QString, QIcon> byKind_;
    IconHandle next_ = 1;
    int lookups_ = 0;
};

}  // namespace keyvane
