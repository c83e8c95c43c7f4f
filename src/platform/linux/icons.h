// File icons from Qt's icon provider.
#pragma once

#include <QIcon>
#include <QString>

#include <map>
#include <string>

#include "platform/services.h"

namespace keyvane {

// A handle is an id into a map of icons that this source owns; files of one kind share one
// lookup, and every handle is released on its own.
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
