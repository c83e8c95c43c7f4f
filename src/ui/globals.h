#pragma once

namespace keyvane {

class TFMain;
class TFShortcut;
class TFAbout;
class TFOptions;

// Set by start-up (and by tests) for the whole run; the dialogs reach the table through FMain.
extern TFMain* FMain;
extern TFShortcut* FShortcut;
extern TFAbout* FAbout;
extern TFOptions* FOptions;

}  // namespace keyvane
