// sway's side of a combination: its name in bindsym's syntax, and which combinations the
// user's sway config binds, read as sway reads it (the text it loaded, the files its include
// lines name, its variables, its blocks), so that Keyvane never binds over one of them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "watcher/bindings.h"

namespace keyvane::sway {

// The combination in bindsym's syntax ("Shift+Ctrl+k", "Mod4+F5"); empty for a key that sway
// has no name for.
std::string BindsymKeys(const Combination& c);

// A binding of the user's config in the default mode, one of a single key.
// (Bindings with a modifier that no row has, Lock, Mod2, Mod3 or Mod5, are left out: sway
// compares every modifier, so they never stand in a row's way.)
struct UserBinding {
    Modifiers mods;
    std::string key;      // lower case: "k", "f5"
    std::string variant;  // what makes it another binding to sway: "--release", "--locked"...
    std::string line;     // as sway ran it, variables replaced: "bindsym Mod4+k exec foot"
    std::string file;     // the file it is in
};

struct UserConfig {
    std::vector<UserBinding> bindings;
    // bindcode lines of the default mode: a key code is a key only through the keymap, so they
    // are not compared.
    int bindcodes = 0;
};

// What reading the config needs of the machine, so that a test can give files of its own.
class ConfigFiles {
public:
    // The file's text; none for a file that is missing, unreadable or not a plain file.
    virtual std::optional<std::string> Read(const std::string& path) = 0;
    // The paths that match a glob pattern (an absolute one), sorted; none when none does.
    virtual std::vector<std::string> Glob(const std::string& pattern) = 0;
    // The canonical path of an existing file, which sway includes only once.
    virtual std::optional<std::string> RealPath(const std::string& path) = 0;
    // A variable of sway's environment, for include lines ("$HOME", "~").
    virtual std::optional<std::string> Env(const std::string& name) = 0;

protected:
    ~ConfigFiles() = default;
};

// Reads the config sway loaded: `main` is its text (sway's answer to GET_CONFIG), `mainPath`
// the file it came from, whose folder relative include lines start from ("" when unknown:
// only absolute ones are read).
UserConfig ReadUserConfig(std::string_view main, const std::string& mainPath, ConfigFiles& files);

// The user's binding of that combination in the default mode, if any.
const UserBinding* UserBindingOf(const UserConfig& config, const Combination& c);

// The words of an include line's argument as sway's shell-like expansion makes them: quotes
// removed, "~" and "$NAME" expanded, split at blanks; none for a command substitution, which
// is not run.
std::vector<std::string> IncludeWords(std::string_view argument,
                                      const std::function<std::optional<std::string>(const std::string&)>& env);

// The config file sway started from: the one its command line names (relative to its working
// folder), else the first of sway's own list that exists. Empty when none does.
std::string MainConfigPath(const std::vector<std::string>& swayArgs, const std::string& swayCwd, ConfigFiles& files);

}  // namespace keyvane::sway
