#include "watcher/tick_policy.h"

namespace keyvane {

void TickPolicy::Starting(std::uint64_t revision, int row, bool anyKeyDown) {
    started_ = true;
    revision_ = revision;
    row_ = row;
    keyDown_ = anyKeyDown;
}

bool TickPolicy::Due(std::uint64_t revision, int row, bool anyKeyDown) const {
    // A key seen down by the last tick asks for one more, which sees it up or launches.
    return !started_ || revision != revision_ || row != row_ || keyDown_ || anyKeyDown;
}

}  // namespace keyvane
