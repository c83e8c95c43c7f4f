// The signals that end a desktop program from outside: SIGTERM (the session's end at logout),
// SIGHUP and SIGINT.
#pragma once

namespace keyvane {

// From now on those signals end the program as its Exit does: the event loop ends, and
// everything is taken down in order, so that what a key source wrote into the desktop's
// settings is taken back. Needs the application object; call once.
void QuitOnSignals();

}  // namespace keyvane
