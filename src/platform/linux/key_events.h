// How a key source wakes a sleeping view on Linux: a descriptor that turns readable when
// events wait. A view watches it and hands over to TakeEvents() whenever it does.
#pragma once

namespace keyvane {

class ShortcutTable;

class KeyEvents {
public:
    virtual ~KeyEvents() = default;
    // -1 when the source sends no events; its keyboard then answers AnyKeyDown() with true.
    virtual int EventDescriptor() const = 0;
    // Applies every event that waits; true when a key went down among them.
    virtual bool TakeEvents() = 0;
    // The table as it is now, at start and after every change: a source that must be told
    // which combinations to watch (the desktop portal) binds them here.
    virtual void Follow(const ShortcutTable& table) { (void)table; }
};

}  // namespace keyvane
