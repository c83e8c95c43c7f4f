// GNOME's custom shortcuts: the accelerator syntax as mutter reads it, the command as
// gnome-settings-daemon runs it (through GIO's own launcher), the entries planned against what
// GNOME holds, and the source itself over GSettings' memory backend with GNOME's real schemas.
#include <gio/gio.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/activation_channel.h"
#include "platform/linux/keys/gnome.h"
#include "platform/linux/keys/gnome_entries.h"
#include "platform/linux/keys/gnome_shell.h"
#include "platform/linux/keys/gnome_syntax.h"
#include "watcher/keys.h"

namespace keyvane {
namespace {

using gnome::Accelerator;

// Builds a Combination from the four modifier flags (shift, alt, ctrl, win, in Modifiers' order)
// and a key, with its id and trigger derived by the same functions the program uses. For example,
// Make(true, false, true, false, "K", ...) has the id "shift-ctrl-k" that the entry paths below
// are built from.
Combination Make(bool shift, bool alt, bool ctrl, bool win, const std::string& key, const std::string& names) {
    const Modifiers mods{shift, alt, ctrl, win};
    return {mods, key, CombinationId(mods, key), PreferredTrigger(mods, key), names};
}

// Modifiers are written in the fixed order Shift, Control, Alt, Super, and a letter key is written
// in lower case. A key outside the list's names, such as "F13", "Pause" or a lower-case "k", gives
// an empty text, so no entry is made for it.
TEST(GnomeSyntax, TheListsCombinationsInGnomesAcceleratorsAndKeysItHasNoNameFor) {
    struct {
        Modifiers mods;
        const char* key;
        const char* accelerator;
    } cases[] = {
        {{true, false, true, false}, "K", "<Shift><Control>k"},
        {{false, true, false, false}, "F5", "<Alt>F5"},
        {{false, false, false, true}, "7", "<Super>7"},
        {{true, true, true, true}, "F12", "<Shift><Control><Alt><Super>F12"},
        {{}, "Z", "z"},
        {{false, false, true, false}, "F13", ""},  // not a key of the list: GNOME is not told
        {{false, false, true, false}, "k", ""},
        {{false, false, true, false}, "Pause", ""},
    };
    // SCOPED_TRACE tags each failure with the key of the case, because all cases share one EXPECT.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(gnome::AcceleratorText(c.mods, c.key), c.accelerator);
    }
}

// These are bit flags and combine with '|'. Other stands for a modifier that maps to none of the
// four the list knows.
TEST(GnomeSyntax, AcceleratorsReadAsMutterReadsThem) {
    constexpr unsigned S = Accelerator::Shift, C = Accelerator::Control, A = Accelerator::Alt, W = Accelerator::Super,
                       O = Accelerator::Other;
    struct {
        const char* text;
        std::optional<Accelerator> read;
    } cases[] = {
        {"<Shift><Control>k", Accelerator{S | C, "k"}},
        {"<Primary><Shift>K", Accelerator{S | C, "k"}},  // key names in any case
        {"<ctrl><SHIFT>k", Accelerator{S | C, "k"}},
        {"<Ctl><Shft>k", Accelerator{S | C, "k"}},
        {"<Alt>F5", Accelerator{A, "f5"}},
        {"<Mod1>f5", Accelerator{A, "f5"}},
        {"<Meta>F5", Accelerator{A, "f5"}},  // Meta is Alt's modifier in the default map
        {"<Super>7", Accelerator{W, "7"}},
        {"<Hyper>7", Accelerator{W, "7"}},  // and Hyper Super's
        {"<Mod4>7", Accelerator{W, "7"}},
        {"<Mod5>7", Accelerator{O, "7"}},  // AltGr: none of the list's
        {"<Super><Shift>Page_Up", Accelerator{S | W, "page_up"}},
        {"<Release>k", Accelerator{0, "k"}},  // a name mutter does not know is skipped
        {"XF86AudioMute", Accelerator{0, "xf86audiomute"}},
        {"", std::nullopt},
        {"disabled", std::nullopt},
        {"<Super>", std::nullopt},
        {"<Super", std::nullopt},
        {"<Control>0x2d", std::nullopt},  // a keycode: only the keyboard map names its key
    };
    // Each text must give exactly the expected Accelerator, or nullopt where no key can be read:
    // an empty text, a modifier with no key, an unclosed '<', or a raw keycode.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(gnome::ParseAccelerator(c.text), c.read);
    }
    // What the list writes reads back as the combination.
    EXPECT_EQ(gnome::ParseAccelerator(gnome::AcceleratorText({true, true, true, true}, "Q")),
              (Accelerator{S | C | A | W, "q"}));
}

// The command goes the way gnome-settings-daemon sends it: every '%' doubled, then GIO's
// launcher for a command line, which expands '%' codes and splits by the shell's rules. The
// program must start from its exact path with "--activate <id>", whatever the path holds.
TEST(GnomeSyntax, TheCommandStartsTheProgramByItsExactPathThroughGnomesLauncher) {
    // mkdtemp replaces the XXXXXX in this writable array in place and creates the folder, so base
    // then holds the real path.
    char base[] = "/tmp/keyvane-gnome-command.XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    const std::string probe = std::string(base) + "/probe";
    {
        // The probe prints $0 and each argument on a line of its own into $PROBE_OUT, which
        // exposes how the launcher split and expanded the command.
        std::ofstream script(probe);
        script << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$PROBE_OUT\"\n";
    }
    // Without the execute bit the launcher could not run the probe through its symlink.
    chmod(probe.c_str(), 0755);
    // Each name tries one hazard inside the program's path: spaces, quotes, '%' codes, shell
    // expansions, a backslash, a comment sign, a leading dash, a tab, a tilde and non-ASCII bytes.
    const char* names[] = {"plain",       "two words", "it's",  "say \"hi\"", "100%",   "%f %u %%", "$HOME and `x`",
                           "back\\slash", "#hash",     "-dash", "tab\there",  "~tilde", "ünï"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string folder = std::string(base) + "/" + name;
        // Each name gets its own folder, so one case's argv file can never satisfy another case's
        // wait.
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        const std::string program = folder + "/keyvane";
        // The program is a symlink to the probe, so $0 is the path the command named. A wrong
        // quoting shows up as a different first line.
        ASSERT_EQ(symlink(probe.c_str(), program.c_str()), 0);
        const std::string out = folder + "/argv";
        // The launched child inherits this environment, which is how the probe learns where to
        // write.
        g_setenv("PROBE_OUT", out.c_str(), TRUE);

        // Every '%' is doubled here as gnome-settings-daemon does it, so the launcher's '%' code
        // expansion gives each one back. For example, "100%" becomes "100%%" here and "100%" again
        // in the child.
        std::string escaped;
        for (const char ch : gnome::ActivationCommand(program, "shift-ctrl-k")) {
            escaped += ch;
            if (ch == '%') escaped += '%';
        }
        GError* error = nullptr;
        // GIO parses the command line with the shell's quoting rules. A command that fails to
        // parse leaves app null and fills error.
        GAppInfo* app = g_app_info_create_from_commandline(escaped.c_str(), nullptr, G_APP_INFO_CREATE_NONE, &error);
        ASSERT_NE(app, nullptr) << error->message;
        // The launch does not wait for the child, which is why the result file is polled below.
        EXPECT_TRUE(g_app_info_launch(app, nullptr, nullptr, &error)) << (error != nullptr ? error->message : "");
        g_object_unref(app);
        std::string argv;
        // Polls every 10 ms, up to 500 times (about 5 s), until the probe has written something.
        for (int i = 0; i < 500 && argv.empty(); ++i) {
            usleep(10000);
            std::ifstream in(out);
            std::stringstream text;
            text << in.rdbuf();
            argv = text.str();
        }
        // The expected argv is the exact program path, then "--activate", then the id, each as one
        // argument whatever the folder name holds.
        EXPECT_EQ(argv, program + "\n--activate\nshift-ctrl-k\n");
    }
    g_unsetenv("PROBE_OUT");
    // Removes the whole temporary tree. base comes from the fixed template, so it holds no quote
    // that would break the single quotes.
    std::system(("rm -rf '" + std::string(base) + "'").c_str());
}

// GNOME Shell before 48 binds nothing for the portal, whatever portal answers there; a shell
// that did not say its version is taken for one of those (its custom shortcuts serve on all).
TEST(GnomeShellVersion, ThePortalServesFrom48OnAndCustomShortcutsWhereverTheShellRuns) {
    // A case holds whether a GNOME Shell is present and the version it reported. The shell flag
    // says whether custom shortcuts can serve, and the version gates the portal: "3.38.4" and
    // "47.2" are below 48, "48.alpha" is not, and an empty version counts as older.
    struct {
        GnomeShell shell;
        bool portal, custom;
    } cases[] = {
        {{false, ""}, true, false},       {{true, "43.9"}, false, true}, {{true, "47.2"}, false, true},
        {{true, "48.alpha"}, true, true}, {{true, "50.1"}, true, true},  {{true, ""}, false, true},
        {{true, "3.38.4"}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shell.version);
        // A WhyNot function returns an empty string when the route is usable, and otherwise the
        // reason, which is printed on failure.
        EXPECT_EQ(PortalWhyNot(c.shell).empty(), c.portal) << PortalWhyNot(c.shell);
        EXPECT_EQ(GnomeWhyNot(c.shell).empty(), c.custom);
    }
    EXPECT_EQ(PortalWhyNot({true, "43.9"}),
              "GNOME Shell 43.9 binds no shortcuts for the portal (GNOME does from 48 on)");
}

// --- the entries ----------------------------------------------------------------------------

const std::string kFolder(gnome::kEntryFolder);
// The user's own custom entry, which every plan must keep in place.
const std::string kUser = kFolder + "custom0/";
// The space in this path makes the command quote it, as in "'/opt/key vane/keyvane' --activate
// ...".
const std::string kProgram = "/opt/key vane/keyvane";

// Builds what GNOME holds: the list of entry paths, our entries keyed by path, and the
// accelerators already taken with the reason for each. Two are taken by GNOME itself and
// "<Super>t" by the user's Terminal entry.
gnome::Current Holding(std::vector<std::string> list, std::map<std::string, gnome::Entry> ours = {}) {
    return {std::move(list),
            std::move(ours),
            {{"<Super>7", gnome::GnomeUses("switch-to-application-7")},
             {"<Primary><Alt>Delete", gnome::GnomeUses("logout")},
             {"<Super>t", gnome::CustomUses(kUser, {"Terminal", "gnome-terminal", "<Super>t"})}}};
}

// Ours is the entry exactly as a plan would write it for the combination and program, so comparing
// against it shows whether anything differs.
gnome::Entry Ours(const Combination& c, const std::string& program = kProgram) {
    return {gnome::EntryName(c), gnome::ActivationCommand(program, c.id), gnome::AcceleratorText(c.mods, c.key)};
}

// A full write sets name, command and binding, in that order, at one path.
std::vector<gnome::Write> Writes(const std::string& path, const gnome::Entry& e) {
    return {{path, "name", e.name}, {path, "command", e.command}, {path, "binding", e.binding}};
}

// The trailing true marks a key as reset rather than set, which is how an entry is taken away.
std::vector<gnome::Write> Resets(const std::string& path) {
    return {{path, "name", "", true}, {path, "command", "", true}, {path, "binding", "", true}};
}

TEST(GnomeEntries, WhatGnomeOrAnotherEntryHoldsIsLeftAloneAndSaysWhy) {
    const Combination probe = Make(true, false, true, false, "K", "Probe, Twin");
    const Combination seven = Make(false, false, false, true, "7", "Seven");
    const Combination term = Make(false, false, false, true, "T", "Term");
    // "DELETE" is not a key name the list knows, so it is refused for having no GNOME name before
    // "<Primary><Alt>Delete" is ever compared.
    const Combination del = Make(false, true, true, false, "DELETE", "Odd");  // no GNOME name
    const gnome::Plan plan = gnome::PlanEntries({probe, seven, term, del}, Holding({kUser}), kProgram);
    EXPECT_EQ(plan.granted, std::vector<Combination>{probe});
    EXPECT_EQ(plan.why, (std::map<std::string, std::string>{{"win-7", "GNOME uses it (switch-to-application-7)"},
                                                            {"win-t", "another custom shortcut uses it (Terminal)"},
                                                            {"alt-ctrl-delete", "GNOME has no name for its key"}}));
    // The path of our entry is the entry folder plus "keyvane-", the combination's id and a '/'.
    const std::string path = kFolder + "keyvane-shift-ctrl-k/";
    EXPECT_EQ(plan.entries,
              Writes(path, {"Probe, Twin", "'/opt/key vane/keyvane' --activate shift-ctrl-k", "<Shift><Control>k"}));
    // The new path is appended after the existing ones, so the user's entry keeps its place.
    EXPECT_EQ(plan.list, (std::vector<std::string>{kUser, path}));
    EXPECT_TRUE(plan.listChanged);
    EXPECT_TRUE(plan.resets.empty());
}

// Each case: the entries as GNOME holds them, and what the plan keeps of the list.
TEST(GnomeEntries, OnlyWhatChangedIsWrittenOursOnceAndEveryOtherPathInItsPlace) {
    const Combination probe = Make(true, false, true, false, "K", "Probe");
    const Combination solo = Make(false, true, false, false, "F5", "Solo");
    const std::string p = kFolder + "keyvane-shift-ctrl-k/", s = kFolder + "keyvane-alt-f5/";
    const std::string other = kFolder + "custom1/";
    // Same name and binding but an old program path, so only the command differs.
    gnome::Entry moved = Ours(probe, "/old/place/keyvane");
    gnome::Entry renamed = Ours(probe);
    renamed.name = "Old name";
    // Each case pairs a starting state with the writes, the list and the resets the plan must
    // produce.
    struct Case {
        const char* what;
        std::vector<Combination> wanted;
        gnome::Current now;
        std::vector<gnome::Write> entries;
        std::vector<std::string> list;
        std::vector<gnome::Write> resets;
    } cases[] = {
        {"unchanged: nothing written",
         {probe},
         Holding({kUser, p, other}, {{p, Ours(probe)}}),
         {},
         {kUser, p, other},
         {}},
        {"a crash's leftovers: ours kept once where they were, the program's new path written, the rest taken away",
         {probe},
         Holding({p, kUser, s, p}, {{p, moved}, {s, Ours(solo)}}),
         {{p, "command", Ours(probe).command}},
         {p, kUser},
         Resets(s)},
        {"a renamed row: its name alone",
         {probe},
         Holding({kUser, p}, {{p, renamed}}),
         {{p, "name", "Probe"}},
         {kUser, p},
         {}},
        {"an edit: the old entry out, the new one at the end",
         {solo},
         Holding({p, kUser}, {{p, Ours(probe)}}),
         Writes(s, Ours(solo)),
         {kUser, s},
         Resets(p)},
        {"the exit: every entry of ours taken away, the others kept",
         {},
         Holding({kUser, p, other, s}, {{p, Ours(probe)}}),
         {},
         {kUser, other},
         [&] {
             // Resets follow the list's order, here p before s.
             auto r = Resets(p);
             auto more = Resets(s);
             r.insert(r.end(), more.begin(), more.end());
             return r;
         }()},
        {"a path that only starts like ours is another's",
         {},
         Holding({kFolder + "keyvane/", kFolder + "my-keyvane-x/"}),
         {},
         {kFolder + "keyvane/", kFolder + "my-keyvane-x/"},
         {}},
    };
    // listChanged is checked as true exactly when the planned list differs from the starting one.
    // In the crash case, {p, kUser, s, p} becomes {p, kUser}: the duplicate p is dropped and s,
    // which is not wanted, is reset.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const gnome::Plan plan = gnome::PlanEntries(c.wanted, c.now, kProgram);
        EXPECT_EQ(plan.entries, c.entries);
        EXPECT_EQ(plan.list, c.list);
        EXPECT_EQ(plan.listChanged, c.list != c.now.list);
        EXPECT_EQ(plan.resets, c.resets);
    }
}

// Newlines and tabs in a row's names become spaces, and an empty name falls back to "Keyvane". A
// custom entry without a name is described by its last path segment, here "custom3".
TEST(GnomeEntries, AnEntrysNameIsItsRowsNamesOnOneLine) {
    EXPECT_EQ(gnome::EntryName(Make(false, false, true, false, "K", "Mail, News")), "Mail, News");
    EXPECT_EQ(gnome::EntryName(Make(false, false, true, false, "K", "two\nlines\tand $(rm -rf ~)")),
              "two lines and $(rm -rf ~)");  // a name never reaches the command
    EXPECT_EQ(gnome::EntryName(Make(false, false, true, false, "K", "")), "Keyvane");
    EXPECT_EQ(gnome::CustomUses(kFolder + "custom3/", {"", "x", "<Super>t"}),
              "another custom shortcut uses it (custom3)");
}

// --- the source over GSettings ---------------------------------------------------------------

// GNOME's settings as the machine's schemas describe them, in memory; a folder for the channel.
class GnomeSource : public testing::Test {
protected:
    // Skips every test of the fixture when either schema is missing. media then stays null, which
    // TearDown checks before touching it.
    void SetUp() override {
        const char* needed[] = {"org.gnome.settings-daemon.plugins.media-keys", "org.gnome.shell.keybindings"};
        for (const char* schema : needed) {
            GSettingsSchema* s = g_settings_schema_source_lookup(g_settings_schema_source_get_default(), schema, TRUE);
            if (s == nullptr) GTEST_SKIP() << "GNOME's schemas are not installed (" << schema << ")";
            g_settings_schema_unref(s);
        }
        // The temporary folder serves as the lock folder, where the activation channel's socket is
        // made.
        char dir[] = "/tmp/keyvane-gnome-source.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        folder = dir;
        media = g_settings_new("org.gnome.settings-daemon.plugins.media-keys");
        // Each test starts from one user entry in the list.
        SetEntry(kUser, {"Terminal", "gnome-terminal", "<Super>t"});
        SetList({kUser});
    }
    // The early return covers a skipped SetUp, where media was never made.
    void TearDown() override {
        if (media == nullptr) return;
        g_settings_reset(media, "custom-keybindings");
        g_object_unref(media);
        std::system(("rm -rf '" + folder + "'").c_str());
    }

    // Reads an entry through the relocatable schema at its path. An entry that was reset reads
    // back its schema defaults, which the tests compare with an empty Entry.
    static gnome::Entry GetEntry(const std::string& path) {
        GSettings* s =
            g_settings_new_with_path("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding", path.c_str());
        auto get = [&](const char* key) {
            // g_settings_get_string returns a new copy, which is freed once it has been copied
            // into text.
            gchar* v = g_settings_get_string(s, key);
            std::string text = v;
            g_free(v);
            return text;
        };
        gnome::Entry e{get("name"), get("command"), get("binding")};
        g_object_unref(s);
        return e;
    }
    static void SetEntry(const std::string& path, const gnome::Entry& e) {
        GSettings* s =
            g_settings_new_with_path("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding", path.c_str());
        g_settings_set_string(s, "name", e.name.c_str());
        g_settings_set_string(s, "command", e.command.c_str());
        g_settings_set_string(s, "binding", e.binding.c_str());
        g_object_unref(s);
    }
    std::vector<std::string> List() const {
        gchar** v = g_settings_get_strv(media, "custom-keybindings");
        // The strv is null-terminated, and g_strv_length counts the strings before that null.
        std::vector<std::string> out(v, v + g_strv_length(v));
        g_strfreev(v);
        return out;
    }
    void SetList(const std::vector<std::string>& list) {
        std::vector<const gchar*> v;
        for (const std::string& p : list) v.push_back(p.c_str());
        // g_settings_set_strv needs the closing null to find the end of the array.
        v.push_back(nullptr);
        g_settings_set_strv(media, "custom-keybindings", v.data());
    }
    // Every bound report is collected for the test. Being told the source is unavailable fails the
    // test, since the fixture's GNOME must serve.
    std::unique_ptr<GnomeBindings> Source(std::vector<BindReport>& reports, std::string lockFolder) {
        DesktopBindings::Events e;
        e.bound = [&reports](const BindReport& r) { reports.push_back(r); };
        e.unavailable = [](const std::string& why, bool) { ADD_FAILURE() << "unavailable: " << why; };
        return std::make_unique<GnomeBindings>(
            kProgram, [lockFolder] { return lockFolder; }, e);
    }
    // Runs Qt's event loop in 20 ms slices for up to 5 s until done holds, then returns done's
    // last answer.
    static bool EventsUntil(const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    std::string folder;
    GSettings* media = nullptr;
};

// Bind reports at once, before any event loop runs, which is why the report count is asserted
// right after it.
TEST_F(GnomeSource, WritesItsEntriesBesideTheUsersTakesActivationsAndLeavesNothingBehind) {
    const Combination probe = Make(true, false, true, false, "K", "Probe");
    const Combination term = Make(false, false, false, true, "T", "Term");
    const Combination seven = Make(false, false, false, true, "7", "Seven");
    const std::string p = kFolder + "keyvane-shift-ctrl-k/", left = kFolder + "keyvane-alt-f5/";
    // A crash left an entry of ours behind, before the user's.
    SetEntry(left, {"Gone", "'/old/keyvane' --activate alt-f5", "<Alt>F5"});
    SetList({left, kUser});

    std::vector<BindReport> reports;
    auto source = Source(reports, folder);
    source->Bind({probe, term, seven});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].granted, std::vector<Combination>{probe});
    EXPECT_EQ(reports[0].why.at("win-t"), "another custom shortcut uses it (Terminal)");
    EXPECT_EQ(reports[0].why.at("win-7"), "GNOME uses it (switch-to-application-7)");
    EXPECT_EQ(List(), (std::vector<std::string>{kUser, p}));
    EXPECT_EQ(GetEntry(p),
              (gnome::Entry{"Probe", "'/opt/key vane/keyvane' --activate shift-ctrl-k", "<Shift><Control>k"}));
    EXPECT_EQ(GetEntry(left), gnome::Entry{});
    EXPECT_EQ(GetEntry(kUser), (gnome::Entry{"Terminal", "gnome-terminal", "<Super>t"}));

    // An activation through the channel holds the keys, on the GUI thread; one of a
    // combination GNOME did not take is refused.
    EXPECT_EQ(SendActivation(folder, "win-t").code, 1);
    EXPECT_EQ(SendActivation(folder, "shift-ctrl-k").code, 0);
    // The activation reaches the keys only on the GUI thread, so events must be processed before
    // LControl reads as down.
    EXPECT_TRUE(EventsUntil([&] { return source->Keys().IsDown(vk::LControl); }));
    EXPECT_TRUE(source->Keys().IsDown('K') && !source->Keys().IsDown('T'));

    // An edit moves the entry.
    const Combination moved = Make(true, true, true, false, "K", "Probe");
    // Rebinding with new modifiers changes the id, so the entry moves to a new path and the old
    // one is reset.
    source->Bind({moved});
    const std::string m = kFolder + "keyvane-shift-alt-ctrl-k/";
    EXPECT_EQ(List(), (std::vector<std::string>{kUser, m}));
    EXPECT_EQ(GetEntry(m).binding, "<Shift><Control><Alt>k");
    EXPECT_EQ(GetEntry(p), gnome::Entry{});

    // Destroying the source takes its entries out of GNOME and closes the channel.
    source.reset();
    EXPECT_EQ(List(), std::vector<std::string>{kUser});
    EXPECT_EQ(GetEntry(m), gnome::Entry{});
    EXPECT_EQ(GetEntry(kUser), (gnome::Entry{"Terminal", "gnome-terminal", "<Super>t"}));
    EXPECT_EQ(SendActivation(folder, "shift-alt-ctrl-k").code, 1);  // the channel went with it
    struct stat st {};
    // lstat failing shows the socket file itself was removed.
    EXPECT_NE(lstat(ActivationSocketPath(folder).c_str(), &st), 0);
}

TEST_F(GnomeSource, WithoutTheInstanceLockNothingIsWrittenAndTheNextDesktopIsAsked) {
    std::string why;
    bool failed = false;
    DesktopBindings::Events e;
    // The comma operator stores both the reason and the failure flag.
    e.unavailable = [&](const std::string& w, bool f) { why = w, failed = f; };
    e.bound = [](const BindReport&) { ADD_FAILURE() << "bound"; };
    {
        // An empty lock folder stands for not holding the single-instance lock.
        GnomeBindings source(
            kProgram, [] { return std::string(); }, e);
        // The source is destroyed at the end of this block, so the checks below see what it left
        // behind.
        source.Bind({Make(false, false, true, false, "K", "Probe")});
    }
    EXPECT_NE(why.find("single-instance lock"), std::string::npos) << why;
    EXPECT_TRUE(failed);
    // Only the user's entry remains, so nothing was written.
    EXPECT_EQ(List(), std::vector<std::string>{kUser});
}

}  // namespace
}  // namespace keyvane

int main(int argc, char** argv) {
    // GNOME's schemas over a backend of the test's own: nothing reaches the user's settings.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    // Created before any test, because the fixture's event loop and the activation channel run on
    // it.
    QCoreApplication app(argc, argv);
    // InitGoogleTest removes its own flags from argv after Qt has seen them.
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
