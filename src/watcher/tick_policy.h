// When the main window's tick has to run. A tick with no key down can launch nothing: every
// row needs its key down. What such a tick still does (the edit buttons, /auto, About once,
// a flag that does not parse) depends only on the table, the selected row and the start. So
// a view may sleep while no key is down, provided that it ticks
//  - once at start,
//  - after every change of the table or of the selected row,
//  - every interval from the moment a key goes down until the tick that sees every key up.
#pragma once

#include <cstdint>

namespace keyvane {

class TickPolicy {
public:
    // What a tick is about to see: the table's revision, the selected row and whether any
    // key is down.
    void Starting(std::uint64_t revision, int row, bool anyKeyDown);
    // Whether another tick is due, given what the window holds now and whether a key is down
    // or went down since the last tick.
    bool Due(std::uint64_t revision, int row, bool anyKeyDown) const;

private:
    bool started_ = false;
    std::uint64_t revision_ = 0;
    int row_ = 0;
    bool keyDown_ = false;  // at the last tick
};

}  // namespace keyvane
