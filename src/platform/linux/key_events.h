// How a key source wakes a sleeping view on Linux: a descriptor that turns readable when
// events wait. A view watches it and hands over to TakeEvents() whenever it does.
#pragma once

namespace keyvane {

class KeyEvents {
public:
    virtual ~KeyEvents() = default;
    // -1 when the source sends no events; its keyboard then answers AnyKeyDown() with true.
    virtual int EventDescriptor() const = 0;
    // Applies every event that waits; true when a key went down among them.
    virtual bool TakeEvents() = 0;
};

}  // namespace keyvane
