// sway's side of the combinations without sway: bindsym's syntax, the user's config read as
// sway reads it (includes, variables, blocks, modes), what is left alone, and the commands.
#include <gtest/gtest.h>

#include <fnmatch.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/linux/keys/sway.h"
#include "platform/linux/keys/sway_config.h"

namespace keyvane::sway {
namespace {

// Each of the letters S, A, C and W anywhere in mods turns on shift, alt, ctrl or win, in any
// order; the id and trigger come from the same helpers the program uses, so C("SC", "K") has the
// id "shift-ctrl-k" that the commands below embed.
Combination C(const std::string& mods, const std::string& key) {
    Modifiers m;
    m.shift = mods.find('S') != std::string::npos;
    m.alt = mods.find('A') != std::string::npos;
    m.ctrl = mods.find('C') != std::string::npos;
    m.win = mods.find('W') != std::string::npos;
    return {m, key, CombinationId(m, key), PreferredTrigger(m, key), "Row"};
}

// Files by absolute path; a glob matches them by fnmatch, as the shell's would.
class FakeFiles : public ConfigFiles {
public:
    // "/a/b/../c" as "/a/c".
    static std::string Normal(std::string path) {
        // Each "/../" is removed with the component before it: in "/a/b/../c" the match is at 4,
        // the '/' before it at 2, and erasing 5 characters from 2 drops "/b/.." to leave "/a/c".
        for (std::size_t up; (up = path.find("/../")) != std::string::npos;) {
            const std::size_t start = path.rfind('/', up - 1);
            path.erase(start, up + 3 - start);
        }
        return path;
    }

    // Path to contents; a path absent here reads as missing.
    std::map<std::string, std::string> files;
    // HOME starts set so that "~" and $HOME in includes expand to /home/u, which the cases' paths
    // assume.
    std::map<std::string, std::string> env{{"HOME", "/home/u"}};
    std::map<std::string, std::string> links;  // path -> the file it names

    // Only exact paths in files are found; a path listed only in links reads as missing here.
    std::optional<std::string> Read(const std::string& path) override {
        const auto it = files.find(path);
        return it != files.end() ? std::optional<std::string>(it->second) : std::nullopt;
    }
    std::vector<std::string> Glob(const std::string& wild) override {
        const std::string pattern = Normal(wild);
        std::vector<std::string> out;
        for (const auto& [path, text] : files) {
            if (fnmatch(pattern.c_str(), path.c_str(), FNM_PATHNAME) == 0) out.push_back(path);
        }
        for (const auto& [path, target] : links) {
            if (fnmatch(pattern.c_str(), path.c_str(), FNM_PATHNAME) == 0) out.push_back(path);
        }
        return out;
    }
    // A link answers with its target before any file of the same path is looked at; anything else
    // unknown is nullopt.
    std::optional<std::string> RealPath(const std::string& wild) override {
        const std::string path = Normal(wild);
        if (links.count(path) != 0) return links[path];
        if (files.count(path) != 0) return path;
        return std::nullopt;
    }
    std::optional<std::string> Env(const std::string& name) override {
        const auto it = env.find(name);
        return it != env.end() ? std::optional<std::string>(it->second) : std::nullopt;
    }
};

// Modifiers come out in the order Shift, Ctrl, Alt, Mod4 whatever order C was given, the win key
// is named Mod4, and a letter key is lowercase; a key with no bindsym name gives an empty string.
TEST(SwayKeys, CombinationsInBindsymsSyntax) {
    EXPECT_EQ(BindsymKeys(C("SC", "K")), "Shift+Ctrl+k");
    EXPECT_EQ(BindsymKeys(C("SACW", "F12")), "Shift+Ctrl+Alt+Mod4+F12");
    EXPECT_EQ(BindsymKeys(C("W", "7")), "Mod4+7");
    EXPECT_EQ(BindsymKeys(C("", "F13")), "");  // no key of the list: nothing to name
    // Each combination takes two bindings in the default mode, press and --release, whose nop
    // commands carry the id, the release one with ":up"; unbinding takes both back.
    EXPECT_EQ(BindCommands(C("SC", "K")),
              "mode default bindsym Shift+Ctrl+k nop keyvane:shift-ctrl-k; "
              "mode default bindsym --release Shift+Ctrl+k nop keyvane:shift-ctrl-k:up");
    EXPECT_EQ(UnbindCommands(C("A", "F5")), "mode default unbindsym Alt+F5; mode default unbindsym --release Alt+F5");
}

// Which of the list's combinations a config binds in the default mode: each case is a main
// config (at /home/u/.config/sway/config) with files beside it.
TEST(SwayConfig, TheDefaultModesBindingsAsSwayReadsThem) {
    // taken holds the ids expected to be bound, compared as a set; bindcodes is the expected count
    // of bindcode lines in the default mode, 0 unless a case says otherwise.
    struct Case {
        const char* what;
        std::string main;
        std::map<std::string, std::string> files;
        std::vector<std::string> taken;  // ids among those below
        int bindcodes = 0;
    };
    // Every case is checked against all eight, so a binding of something outside this list can
    // never show up in taken.
    const std::vector<Combination> tried = {C("W", "J"),  C("W", "K"), C("SC", "K"), C("A", "F5"),
                                            C("SW", "Q"), C("C", "7"), C("", "F1"),  C("CA", "T")};
    const std::string dir = "/home/u/.config/sway/";
    const Case cases[] = {
        {"a variable and a modifier's other names",
         "set $mod Mod4\nbindsym $mod+j exec foot\nbindsym Control+Mod1+t x\n",
         {},
         {"win-j", "alt-ctrl-t"}},
        {"key names and modifiers in any case",
         "bindsym mod4+SHIFT+Q kill\nbindsym ctrl+7 workspace 7\n",
         {},
         {"shift-win-q", "ctrl-7"}},
        {"the longest variable first; $$ and \\$ are no variable",
         "set $m Mod1\nset $mod Mod4\nbindsym $mod+k a\nbindsym $$mod+j b\nbindsym \\$mod+F1 c\n",
         {},
         {"win-k"}},
        {"a variable defined after its use does not count", "bindsym $mod+j a\nset $mod Mod4\n", {}, {}},
        {"flags, and the release binding too",
         "bindsym --to-code --no-repeat Mod4+j a\nbindsym --release Shift+Ctrl+k b\nbindsym --locked Alt+F5 c\n",
         {},
         {"win-j", "shift-ctrl-k", "alt-f5"}},
        {"a bindsym block, its brace on the next line",
         "set $mod Mod4\nbindsym\n\n{\n  $mod+j a\n  $mod+k b\n}\nbindsym Alt+F5 c\n",
         {},
         {"win-j", "win-k", "alt-f5"}},
        {"other modes do not count, the default mode written out does",
         "mode \"resize\" {\n  bindsym Mod4+j a\n  bindsym {\n    Mod4+k b\n  }\n}\n"
         "mode \"default\" bindsym Alt+F5 c\nmode --pango_markup default {\n  bindsym Ctrl+7 d\n}\n",
         {},
         {"alt-f5", "ctrl-7"}},
        {"a variable set inside a mode block counts everywhere after",
         "mode resize {\n  set $mod Mod4\n}\nbindsym $mod+j a\n",
         {},
         {"win-j"}},
        {"unbindsym takes a binding back, its own flags alone",
         "bindsym Mod4+j a\nbindsym --release Mod4+k b\nunbindsym Mod4+j\nunbindsym Mod4+k\n",
         {},
         {"win-k"}},
        {"continued lines, comments, blanks",
         "# bindsym Mod4+j a\n  bindsym Mod4+k \\\n    exec foot\n\n\tbindsym Alt+F5 x # not a comment\n",
         {},
         {"win-k", "alt-f5"}},
        {"mouse bindings, several keys, other modifiers, a group",
         "bindsym --whole-window Mod4+j a\nbindsym Mod4+j+k b\nbindsym Mod2+Ctrl+7 c\nbindsym Lock+Mod4+k d\n"
         "bindsym Group2+Alt+F5 e\nbindsym button1 f\n",
         {},
         {"alt-f5"}},
        {"xkb's other spellings of a key", "bindsym Mod4+0x006a a\nbindsym Ctrl+U0037 b\n", {}, {"win-j", "ctrl-7"}},
        {"a binding without its command is none", "bindsym Mod4+j\n", {}, {}},
        {"bindcode lines are counted, not compared",
         "bindcode Mod4+44 a\nbindcode 67 b\nmode x bindcode 12 c\n",
         {},
         {},
         2},
        {"includes: relative, a glob in order, ~, a variable of the environment, each once",
         "set $mod Mod4\ninclude config.d/*\ninclude ~/extra.conf\nunbindsym Ctrl+7\ninclude $HOME/extra.conf\n",
         {{dir + "config.d/10-vars", "set $alt Mod1\n"},
          {dir + "config.d/20-keys", "bindsym $mod+j a\ninclude ../more/*.conf\n"},
          {dir + "more/x.conf", "bindsym $alt+F5 b\n"},
          {"/home/u/extra.conf", "bindsym Ctrl+7 c\nbindsym Mod4+k d\n"}},
         {"win-j", "alt-f5", "win-k"}},
        {"an include that includes itself is read once",
         "include loop.conf\n",
         {{dir + "loop.conf", "bindsym Mod4+j a\ninclude loop.conf\n"}},
         {"win-j"}},
        {"an include with a command substitution is not run or read",
         "include \"$(echo x.conf)\"\ninclude `x.conf`\n",
         {{dir + "x.conf", "bindsym Mod4+j a\n"}},
         {}},
        {"a missing include changes nothing", "include nowhere/*\nbindsym Mod4+j a\n", {}, {"win-j"}},
        {"an include's variables count in the files after it",
         "include vars\nbindsym $mod+k a\n",
         {{dir + "vars", "set $mod Mod4\n"}},
         {"win-k"}},
    };
    // The main text is both handed over and stored at its path among the fake files, so relative
    // includes resolve beside it and the main file can be found by path like any other.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFiles files;
        files.files = c.files;
        files.files[dir + "config"] = c.main;
        const UserConfig config = ReadUserConfig(c.main, dir + "config", files);
        std::vector<std::string> taken;
        for (const Combination& t : tried) {
            if (UserBindingOf(config, t) != nullptr) taken.push_back(t.id);
        }
        // Both sides are sorted because only which combinations are bound matters, not the order
        // the config bound them in.
        std::vector<std::string> want = c.taken;
        std::sort(want.begin(), want.end());
        std::sort(taken.begin(), taken.end());
        EXPECT_EQ(taken, want);
        EXPECT_EQ(config.bindcodes, c.bindcodes);
    }
}

// The line recorded is the binding with its variables already replaced ($t as foot), and the file
// is the included one that held it, not the main config.
TEST(SwayConfig, ABindingSaysWhatWasRunAndWhere) {
    FakeFiles files;
    files.files["/c/keys"] = "set $t foot\nbindsym Mod4+Return exec $t\nbindsym Mod4+j exec $t -e top\n";
    const UserConfig config = ReadUserConfig("include /c/keys\n", "/c/config", files);
    const UserBinding* b = UserBindingOf(config, C("W", "J"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->line, "bindsym Mod4+j exec foot -e top");
    EXPECT_EQ(b->file, "/c/keys");
}

// Without the main config's path (sway's process could not be asked), relative includes
// cannot be found; absolute ones still are.
TEST(SwayConfig, WithoutTheMainPathOnlyAbsoluteIncludesAreRead) {
    // "/config.d/b" exists so that a relative include, with no main path to resolve against, is
    // shown not to fall back to the root directory.
    FakeFiles files;
    files.files["/etc/sway/config.d/a"] = "bindsym Mod4+j a\n";
    files.files["/config.d/b"] = "bindsym Mod4+k b\n";
    // The empty path stands for a main config whose location is unknown.
    const UserConfig config = ReadUserConfig("include /etc/sway/config.d/*\ninclude config.d/*\n", "", files);
    EXPECT_NE(UserBindingOf(config, C("W", "J")), nullptr);
    EXPECT_EQ(UserBindingOf(config, C("W", "K")), nullptr);
}

// Only HOME and XDG_CONFIG_HOME are known; any other variable, such as ${NONE}, expands to
// nothing.
TEST(SwayConfig, IncludeWordsAsTheShellMakesThem) {
    const auto env = [](const std::string& name) -> std::optional<std::string> {
        if (name == "HOME") return std::string("/home/u");
        if (name == "XDG_CONFIG_HOME") return std::string("/cfg");
        return std::nullopt;
    };
    using W = std::vector<std::string>;
    EXPECT_EQ(IncludeWords("~/a/*", env), W{"/home/u/a/*"});
    EXPECT_EQ(IncludeWords("$XDG_CONFIG_HOME/sway/${NONE}x", env), W{"/cfg/sway/x"});
    // Unquoted spaces split words; single quotes, double quotes and a backslash keep a space
    // inside one word, and "~" counts only at a word's start.
    EXPECT_EQ(IncludeWords("a b", env), (W{"a", "b"}));  // sway's quotes are gone by then
    EXPECT_EQ(IncludeWords("'my dir'/x \"$HOME\"/y a\\ b", env), (W{"my dir/x", "/home/u/y", "a b"}));
    EXPECT_EQ(IncludeWords("a~/b", env), W{"a~/b"});
    // A command substitution, in $(...) or backquotes and even inside quotes, yields no word at
    // all, so nothing is run or read.
    EXPECT_EQ(IncludeWords("$(rm -rf ~)", env), W{});
    EXPECT_EQ(IncludeWords("\"`id`\"", env), W{});
}

// The checks run in an order where each step changes one file or variable, so each result shows
// which place wins.
TEST(SwayConfig, TheMainConfigIsTheCommandLinesOrTheFirstOfSwaysPlaces) {
    FakeFiles files;
    files.env["XDG_CONFIG_HOME"] = "/cfg";
    files.files["/cfg/sway/config"] = "";
    files.files["/etc/sway/config"] = "";
    using A = std::vector<std::string>;
    // -c and --config are taken in every spelling (separate, "=", joined, or after other short
    // flags as in "-dc"); a relative path is made absolute against the working directory "/w".
    EXPECT_EQ(MainConfigPath(A{"sway", "-c", "/x/config"}, "/w", files), "/x/config");
    EXPECT_EQ(MainConfigPath(A{"sway", "--config", "rel/config"}, "/w", files), "/w/rel/config");
    EXPECT_EQ(MainConfigPath(A{"sway", "--config=/x/c"}, "/w", files), "/x/c");
    EXPECT_EQ(MainConfigPath(A{"sway", "-dc", "/x/c"}, "/w", files), "/x/c");
    EXPECT_EQ(MainConfigPath(A{"sway", "-c/x/c"}, "/w", files), "/x/c");
    // -D consumes its own argument and a bare -d names no config, so the search of sway's places
    // decides.
    EXPECT_EQ(MainConfigPath(A{"sway", "-D", "noscanout", "-d"}, "/w", files), "/cfg/sway/config");
    files.files["/home/u/.sway/config"] = "";
    // With both present, ~/.sway/config wins over $XDG_CONFIG_HOME/sway/config.
    EXPECT_EQ(MainConfigPath(A{"sway"}, "/w", files), "/home/u/.sway/config");
    files.env.erase("XDG_CONFIG_HOME");
    files.files.erase("/home/u/.sway/config");
    files.files.erase("/cfg/sway/config");
    files.files["/home/u/.config/sway/config"] = "";
    // With XDG_CONFIG_HOME unset, ~/.config/sway/config is the place looked at.
    EXPECT_EQ(MainConfigPath(A{"sway"}, "/w", files), "/home/u/.config/sway/config");
    files.files.erase("/home/u/.config/sway/config");
    // With nothing found and no arguments, /etc/sway/config is the answer.
    EXPECT_EQ(MainConfigPath(A{}, "", files), "/etc/sway/config");
}

// What one pass does: the free combinations bound once, ours that the list dropped unbound,
// the others left out with their reasons.
TEST(SwayPlan, BindsWhatIsFreeOnceAndUnbindsWhatTheListDropped) {
    // Traced: win-j is taken by the user's config, so it gets a reason; shift-ctrl-k is free and
    // is bound; alt-f5 is already ours and so is neither bound again nor unbound; f13 has no sway
    // name; ctrl-7 is ours but no longer wanted, so it is unbound.
    FakeFiles files;
    const UserConfig config = ReadUserConfig("bindsym Mod4+j exec foot\n", "/c/config", files);
    const std::vector<Combination> wanted = {C("W", "J"), C("SC", "K"), C("A", "F5"), C("", "F13")};
    const std::map<std::string, Combination> ours = {{"alt-f5", C("A", "F5")}, {"ctrl-7", C("C", "7")}};
    const Plan plan = PlanBinding(wanted, config, ours);
    ASSERT_EQ(plan.bind.size(), 1u);
    EXPECT_EQ(plan.bind[0].id, "shift-ctrl-k");
    ASSERT_EQ(plan.unbind.size(), 1u);
    EXPECT_EQ(plan.unbind[0].id, "ctrl-7");
    EXPECT_EQ(plan.why, (std::map<std::string, std::string>{{"win-j", "your sway config binds it"},
                                                            {"f13", "sway has no name for its key"}}));
}

}  // namespace
}  // namespace keyvane::sway
