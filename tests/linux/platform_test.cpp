// The Linux platform pieces that need no display: key mapping, the autostart entry, the
// launch argv and spawning, and the single-instance lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "fakes.h"
#include "platform/linux/autostart.h"
#include "platform/linux/files.h"
#include "platform/linux/list_rights.h"
#include "platform/linux/keys/keymap.h"
#include "platform/linux/icons.h"
#include "platform/linux/user_locale.h"
#include "platform/linux/shell.h"
#include "platform/linux/system.h"
#include "list_io.h"
#include "store/table.h"
#include "platform/linux/unique_fd.h"

// Last: its macros (Status, Success...) clash with names in the headers above.
#include <X11/Xlib.h>

namespace keyvane {
namespace {

using test::TempDir;

// Server mappings as Xvfb holds them after `setxkbmap -layout ...` (xkb-data 2.35), for the
// keys that matter: keycode, then each group's shift levels ("-" is no keysym). Keys with one
// group (the modifiers, F-keys, keypad) wrap into every group.
const char* const kCommonKeys[] = {
    "50 | Shift_L",
    "62 | Shift_R",
    "37 | Control_L",
    "105 | Control_R",
    "64 | Alt_L Meta_L",
    "133 | Super_L",
    "206 | - Super_L",
    "134 | Super_R",
    "67 | F1 F1 F1 F1 XF86Switch_VT_1",
    "96 | F12 F12 F12 F12 XF86Switch_VT_12",
    "87 | KP_End KP_1",
};
// The us,de table: group 0 is US and group 1 German, so keycodes 29 and 52 carry y and z in
// swapped order between the groups. The "- -" pads each US group to the German group's four
// levels, since Mapping takes one width per key.
const char* const kUsDe[] = {
    "10 | 1 exclam - - | 1 exclam onesuperior exclamdown",
    "19 | 0 parenright - - | 0 equal braceright degree",
    "24 | q Q - - | q Q at Greek_OMEGA",
    "25 | w W - - | w W U017F section",
    "29 | y Y - - | z Z leftarrow yen",
    "38 | a A - - | a A ae AE",
    "47 | semicolon colon - - | odiaeresis Odiaeresis dead_doubleacute dead_belowdot",
    "52 | z Z - - | y Y guillemotright U203A",
    "58 | m M - - | m M mu masculine",
    "108 | Alt_R Meta_R | ISO_Level3_Shift -",
};
// The fr,us table: French in group 0 puts the ampersand unshifted and the digit on Shift for
// keycode 10, and moves a, q, z, w and m to other keycodes. Keycode 108 has one group and reaches
// group 1 only by wrapping.
const char* const kFrUs[] = {
    "10 | ampersand 1 onesuperior exclamdown | 1 exclam - -",
    "19 | agrave 0 at degree | 0 parenright - -",
    "24 | a A ae AE | q Q - -",
    "25 | z Z guillemotleft less | w W - -",
    "29 | y Y leftarrow yen | y Y - -",
    "38 | q Q at Greek_OMEGA | a A - -",
    "47 | m M mu masculine | semicolon colon - -",
    "52 | w W lstroke Lstroke | z Z - -",
    "58 | comma question dead_acute dead_doubleacute | m M - -",
    "108 | ISO_Level3_Shift",
};
// Two levels per group. In group 1, keycodes 24, 38 and 52 carry Cyrillic letters, so no key of
// that group carries Q, A or Z. Keycode 10 has a single group.
const char* const kUsRu[] = {
    "10 | 1 exclam",
    "24 | q Q | Cyrillic_shorti Cyrillic_SHORTI",
    "38 | a A | Cyrillic_ef Cyrillic_EF",
    "52 | z Z | Cyrillic_ya Cyrillic_YA",
};

// Builds a KeyboardMapping from kCommonKeys followed by the given table. Each line must start with
// a keycode and then "|". Each "|" opens a new group, and each later word is a keysym of that
// group, with "-" giving 0. Example: "29 | y Y - - | z Z leftarrow yen" gives keycode 29, 2
// groups, width 4 and 8 syms.
template <size_t N>
KeyboardMapping Mapping(const char* const (&layout)[N]) {
    KeyboardMapping m;
    std::vector<std::string> lines(std::begin(kCommonKeys), std::end(kCommonKeys));
    lines.insert(lines.end(), std::begin(layout), std::end(layout));
    for (const std::string& line : lines) {
        std::istringstream in(line);
        KeyboardMapping::Key key;
        in >> key.keycode;
        // One vector per group, filled in the order the words come; the first "|" must precede any
        // keysym, since words go into groups.back().
        std::vector<std::vector<KeySymValue>> groups;
        for (std::string word; in >> word;) {
            if (word == "|") {
                groups.emplace_back();
            } else {
                // XStringToKeysym needs no display connection, so these tests run without a
                // server.
                groups.back().push_back(word == "-" ? 0 : XStringToKeysym(word.c_str()));
            }
        }
        key.groups = static_cast<int>(groups.size());
        // Width is the size of group 0 and syms holds the groups one after another, so every group
        // of a line needs the same number of words.
        key.width = static_cast<int>(groups[0].size());
        for (const auto& g : groups) key.syms.insert(key.syms.end(), g.begin(), g.end());
        m.keys.push_back(key);
    }
    return m;
}

// Each key in kCommonKeys has one group and wraps, so both groups give the same answer. A virtual
// key lists every keycode whose keysym matches, in the order the expected vectors give. Keycode
// 206 counts although Super_L sits only on its second level.
TEST(KeyMapping, ModifiersAndFunctionKeysFindEveryKeycodeOfTheirKeysymInEveryGroup) {
    const KeyboardMapping mapping = Mapping(kUsDe);
    for (int group : {0, 1}) {
        KeycodeTable table;
        table.Build(mapping, group);
        const struct {
            int vk;
            std::vector<std::uint8_t> keycodes;
        } cases[] = {
            {0x10, {50, 62}},    // VK_SHIFT: either Shift
            {0xA2, {37}},        // VK_LCONTROL: the left one only
            {0xA4, {64}},        // VK_LMENU
            {0x5B, {133, 206}},  // VK_LWIN, on two keycodes
            {0x70, {67}},
            {0x7B, {96}},
            {0x61, {}},  // VK_NUMPAD1 is never asked for
            {0, {}},
        };
        // VK_NUMPAD1 stays empty although keycode 87 carries KP_1 on its second level, so keypad
        // keysyms are not matched to the digit keys.
        for (const auto& c : cases) EXPECT_EQ(table.codes[c.vk], c.keycodes) << "vk " << c.vk << ", group " << group;
    }
}

// A letter or digit is the key that carries it in the group in use, unshifted or shifted:
// German swaps Y and Z, French moves A, Q, Z, W and M and puts its digits on Shift; the
// keypad's digits never count.
TEST(KeyMapping, LettersAndDigitsFollowTheActiveGroup) {
    // Both mappings are built once and shared by the cases through pointers.
    const KeyboardMapping usDe = Mapping(kUsDe), frUs = Mapping(kFrUs);
    const struct {
        const KeyboardMapping* mapping;
        const char* layout;
        int group;
        std::vector<std::pair<int, int>> keys;  // vk, keycode
    } cases[] = {
        {&usDe, "us,de", 0, {{'Y', 29}, {'Z', 52}, {'A', 38}, {'M', 58}, {'1', 10}, {'0', 19}}},
        {&usDe, "us,de", 1, {{'Y', 52}, {'Z', 29}, {'A', 38}, {'M', 58}, {'1', 10}, {'0', 19}}},
        {&frUs, "fr,us", 0, {{'A', 24}, {'Q', 38}, {'Z', 25}, {'W', 52}, {'M', 47}, {'Y', 29}, {'1', 10}, {'0', 19}}},
        {&frUs, "fr,us", 1, {{'A', 38}, {'Q', 24}, {'Z', 52}, {'W', 25}, {'M', 58}, {'Y', 29}, {'1', 10}, {'0', 19}}},
    };
    // A fresh table per case, since Build works on one group. Each letter must map to exactly one
    // keycode: in us,de group 1, 'Y' is 52 alone, not also 29, which carries y only in group 0. In
    // fr,us group 0, '1' is keycode 10, where the 1 sits on the second level, so shifted levels
    // count.
    for (const auto& c : cases) {
        KeycodeTable table;
        table.Build(*c.mapping, c.group);
        for (const auto& [vk, keycode] : c.keys) {
            EXPECT_EQ(table.codes[vk], std::vector<std::uint8_t>{static_cast<std::uint8_t>(keycode)})
                << c.layout << " group " << c.group << ": " << static_cast<char>(vk);
        }
    }
}

TEST(KeyMapping, EachKeyFiresOnlyItsOwnNameBeforeAndAfterAGroupSwitch) {
    const KeyboardMapping mapping = Mapping(kUsDe);
    char keymap[32] = {};
    // The 32 bytes hold one bit per keycode. Keycode 29 lands in byte 29 >> 3 = 3 at bit 29 & 7 =
    // 5, the value 0x20.
    keymap[29 >> 3] = static_cast<char>(1 << (29 & 7));  // the key left of U, held
    // The same held keycode answers Y through the group 0 table and Z through the group 1 table,
    // so the group decides the name, not the keycode.
    KeycodeTable us, de;
    us.Build(mapping, 0);
    de.Build(mapping, 1);
    EXPECT_TRUE(us.IsDown('Y', keymap));
    EXPECT_FALSE(us.IsDown('Z', keymap));
    EXPECT_TRUE(de.IsDown('Z', keymap));
    EXPECT_FALSE(de.IsDown('Y', keymap));
}

TEST(KeyMapping, ALetterThatNoKeyOfTheGroupCarriesIsItsKeyInTheFirstGroupThatHasIt) {
    KeycodeTable table;
    // None of group 1's keys carries A or Z, so Build falls back to group 0, which gives keycodes
    // 38 and 52. Keycode 10 has one group, wraps into group 1 and carries 1 there directly.
    table.Build(Mapping(kUsRu), 1);  // Russian in use
    EXPECT_EQ(table.codes['A'], std::vector<std::uint8_t>{38});
    EXPECT_EQ(table.codes['Z'], std::vector<std::uint8_t>{52});
    EXPECT_EQ(table.codes['1'], std::vector<std::uint8_t>{10}) << "a one-group key wraps";
}

TEST(KeyMapping, GroupsAKeyLacksFollowItsOutOfRangeRule) {
    KeyboardMapping::Key key;
    // A key of 2 groups, one level each. The cases show Wrap taking the group modulo the count (2
    // gives 0, 3 gives 1) and Clamp taking the last group (3 gives 1). Redirect takes redirectTo
    // when it names a group the key has (1) and group 0 when it does not (3).
    key.groups = 2, key.width = 1, key.syms = {1, 2};
    const struct {
        OutOfRangeGroup rule;
        int redirect, group, effective;
    } cases[] = {
        {OutOfRangeGroup::Wrap, 0, 0, 0},     {OutOfRangeGroup::Wrap, 0, 1, 1},  {OutOfRangeGroup::Wrap, 0, 2, 0},
        {OutOfRangeGroup::Wrap, 0, 3, 1},     {OutOfRangeGroup::Clamp, 0, 3, 1}, {OutOfRangeGroup::Redirect, 1, 2, 1},
        {OutOfRangeGroup::Redirect, 3, 2, 0},  // a redirect out of range goes to the first
    };
    for (const auto& c : cases) {
        // The same key is reused, so each case sets both the rule and the target. Groups 0 and 1,
        // which are in range, are only checked under Wrap.
        key.outOfRange = c.rule, key.redirectTo = c.redirect;
        EXPECT_EQ(EffectiveGroup(key, c.group), c.effective) << "group " << c.group;
    }
    // With no groups there is no effective group, and -1 marks that.
    key.groups = 0;
    EXPECT_EQ(EffectiveGroup(key, 0), -1);
}

TEST(KeyMapping, KeyIsDownWhenAnyOfItsKeycodesIs) {
    KeycodeTable table;
    table.Build(Mapping(kUsDe), 0);
    char keymap[32] = {};
    // Sets the keycode's bit: byte keycode >> 3, bit keycode & 7. For 206 that is byte 25, bit 6.
    auto press = [&](int keycode) { keymap[keycode >> 3] |= static_cast<char>(1 << (keycode & 7)); };
    press(62);   // right Shift
    press(105);  // right Ctrl
    press(206);  // the second Super_L
    // Right Shift counts for VK_SHIFT because 62 is one of its keycodes, while VK_LCONTROL lists
    // only 37, so the pressed 105 does not reach it.
    EXPECT_TRUE(table.IsDown(0x10, keymap));
    EXPECT_FALSE(table.IsDown(0xA2, keymap)) << "right Ctrl must not count as left Ctrl";
    EXPECT_TRUE(table.IsDown(0x5B, keymap));
    EXPECT_FALSE(table.IsDown('A', keymap));
    EXPECT_FALSE(table.IsDown(0, keymap));
    // Virtual key 0 and one past the table, 300, both answer false.
    EXPECT_FALSE(table.IsDown(300, keymap));
}

TEST(Autostart, ExecArgumentIsQuotedThenEscapedAsAString) {
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/opt/kv/keyvane", R"("/opt/kv/keyvane")"},       {"/home/a b/keyvane", R"("/home/a b/keyvane")"},
        {"/x/$HOME/`id`/k", R"("/x/\\$HOME/\\`id\\`/k")"}, {"/x/a\"b/k", R"("/x/a\\"b/k")"},
        {"/x/back\\slash/k", R"("/x/back\\\\slash/k")"},   {"/x/100%/k", R"("/x/100%%/k")"},
    };
    for (const auto& c : cases) EXPECT_EQ(QuoteExecArgument(c.path), c.exec) << c.path;
}

TEST(Autostart, FolderFollowsTheBaseDirectoryRules) {
    // Only an absolute first argument is taken as the configuration folder; null, empty and
    // relative values fall back to .config under the home folder.
    EXPECT_EQ(AutostartFolder("/cfg", "/home/u"), "/cfg/autostart");
    EXPECT_EQ(AutostartFolder(nullptr, "/home/u"), "/home/u/.config/autostart");
    EXPECT_EQ(AutostartFolder("", "/home/u"), "/home/u/.config/autostart");
    EXPECT_EQ(AutostartFolder("relative", "/home/u"), "/home/u/.config/autostart");
}

// A program file of the folder's, ready to start.
std::string ProgramIn(const TempDir& dir, const std::string& name) {
    // A shell mark plus execute bits, the two things IsExecutableFile looks for in the launch
    // tests below.
    const std::string path = dir.Write(name, "#!/bin/sh\n");
    chmod(path.c_str(), 0755);
    return path;
}

// Returns the Exec= line of an entry without its newline, or the whole text when there is none, so
// a failed comparison prints the file. The search includes the newline, so a key such as TryExec=
// does not match.
std::string ExecLine(const TempDir& dir, const std::string& entry) {
    const std::string text = dir.Read(entry);
    const size_t at = text.find("\nExec=");
    // at points at the newline, so the line starts at at + 1 and runs up to the next newline. If
    // no newline follows, the count is huge and substr takes the rest of the text.
    return at == std::string::npos ? text : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

TEST(Autostart, EntryIsWrittenFoundAndDeleted) {
    TempDir dir;
    // The folder name holds a space, so the Exec line must quote the program path.
    std::filesystem::create_directory(dir.Path("my tools"));
    const std::string program = ProgramIn(dir, "my tools/keyvane");
    // Neither "config" nor "config/autostart" exists yet; Open has to make both.
    DesktopAutostart autostart(dir.Path("config/autostart"));
    const std::unique_ptr<AutostartKey> key = autostart.Open();
    ASSERT_TRUE(key) << "Open creates the missing folders";
    EXPECT_FALSE(key->ValueExists("Keyvane"));
    const FileResult written = key->WriteRunEntry("Keyvane", program);
    ASSERT_TRUE(written.ok) << written.reason;
    EXPECT_TRUE(key->ValueExists("Keyvane"));
    const std::string text = dir.Read("config/autostart/Keyvane.desktop");
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    // Exec names the running program in quotes, followed by the /auto argument.
    EXPECT_EQ(ExecLine(dir, "config/autostart/Keyvane.desktop"), "Exec=\"" + program + "\" /auto");
    key->DeleteValue("Keyvane");
    EXPECT_FALSE(key->ValueExists("Keyvane"));
    key->DeleteValue("Keyvane");  // nothing there: nothing happens
}

// The installed build's entry names its installed command, whatever file runs now: an upgrade
// replaces that file, and a copy run from elsewhere (a test, a scratch root) is not the program
// of the next login.
TEST(Autostart, AnInstalledProgramWritesItsInstalledCommand) {
    TempDir dir;
    // Given an installed command, the entry names it whether the running file exists or shows as
    // deleted, so neither running path reaches Exec.
    const std::unique_ptr<AutostartKey> key = DesktopAutostart(dir.Path(), "/usr/bin/keyvane").Open();
    ASSERT_TRUE(key);
    for (const std::string& running : {ProgramIn(dir, "keyvane"), std::string("/gone/keyvane (deleted)")}) {
        const FileResult written = key->WriteRunEntry("Keyvane", running);
        EXPECT_TRUE(written.ok) << written.reason;
        EXPECT_EQ(ExecLine(dir, "Keyvane.desktop"), "Exec=\"/usr/bin/keyvane\" /auto") << running;
    }
}

TEST(Autostart, RefusedWriteSaysWhyAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string program = ProgramIn(dir, "keyvane");
    const std::unique_ptr<AutostartKey> key = DesktopAutostart(dir.Path("autostart")).Open();
    ASSERT_TRUE(key);
    // A folder under the entry's name makes the final write fail with the system's "Is a
    // directory" text, which ends the reason.
    ASSERT_EQ(mkdir(dir.Path("autostart/Keyvane.desktop").c_str(), 0700), 0);  // cannot be replaced by a file
    const FileResult written = key->WriteRunEntry("Keyvane", program);
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.reason, "Cannot write \"" + dir.Path("autostart/Keyvane.desktop") + "\": Is a directory");
    // The folder is the one entry left in autostart, so nothing made for the write stayed behind
    // after the failure.
    EXPECT_EQ(std::filesystem::directory_iterator(dir.Path("autostart"))->path().filename(), "Keyvane.desktop");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("autostart")), {}), 1);

    dir.Write("file", "");
    // A regular file stands where a parent folder would be made, so Open cannot create the folder
    // and returns null.
    DesktopAutostart blocked(dir.Path("file/autostart"));
    EXPECT_FALSE(blocked.Open()) << "a file where the folder should be";
}

TEST(Launch, ExecutablesGetWindowsSplitParametersAndOthersGoToXdgOpen) {
    const struct {
        const char* params;
        std::vector<std::string> argv;
    } cases[] = {
        {"", {"/bin/tool"}},
        {R"(a "b c" semi;colon $(rm -rf ~) 'q' "d\"e" back\\slash)",
         {"/bin/tool", "a", "b c", "semi;colon", "$(rm", "-rf", "~)", "'q'", "d\"e", "back\\\\slash"}},
        {R"("" x)", {"/bin/tool", "", "x"}},
    };
    // Parameters are split the Windows way: spaces separate, double quotes group, and \" inside
    // quotes gives a quote. Backslashes not before a quote stay as they are, so back\\slash keeps
    // both. Shell syntax such as $(rm stays plain text, and "" gives an empty argument.
    for (const auto& c : cases) EXPECT_EQ(LaunchArgv("/bin/tool", c.params, true), c.argv) << c.params;
    // With the flag false the path goes to xdg-open, and the parameters are dropped.
    EXPECT_EQ(LaunchArgv("/home/u/notes.txt", "ignored", false),
              (std::vector<std::string>{"xdg-open", "/home/u/notes.txt"}));
}

// xdg-open takes "-x" for an option and "a:b" for an address: files go to it absolute.
TEST(Launch, TheOpenerGetsFilesByTheirAbsolutePathAndAddressesAsTheyAre) {
    TempDir dir;
    dir.Write("-notes.txt", "x");
    dir.Write("a:b.txt", "x");
    // The working folder is process-wide. It is changed so that relative names resolve inside dir,
    // and it is put back at the end of the test.
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    const struct {
        const char* file;
        std::string opened;
    } cases[] = {
        {"-notes.txt", dir.Path("-notes.txt")},
        {"a:b.txt", dir.Path("a:b.txt")},
        {"./a:b.txt", dir.Path("a:b.txt")},
        {"-missing", dir.Path("-missing")},
        {"https://example.org/a:b", "https://example.org/a:b"},
        {"/abs/notes.txt", "/abs/notes.txt"},
    };
    // Relative names, present or missing and with or without "./", become absolute from the
    // working folder, so none reaches xdg-open with a leading "-" or looking like "a:b". An https
    // address and an absolute path pass unchanged.
    for (const auto& c : cases) {
        EXPECT_EQ(LaunchArgv(c.file, "", false), (std::vector<std::string>{"xdg-open", c.opened})) << c.file;
    }
    std::filesystem::current_path(was);
}

TEST(Launch, OnlyProgramsAreStartedDirectlyAndDocumentsGoToTheOpenerWhateverTheirMode) {
    TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
        mode_t mode;
        bool program;
    } cases[] = {
        {"tool", "#!/bin/sh\n", 0755, true},
        {"elf",
         std::string("\x7F"
                     "ELF\x02\x01\x01",
                     7) +
             std::string(64, '\0'),
         0755, true},
        {"notes.txt", "text copied from an NTFS mount\n", 0777, false},  // the execute bit alone
        {"half-a-mark", "#", 0755, false},
        {"empty", "", 0755, false},
        {"doc.txt", "text", 0644, false},
        {"script-without-x", "#!/bin/sh\n", 0644, false},
    };
    // A file counts as a program only with execute bits and a start that marks it, "#!" or the ELF
    // header. "#" alone, an empty file, a text file with every bit set and a script without
    // execute bits do not count.
    for (const auto& c : cases) {
        const std::string path = dir.Write(c.name, c.bytes);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        EXPECT_EQ(IsExecutableFile(path), c.program) << c.name;
    }
    // Folders, missing files and the empty path are not programs.
    EXPECT_FALSE(IsExecutableFile(dir.Path()));
    EXPECT_FALSE(IsExecutableFile(dir.Path("missing")));
    EXPECT_FALSE(IsExecutableFile(""));
    EXPECT_TRUE(IsExecutableFile("/bin/true")) << "a real ELF program";
}

// Polls up to 500 times at 20 ms, about 10 seconds, until the child's file ends with a newline and
// holds "end\n". On timeout it returns empty, so the caller's comparison fails instead of waiting
// forever.
std::string ReadWhenComplete(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!text.empty() && text.back() == '\n' && text.find("end\n") != std::string::npos) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

// Reads the state field of /proc/<pid>/stat. A missing file means the process is gone and reaped,
// and any state but Z passes. Gives up after about 10 seconds of zombie or unreadable lines.
bool GoneOrNotZombie(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        const size_t close = line.rfind(')');
        // The state follows the last ")" and one space, because the command name inside the
        // parentheses may itself hold spaces or ")". Example: in "42 (a) b) Z 1", close + 2 is the
        // Z.
        if (close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(Launch, SpawnedProgramGetsItsArgvVerbatimItsOwnSessionAndIsReaped) {
    // The reaper is installed before the spawn so the ended child can be collected;
    // GoneOrNotZombie checks this at the end.
    InstallChildReaper();
    TempDir dir;
    const std::string out = dir.Path("out");
    // The script reports what it received; $(...) inside an argument must stay text.
    const std::string script =
        "printf '%s\\n' \"$@\" > \"$OUT\"; echo \"sid=$(cut -d' ' -f6 /proc/$$/stat) pid=$$ cwd=$PWD\" >> \"$OUT\";"
        " echo end >> \"$OUT\"";
    // The script finds its output path in $OUT, so the variable is set in this process before
    // LaunchEnvironment copies environ.
    setenv("OUT", out.c_str(), 1);
    // "sh" becomes $0 of the -c script, so "$@" holds exactly the three arguments after it, and
    // "$(touch pwned)" must come back as text.
    const pid_t pid = SpawnDetached({"/bin/sh", "-c", script, "sh", "a b", "$(touch pwned)", "q\"uote"}, false,
                                    LaunchEnvironment(environ));
    ASSERT_GT(pid, 0);
    const std::string text = ReadWhenComplete(out);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Field 6 of /proc/$$/stat is the session id; it equals the child's pid only when the child
    // leads its own session. The child's working folder must be the test's.
    EXPECT_EQ(text, "a b\n$(touch pwned)\nq\"uote\nsid=" + std::to_string(pid) + " pid=" + std::to_string(pid) +
                        " cwd=" + cwd + "\nend\n");
    EXPECT_TRUE(GoneOrNotZombie(pid)) << "the ended child was left a zombie";
    // A program that does not exist gives -1 rather than a pid.
    EXPECT_EQ(SpawnDetached({dir.Path("missing")}, false, {}), -1);
}

// A launched program gets the environment Keyvane was started with, nothing that Keyvane set
// for itself or was given for its own window, every signal at its default and no descriptor
// that Keyvane inherited.
TEST(Launch, AChildInheritsNothingOfKeyvanesOwn) {
    InstallChildReaper();
    TempDir dir;
    // Both start variables are set before the snapshot, so their absence in the child shows that
    // LaunchEnvironment drops them.
    setenv("DESKTOP_STARTUP_ID", "keyvane's-own-start", 1);
    setenv("XDG_ACTIVATION_TOKEN", "keyvane's-own-token", 1);
    const std::vector<std::string> environment = LaunchEnvironment(environ);
    unsetenv("DESKTOP_STARTUP_ID");
    unsetenv("XDG_ACTIVATION_TOKEN");
    // Set after the snapshot, so finding it in the child would mean the spawn used the live
    // environment instead of the one it was given.
    setenv("QT_QPA_PLATFORM", "xcb", 1);  // set by Keyvane for itself, after the start
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldIo {
    }, oldPipe{};
    sigaction(SIGIO, &ignore, &oldIo);  // as the read lease of the list file has it
    sigaction(SIGPIPE, &ignore, &oldPipe);
    // Opened without O_CLOEXEC, so it would survive exec unless the spawn closes it. A value of 3
    // or more shows it is not a standard stream.
    const int inherited = open(dir.Write("inherited", "").c_str(), O_RDONLY);  // given without close-on-exec
    ASSERT_GE(inherited, 3);

    const std::string out = dir.Path("out");
    const std::string script = "{ ls -l /proc/$$/fd; grep '^SigIgn' /proc/$$/status; env; echo end; } > " + out;
    const pid_t pid = SpawnDetached({"/bin/sh", "-c", script}, false, environment);
    const std::string text = ReadWhenComplete(out);
    // The parent's state is put back only after the child has written everything, so it stayed in
    // place for the whole spawn.
    close(inherited);
    sigaction(SIGIO, &oldIo, nullptr);
    sigaction(SIGPIPE, &oldPipe, nullptr);
    unsetenv("QT_QPA_PLATFORM");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(text.find("QT_QPA_PLATFORM"), std::string::npos) << text;
    EXPECT_EQ(text.find("DESKTOP_STARTUP_ID"), std::string::npos) << text;
    EXPECT_EQ(text.find("XDG_ACTIVATION_TOKEN"), std::string::npos) << text;
    EXPECT_EQ(text.find(dir.Path("inherited")), std::string::npos) << "a descriptor Keyvane inherited: " << text;
    // Of the standard signals, 1 to 31: glibc's spawn leaves the child ignoring the two above
    // them that glibc keeps for itself.
    const size_t ign = text.find("SigIgn:\t");
    ASSERT_NE(ign, std::string::npos) << text;
    // "SigIgn:\t" is 8 characters, followed by 16 hex digits. Bit n-1 stands for signal n, so the
    // mask (1 << 31) - 1 keeps signals 1 to 31. Example: an ignored SIGPIPE, signal 13, would set
    // bit 12, 0x1000.
    const unsigned long long ignored = std::stoull(text.substr(ign + 8, 16), nullptr, 16);
    EXPECT_EQ(ignored & ((1ULL << 31) - 1), 0u) << "ignored signals: " << text.substr(ign, 24);
}

// What a launch tells the window modes: the started pid and the startup id the child got.
TEST(Launch, MaximizedAndMinimizedRowsHandTheStartedProcessToTheWindowModes) {
    struct Modes : WindowModes {
        // Hands out a new id per call, "keyvane-test-1" first, so each followed launch can be
        // matched to the id its child reports.
        std::string Prepare() override { return "keyvane-test-" + std::to_string(++prepared); }
        void Follow(pid_t pid, const std::string& id, Mode mode) override { followed.push_back({pid, id, mode}); }
        struct Followed {
            pid_t pid;
            std::string id;
            Mode mode;
        };
        int prepared = 0;
        std::vector<Followed> followed;
    } modes;
    // The shell's environment is taken here, before DESKTOP_STARTUP_ID is set below, so
    // "inherited" could reach a child only through the live environment.
    PosixShell shell(LaunchEnvironment(environ), &modes);
    TempDir dir;
    const std::string script =
        dir.Write("report", "#!/bin/sh\necho \"$$ $DESKTOP_STARTUP_ID\" > \"$1\"; echo end >> \"$1\"\n");
    chmod(script.c_str(), 0755);
    setenv("DESKTOP_STARTUP_ID", "inherited", 1);  // Keyvane's own: no child's
    const struct {
        int show;
        bool followed;
        WindowModes::Mode mode;
    } cases[] = {
        {3, true, WindowModes::Mode::Maximized},
        {6, true, WindowModes::Mode::Minimized},
        {1, false, {}},
    };
    for (const auto& c : cases) {
        const std::string out = dir.Path("out" + std::to_string(c.show));
        const size_t before = modes.followed.size();
        // Show 3 and 6 are expected to be followed as Maximized and Minimized, and show 1 not at
        // all.
        shell.Open(script, out, c.show);
        const std::string text = ReadWhenComplete(out);
        if (!c.followed) {
            EXPECT_EQ(modes.followed.size(), before) << c.show;
            // The script writes "$$ $DESKTOP_STARTUP_ID", so a child without an id leaves " \n" at
            // the end of its first line.
            EXPECT_NE(text.find(" \n"), std::string::npos) << "Keyvane's own startup id went to a Normal launch";
            continue;
        }
        ASSERT_EQ(modes.followed.size(), before + 1) << c.show;
        const auto& f = modes.followed.back();
        EXPECT_EQ(f.mode, c.mode);
        // The whole file must be the followed pid and id, which shows that Follow got the child's
        // own pid and that the child got that id.
        EXPECT_EQ(text, std::to_string(f.pid) + " " + f.id + "\nend\n") << "the pid and the id the child got";
    }
    unsetenv("DESKTOP_STARTUP_ID");
}

// A list written by hand in a UTF-8 editor has no mark; one from Windows is Windows-1252.
TEST(LinuxLocale, ListsWithoutAMarkAreUtf8WhenValidAndWindows1252Otherwise) {
    TempDir dir;
    PosixFileOps files;
    QtLocale locale;
    const struct {
        const char* line;
        const char* name;
    } cases[] = {
        {"\"\",K,Caf\xC3\xA9 \xE2\x82\xAC\r\n", "Caf\u00E9 \u20AC"},
        {"\"\",K,Caf\xE9 \x80\r\n", "Caf\u00E9 \u20AC"},
    };
    // The first line holds the UTF-8 bytes of é and €, the second the single Windows-1252 bytes
    // 0xE9 and 0x80; both must load as the same name.
    for (const auto& c : cases) {
        ShortcutTable t;
        test::LoadList(t, dir.Write("shortcut.list", c.line), files, locale);
        EXPECT_EQ(t.Cell(2, 1), c.name) << c.line;
    }
}

// What stands in the list's place since it was looked at is read only when it is a regular
// file; a FIFO with no writer must not hold the program up.
TEST(PosixFiles, AReadNeverWaitsAndTakesOnlyARegularFile) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.Path("folder"));
    // Opening /dev/null or a folder does not block, but both are still refused; a FIFO without a
    // writer would block an open for reading.
    for (const std::string& path : {dir.Path("fifo"), std::string("/dev/null"), dir.Path("folder")}) {
        PosixFileOps files;
        // A writer that opens the FIFO ends a read that waits.
        const FileResult read =
            test::ReadOrRelease(files, path, [&] { UniqueFd(open(path.c_str(), O_WRONLY | O_NONBLOCK)); });
        EXPECT_FALSE(read.ok) << path;
        EXPECT_EQ(read.reason, kNotRegularFile) << path;
    }
}

// A save keeps who may read the list: its mode, owner, group and access list.
TEST(PosixFiles, ASaveKeepsTheListsModeOwnerGroupAndAccessList) {
    TempDir dir;
    PosixFileOps files;
    const std::string path = dir.Write("shortcut.list", "old");
    // An access list that lets the user of id 12345 read: its entries, then the mask.
    const auto entry = [](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        std::string e(8, '\0');
        for (int i = 0; i < 2; ++i)
            e[i] = static_cast<char>(tag >> (8 * i)), e[2 + i] = static_cast<char>(perm >> (8 * i));
        for (int i = 0; i < 4; ++i) e[4 + i] = static_cast<char>(id >> (8 * i));
        return e;
    };
    // A 4-byte header, then five entries.
    const std::string acl = std::string("\x02\0\0\0", 4) + entry(0x01, 6, ~0u) + entry(0x02, 4, 12345) +
                            entry(0x04, 4, ~0u) + entry(0x10, 4, ~0u) + entry(0x20, 0, ~0u);
    const bool root = geteuid() == 0;
    for (const mode_t mode : {0600, 0640}) {
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        // Only root can hand the file to id 65534; other runs keep their own ownership.
        if (root) {
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        }
        // The access list is tried only at mode 0640. A file system that refuses the attribute
        // turns that check off instead of failing the test.
        const bool withAcl =
            mode == 0640 && setxattr(path.c_str(), kAccessListAttribute, acl.data(), acl.size(), 0) == 0;
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        test::SaveListBytes("new", path, files);
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(dir.Read("shortcut.list"), "new");
        // Only the permission bits, 07777, are compared; the file type is left out.
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << std::oct << mode;
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        if (withAcl) {
            EXPECT_EQ(AccessListOf(path), acl) << "the access list was lost";
        }
    }
    // Reported as skipped after the checks, so a non-root run shows that ownership by another user
    // went untested.
    if (!root) GTEST_SKIP() << "the owner was kept as ours; another owner needs root";
}

// Who else may change the list, from what stat gives of each place: a table rather than
// real users and mounts. The user is ann (1000); her private group ann (1000); staff (50)
// has members; the group ann2 (1002) has another member.
TEST(ListRightsJudge, OwnersAndWritersOtherThanTheUserRootAndHerPrivateGroupAreFound) {
    Accounts ann;
    ann.me = 1000;
    ann.myName = "ann";
    // bob is 1001; any other uid is named by its number.
    ann.userName = [](std::uint32_t uid) { return uid == 1000 ? "ann" : uid == 1001 ? "bob" : std::to_string(uid); };
    ann.group = [](std::uint32_t gid) -> std::optional<GroupInfo> {
        if (gid == 1000) return GroupInfo{"ann", {}};
        if (gid == 50) return GroupInfo{"staff", {"ann", "bob"}};
        // A second group named "ann" with bob as a member, to tell a shared name apart from her
        // private group.
        if (gid == 1002) return GroupInfo{"ann", {"ann", "bob"}};
        return std::nullopt;
    };
    // Builds the same 8-byte entries as the save test, as two little-endian words: the tag with
    // the permission in its upper half, then the id.
    const auto acl = [](std::vector<std::array<std::uint32_t, 3>> entries) {
        std::string a("\x02\0\0\0", 4);
        for (const auto& [tag, perm, id] : entries) {
            const std::uint32_t words[] = {tag | perm << 16, id};
            for (const std::uint32_t w : words)
                for (int i = 0; i < 4; ++i) a += static_cast<char>(w >> (8 * i));
        }
        return a;
    };
    constexpr std::uint64_t kVfat = 0x4d44, kExt4 = 0xEF53;
    using Kind = RightsFinding::Kind;
    const struct {
        const char* what;
        PlaceRights place;
        std::vector<RightsFinding> found;
    } cases[] = {
        {"her own file", {"/h/l", false, 1000, 1000, 0100644, {}, kExt4}, {}},
        {"root's folder", {"/h", true, 0, 0, 040755, {}, kExt4}, {}},
        {"her private group may write", {"/h/l", false, 1000, 1000, 0100664, {}, kExt4}, {}},
        {"a group of her name with another member",
         {"/h/l", false, 1000, 1002, 0100664, {}, kExt4},
         {{Kind::File, "/h/l", "the group \"ann\"", false}}},
        {"staff may write",
         {"/h/l", false, 1000, 50, 0100664, {}, kExt4},
         {{Kind::File, "/h/l", "the group \"staff\"", false}}},
        {"everyone may write",
         {"/h/l", false, 1000, 1000, 0100646, {}, kExt4},
         {{Kind::File, "/h/l", "all other users", false}}},
        {"bob owns it",
         {"/h/l", false, 1001, 1000, 0100644, {}, kExt4},
         {{Kind::Owner, "/h/l", "the user \"bob\"", false}}},
        {"bob's folder that everyone may write",
         {"/h", true, 1001, 1001, 040777, {}, kExt4},
         {{Kind::Owner, "/h", "the user \"bob\"", false}, {Kind::Folder, "/h", "all other users", false}}},
        {"a sticky folder that everyone may write", {"/tmp", true, 0, 0, 041777, {}, kExt4}, {}},
        {"an access list that lets bob write",
         {"/h/l", false, 1000, 1000, 0100664, acl({{1, 6, 0}, {2, 6, 1001}, {4, 6, 0}, {0x10, 6, 0}, {0x20, 4, 0}}),
          kExt4},
         {{Kind::File, "/h/l", "the user \"bob\"", false}}},
        {"the access list's mask takes it away",
         {"/h/l", false, 1000, 1000, 0100644, acl({{1, 6, 0}, {2, 6, 1001}, {4, 4, 0}, {0x10, 4, 0}, {0x20, 4, 0}}),
          kExt4},
         {}},
        {"a desktop's stick: hers alone", {"/media/ann/STICK/l", false, 1000, 1000, 0100600, {}, kVfat}, {}},
        {"a stick mounted with umask=0",
         {"/mnt/STICK", true, 0, 0, 040777, {}, kVfat},
         {{Kind::Folder, "/mnt/STICK", "all other users", true}}},
        {"a stick mounted for bob",
         {"/mnt/STICK/l", false, 1001, 1001, 0100644, {}, kVfat},
         {{Kind::Owner, "/mnt/STICK/l", "the user \"bob\"", true}}},
    };
    // Modes carry the file type (0100000 regular, 040000 folder, 01000 sticky). Her private group,
    // with no members, is not reported, but gid 1002 is, despite sharing her name. An open sticky
    // folder is not reported, and a folder both owned by bob and open to all gives the owner
    // finding first. The last field is true only in the two kVfat cases that have findings.
    for (const auto& c : cases) EXPECT_EQ(JudgeRights({c.place}, ann), c.found) << c.what;
}

// The places judged: the file as read, and its folders up to the home folder, or to / for a
// list elsewhere.
TEST(ListRightsJudge, TheListAndItsFoldersAreJudgedOnTheSystem) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path("home/kv"));
    const std::string home = dir.Path("home"), folder = dir.Path("home/kv");
    const std::string list = dir.Write("home/kv/shortcut.list", "x");
    // HOME is put back at the end only if it was set.
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    PosixFileOps files;
    // Each call reads the list afresh, so the facts passed to OthersWhoMayChange come from that
    // read.
    const auto found = [&] {
        std::string bytes;
        FileFacts facts;
        EXPECT_TRUE(files.ReadAll(list, bytes, facts).ok);
        return files.OthersWhoMayChange(list, facts);
    };
    ASSERT_EQ(chmod(home.c_str(), 0755), 0);
    EXPECT_EQ(found(), std::vector<RightsFinding>{});
    ASSERT_EQ(chmod(list.c_str(), 0646), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0757), 0);
    ASSERT_EQ(chmod(home.c_str(), 0757), 0);
    // dir.Path() lies above HOME, so although it is open to all it must not be among the findings.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0757), 0);  // above the home folder: not looked at
    using Kind = RightsFinding::Kind;
    EXPECT_EQ(found(), (std::vector<RightsFinding>{{Kind::File, list, "all other users", false},
                                                   {Kind::Folder, folder, "all other users", false},
                                                   {Kind::Folder, home, "all other users", false}}));
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    // With HOME away from the list, folders are judged up to /, so dir.Path() now counts as well.
    setenv("HOME", "/nonexistent-home", 1);  // the list outside the home folder: up to /
    const auto outside = found();
    // The list, its folder and home are still open to all, giving 3 while dir.Path() is 0755 and 4
    // once it is 0757.
    EXPECT_EQ(outside.size(), 3u);
    chmod(dir.Path().c_str(), 0757);
    EXPECT_EQ(found().size(), 4u) << "a folder above, up to /, is looked at";
    chmod(dir.Path().c_str(), 0755);
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}

TEST(ListFolder, InstalledBuildsMakeTheirFolderInTheConfigurationFolder) {
    EXPECT_EQ(UserListFolder("/cfg", "/home/u"), "/cfg/keyvane");
    // A relative configuration folder falls back to .config under the home folder.
    EXPECT_EQ(UserListFolder("relative", "/home/u"), "/home/u/.config/keyvane");

    TempDir dir;
    PosixSystem portable(0, nullptr);
    // No folder given means a portable build, which answers an empty folder.
    EXPECT_EQ(portable.ListFolder(), "") << "a portable build keeps the list beside the program";

    // A null home is fine here because the configuration folder is absolute.
    const std::string folder = UserListFolder(dir.Path("config").c_str(), nullptr);
    PosixSystem installed(0, nullptr, folder);
    EXPECT_EQ(installed.ListFolder(), folder);
    struct stat st {};
    // Constructing the installed PosixSystem makes the folder and its missing parents, with mode
    // 0700.
    ASSERT_EQ(stat(folder.c_str(), &st), 0) << "made with its missing parents on first start";
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(installed.CanAccessFolder(folder));

    dir.Write("file", "");
    PosixSystem blocked(0, nullptr, dir.Path("file/keyvane"));
    // The folder under a regular file cannot be made, yet ListFolder still names it, and
    // CanAccessFolder reports it unusable.
    EXPECT_EQ(blocked.ListFolder(), dir.Path("file/keyvane")) << "named all the same, for the access message";
    EXPECT_FALSE(blocked.CanAccessFolder(blocked.ListFolder()));
}

TEST(InstanceLock, FolderIsAPrivateRuntimeFolderElseOneInTheUsersStateFolder) {
    TempDir dir;
    const std::string runtime = dir.Path("runtime"), open = dir.Path("open"), shared = dir.Path("shared");
    for (const auto& [folder, mode] : {std::pair{runtime, 0700}, {open, 0777}, {shared, 0770}}) {
        // mkdir's mode is cut by the umask, so chmod sets the exact bits each case needs.
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chmod(folder.c_str(), static_cast<mode_t>(mode)), 0);
    }
    const struct {
        const char *runtimeDir, *stateHome, *home;
        std::string folder;
    } cases[] = {
        {runtime.c_str(), "/st", "/home/u", runtime},
        {nullptr, "/st", "/home/u", "/st/keyvane"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/state/keyvane"},
        {"relative", "", "/home/u", "/home/u/.local/state/keyvane"},
        {dir.Path("missing").c_str(), "relative", "/home/u", "/home/u/.local/state/keyvane"},
        {open.c_str(), nullptr, "/home/u", "/home/u/.local/state/keyvane"},    // others may write it
        {shared.c_str(), nullptr, "/home/u", "/home/u/.local/state/keyvane"},  // so may its group
        {nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, "relative", ""},
    };
    // The cases show the order: a runtime folder is used only when absolute, existing, owned by
    // the user and not writable by group or others. Otherwise an absolute state home plus
    // "keyvane" is used, then .local/state/keyvane under an absolute home, and else "".
    for (const auto& c : cases) {
        EXPECT_EQ(InstanceLockFolder(c.runtimeDir, c.stateHome, c.home), c.folder)
            << (c.runtimeDir ? c.runtimeDir : "-") << " " << (c.stateHome ? c.stateHome : "-");
    }
    if (geteuid() != 0) return;  // handing a folder to another user needs root
    ASSERT_EQ(chown(runtime.c_str(), 65534, 65534), 0);
    // A runtime folder of another user is refused even though its mode is 0700.
    EXPECT_EQ(InstanceLockFolder(runtime.c_str(), nullptr, "/home/u"), "/home/u/.local/state/keyvane");
}

TEST(InstanceLock, SecondHolderFindsItTakenUntilTheFirstGoes) {
    TempDir dir;
    const std::string folder = dir.Path("state/keyvane");
    std::string failure;
    UniqueFd first, second;
    // "state/keyvane" does not exist yet; Created means it was made and the lock taken.
    ASSERT_EQ(TakeInstanceLock(folder, failure, first), System::Lock::Created) << failure;
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "a folder it makes is private";
    // first still holds the lock, so the second take is refused.
    EXPECT_EQ(TakeInstanceLock(folder, failure, second), System::Lock::AlreadyExists);
    EXPECT_FALSE(second) << "a refused lock keeps no descriptor";
    // Reset closes first's descriptor, which releases the lock, so the third take succeeds.
    first.Reset();
    EXPECT_EQ(TakeInstanceLock(folder, failure, second), System::Lock::Created);
}

// Every refusal says where and why in words; none takes a lock that another user could hold.
TEST(InstanceLock, AFolderOrFileThatIsNotTheUsersAloneIsRefusedInWords) {
    const bool root = geteuid() == 0;
    const struct {
        const char* setUp;
        const char* why;
        bool needsRoot;
    } cases[] = {
        {"folder 0777", "other users may write its folder", false},
        {"folder 0730", "other users may write its folder", false},
        {"link", "Too many levels of symbolic links (40)", false},
        {"fifo", "it is not a regular file", false},
        {"no folder", "Not a directory (20)", false},
        {"their folder", "its folder belongs to another user", true},
        {"their file", "it belongs to another user", true},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && !root) continue;  // handing a file to another user needs root
        TempDir dir;
        std::string folder = dir.Path("lock");
        const std::string setUp = c.setUp, file = folder + "/Keyvane.lock";
        if (setUp == "no folder") {
            // The lock folder lies under a regular file, so reaching it fails with ENOTDIR.
            folder = dir.Write("file", "") + "/lock";
        } else {
            ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        }
        int made = 0;
        if (setUp == "folder 0777") made = chmod(folder.c_str(), 0777);
        if (setUp == "folder 0730") made = chmod(folder.c_str(), 0730);
        // A symbolic link at the lock file's name must fail with ELOOP, so the lock file is opened
        // without following links.
        if (setUp == "link") made = symlink(dir.Path("elsewhere").c_str(), file.c_str());
        if (setUp == "fifo") made = mkfifo(file.c_str(), 0600);
        if (setUp == "their folder") made = chown(folder.c_str(), 65534, 65534);
        if (setUp == "their file") made = chown(dir.Write("lock/Keyvane.lock", "").c_str(), 65534, 65534);
        // Each set-up step must itself succeed, or the case would test nothing.
        ASSERT_EQ(made, 0) << setUp;
        std::string failure;
        UniqueFd fd;
        EXPECT_EQ(TakeInstanceLock(folder, failure, fd), System::Lock::Failed) << setUp;
        EXPECT_FALSE(fd);
        // The message gives the full lock path, the reason and what follows from it; reasons taken
        // from an error number end with that number in parentheses.
        EXPECT_EQ(failure, "Keyvane could not take its single-instance lock at " + folder + "/Keyvane.lock: " + c.why +
                               ". It runs without it: a second Keyvane could start.");
    }
    std::string failure;
    UniqueFd fd;
    // An empty folder, as InstanceLockFolder gives without an absolute home, gets a message of its
    // own.
    EXPECT_EQ(TakeInstanceLock("", failure, fd), System::Lock::Failed);
    EXPECT_EQ(failure,
              "Keyvane could not take its single-instance lock: no folder of the user's own is known (HOME is not an "
              "absolute path). It runs without it: a second Keyvane could start.");
}

// Sets environment variables for a scope (a null value unsets one) and puts them back after.
class ScopedEnv {
public:
    // For each variable it records whether it was set and its old value before setting or
    // unsetting it, so the destructor can tell an unset variable from an empty one.
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> vars) {
        for (const auto& [name, value] : vars) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
            if (value != nullptr) {
                setenv(name, value, 1);
            } else {
                unsetenv(name);
            }
        }
    }
    // Restores each variable as recorded: an old value is set again, a variable that was absent is
    // removed.
    ~ScopedEnv() {
        for (const Saved& v : saved_) {
            if (v.set) {
                setenv(v.name.c_str(), v.value.c_str(), 1);
            } else {
                unsetenv(v.name.c_str());
            }
        }
    }

private:
    struct Saved {
        std::string name;
        // Separates a variable that was unset from one set to an empty value.
        bool set;
        std::string value;
    };
    std::vector<Saved> saved_;
};

// Without a runtime folder (a session that does not make one, su, ssh without a login
// manager) the lock goes to a folder of the user's own, never to a shared one such as /tmp.
TEST(InstanceLock, WithoutARuntimeFolderTheLockIsInAPrivateFolderOfTheUsersOwn) {
    TempDir dir;
    const std::string home = dir.Path("home");
    // With both XDG folders unset, only HOME decides where the lock goes.
    ScopedEnv env({{"XDG_RUNTIME_DIR", nullptr}, {"XDG_STATE_HOME", nullptr}, {"HOME", home.c_str()}});
    // Two PosixSystem objects in one process stand for two instances of the program.
    PosixSystem first(0, nullptr), second(0, nullptr);
    std::string failure;
    ASSERT_EQ(first.AcquireInstanceLock(failure), System::Lock::Created) << failure;
    // first still holds its lock, so the second instance is refused.
    EXPECT_EQ(second.AcquireInstanceLock(failure), System::Lock::AlreadyExists);
    struct stat st {};
    EXPECT_EQ(stat((home + "/.local/state/keyvane/Keyvane.lock").c_str(), &st), 0)
        << "the lock is not in the user's state folder";
    ASSERT_EQ(stat((home + "/.local/state/keyvane").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Runs the command through the shell with popen and returns all of its output, or empty if popen
// fails; the exit status is not looked at.
std::string Output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

// The program file replaced (an upgrade renames the new file over it) or removed while the
// program runs: /proc/self/exe then reads "<path> (deleted)", which no entry may name.
TEST(ProgramPath, AFileReplacedOrRemovedWhileRunningNeverNamesItselfDeleted) {
    const struct {
        const char* order;
        const char* change;
        const char* file;
        bool written;
    } cases[] = {
        {"start-then", "replace", "keyvane", true},         // upgraded after the start
        {"then-start", "replace", "keyvane", true},         // upgraded before the path was read
        {"start-then", "remove", "keyvane", false},         // removed after the start
        {"then-start", "remove", "keyvane", false},         // removed before the path was read
        {"start-then", "none", "keyvane (deleted)", true},  // a file that is named so
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string what = std::string(c.order) + " " + c.change + " " + c.file;
        std::filesystem::create_directory(dir.Path("my tools"));
        std::filesystem::create_directory(dir.Path("autostart"));
        const std::string program = dir.Path("my tools") + "/" + c.file;
        const std::string replacement = dir.Path("my tools") + "/keyvane.new";
        // The probe is copied twice, once as the program under test and once as the replacement
        // that the "replace" change puts over it.
        std::filesystem::copy_file(KEYVANE_EXE_PATH_PROBE, program);
        std::filesystem::copy_file(KEYVANE_EXE_PATH_PROBE, replacement);
        // A stale entry naming another path: written cases must replace its Exec, refused cases
        // must leave it byte for byte.
        const std::string before = "[Desktop Entry]\nExec=/elsewhere/keyvane /auto\n";
        dir.Write("autostart/Keyvane.desktop", before);
        // Each path goes in single quotes so the shell passes paths with spaces as one argument.
        const std::string out = Output("'" + program + "' " + c.order + " " + c.change + " '" + replacement + "' '" +
                                       dir.Path("autostart") + "'");
        // The first output line must be the program path itself, never with " (deleted)" appended,
        // even for a file whose real name ends in that text.
        EXPECT_EQ(out.substr(0, out.find('\n')), program) << what;
        const std::string entry = dir.Read("autostart/Keyvane.desktop");
        if (c.written) {
            EXPECT_NE(out.find("\nwritten\n"), std::string::npos) << what << ": " << out;
            EXPECT_NE(entry.find("\nExec=\"" + program + "\" /auto\n"), std::string::npos) << what << ": " << entry;
        } else {
            // A removed program cannot be named by any entry, so the probe must report a refusal
            // whose reason quotes the program path after the first line.
            EXPECT_NE(out.find("\nrefused: "), std::string::npos) << what << ": " << out;
            EXPECT_NE(out.find("\"" + program + "\"", out.find('\n')), std::string::npos)
                << "the reason names the program file: " << out;
            EXPECT_EQ(entry, before) << what << ": the entry is kept as it was";
        }
    }
}

TEST(PosixSystemTest, ArgsExePathAndFolderAccess) {
    char prog[] = "/opt/keyvane/keyvane", auto_[] = "/auto";
    char* argv[] = {prog, auto_, nullptr};
    // With argc 2, Args skips argv[0] and keeps only "/auto".
    PosixSystem system(2, argv);
    EXPECT_EQ(system.Args(), std::vector<std::string>{"/auto"});
    EXPECT_EQ(system.PathSeparator(), '/');
    // argv[0] names a path that need not exist, so ExePath is checked only to be non-empty and
    // absolute.
    const std::string exe = system.ExePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe[0], '/');
    TempDir dir;
    EXPECT_TRUE(system.CanAccessFolder(dir.Path()));
    // A missing folder cannot be accessed.
    EXPECT_FALSE(system.CanAccessFolder(dir.Path("missing")));
}

}  // namespace
}  // namespace keyvane
