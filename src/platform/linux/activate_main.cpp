// keyvane-activate: `keyvane --activate <id>` alone, for the command of a desktop's shortcut,
// which runs on every press and at the key repeat rate while the keys are held. Without Qt and
// the libraries it brings, a call costs about what starting any process does.
#include "platform/linux/activation_channel.h"

int main(int argc, char** argv) { return keyvane::ActivateFromCommandLine(argc, argv); }
