// The Linux platform pieces that need no display: key mapping, the autostart entry, the
// launch argv and spawning, and the single-instance lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>

#include <chrono>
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
#include "store/listfile.h"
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
const char* const kUsRu[] = {
    "10 | 1 exclam",
    "24 | q Q | Cyrillic_shorti Cyrillic_SHORTI",
    "38 | a A | Cyrillic_ef Cyrillic_EF",
    "52 | z Z | Cyrillic_ya Cyrillic_YA",
};

template <size_t N>
KeyboardMapping Mapping(const char* const (&layout)[N]) {
    KeyboardMapping m;
    std::vector<std::string> lines(std::begin(kCommonKeys), std::end(kCommonKeys));
    lines.insert(lines.end(), std::begin(layout), std::end(layout));
    for (const std::string& line : lines) {
        std::istringstream in(line);
        KeyboardMapping::Key key;
        in >> key.keycode;
        std::vector<std::vector<KeySymValue>> groups;
        for (std::string word; in >> word;) {
            if (word == "|") {
                groups.emplace_back();
            } else {
                groups.back().push_back(word == "-" ? 0 : XStringToKeysym(word.c_str()));
            }
        }
        key.groups = static_cast<int>(groups.size());
        key.width = static_cast<int>(groups[0].size());
        for (const auto& g : groups) key.syms.insert(key.syms.end(), g.begin(), g.end());
        m.keys.push_back(key);
    }
    return m;
}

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
        for (const auto& c : cases) EXPECT_EQ(table.codes[c.vk], c.keycodes) << "vk " << c.vk << ", group " << group;
    }
}

// A letter or digit is the key that carries it in the group in use, unshifted or shifted:
// German swaps Y and Z, French moves A, Q, Z, W and M and puts its digits on Shift; the
// keypad's digits never count.
TEST(KeyMapping, LettersAndDigitsFollowTheActiveGroup) {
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
    keymap[29 >> 3] = static_cast<char>(1 << (29 & 7));  // the key left of U, held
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
    table.Build(Mapping(kUsRu), 1);  // Russian in use
    EXPECT_EQ(table.codes['A'], std::vector<std::uint8_t>{38});
    EXPECT_EQ(table.codes['Z'], std::vector<std::uint8_t>{52});
    EXPECT_EQ(table.codes['1'], std::vector<std::uint8_t>{10}) << "a one-group key wraps";
}

TEST(KeyMapping, GroupsAKeyLacksFollowItsOutOfRangeRule) {
    KeyboardMapping::Key key;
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
        key.outOfRange = c.rule, key.redirectTo = c.redirect;
        EXPECT_EQ(EffectiveGroup(key, c.group), c.effective) << "group " << c.group;
    }
    key.groups = 0;
    EXPECT_EQ(EffectiveGroup(key, 0), -1);
}

TEST(KeyMapping, KeyIsDownWhenAnyOfItsKeycodesIs) {
    KeycodeTable table;
    table.Build(Mapping(kUsDe), 0);
    char keymap[32] = {};
    auto press = [&](int keycode) { keymap[keycode >> 3] |= static_cast<char>(1 << (keycode & 7)); };
    press(62);   // right Shift
    press(105);  // right Ctrl
    press(206);  // the second Super_L
    EXPECT_TRUE(table.IsDown(0x10, keymap));
    EXPECT_FALSE(table.IsDown(0xA2, keymap)) << "right Ctrl must not count as left Ctrl";
    EXPECT_TRUE(table.IsDown(0x5B, keymap));
    EXPECT_FALSE(table.IsDown('A', keymap));
    EXPECT_FALSE(table.IsDown(0, keymap));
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
    EXPECT_EQ(AutostartFolder("/cfg", "/home/u"), "/cfg/autostart");
    EXPECT_EQ(AutostartFolder(nullptr, "/home/u"), "/home/u/.config/autostart");
    EXPECT_EQ(AutostartFolder("", "/home/u"), "/home/u/.config/autostart");
    EXPECT_EQ(AutostartFolder("relative", "/home/u"), "/home/u/.config/autostart");
}

TEST(Autostart, EntryIsWrittenFoundAndDeleted) {
    TempDir dir;
    DesktopAutostart autostart(dir.Path("config/autostart"));
    const std::unique_ptr<AutostartKey> key = autostart.Open();
    ASSERT_TRUE(key) << "Open creates the missing folders";
    EXPECT_FALSE(key->ValueExists("Keyvane"));
    ASSERT_TRUE(key->WriteRunEntry("Keyvane", "/opt/my tools/keyvane"));
    EXPECT_TRUE(key->ValueExists("Keyvane"));
    std::ifstream in(dir.Path("config/autostart/Keyvane.desktop"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=\"/opt/my tools/keyvane\" /auto\n"), std::string::npos) << text;
    key->DeleteValue("Keyvane");
    EXPECT_FALSE(key->ValueExists("Keyvane"));
    key->DeleteValue("Keyvane");  // nothing there: nothing happens
}

TEST(Autostart, RefusedWriteReportsFalseAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::unique_ptr<AutostartKey> key = DesktopAutostart(dir.Path()).Open();
    ASSERT_TRUE(key);
    ASSERT_EQ(mkdir(dir.Path("Keyvane.desktop").c_str(), 0700), 0);  // cannot be replaced by a file
    EXPECT_FALSE(key->WriteRunEntry("Keyvane", "/opt/keyvane"));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"Keyvane.desktop"});

    dir.Write("file", "");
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
    for (const auto& c : cases) EXPECT_EQ(LaunchArgv("/bin/tool", c.params, true), c.argv) << c.params;
    EXPECT_EQ(LaunchArgv("/home/u/notes.txt", "ignored", false),
              (std::vector<std::string>{"xdg-open", "/home/u/notes.txt"}));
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
    for (const auto& c : cases) {
        const std::string path = dir.Write(c.name, c.bytes);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        EXPECT_EQ(IsExecutableFile(path), c.program) << c.name;
    }
    EXPECT_FALSE(IsExecutableFile(dir.Path()));
    EXPECT_FALSE(IsExecutableFile(dir.Path("missing")));
    EXPECT_FALSE(IsExecutableFile(""));
    EXPECT_TRUE(IsExecutableFile("/bin/true")) << "a real ELF program";
}

std::string ReadWhenComplete(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!text.empty() && text.back() == '\n' && text.find("end\n") != std::string::npos) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

bool GoneOrNotZombie(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        const size_t close = line.rfind(')');
        if (close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(Launch, SpawnedProgramGetsItsArgvVerbatimItsOwnSessionAndIsReaped) {
    InstallChildReaper();
    TempDir dir;
    const std::string out = dir.Path("out");
    // The script reports what it received; $(...) inside an argument must stay text.
    const std::string script =
        "printf '%s\\n' \"$@\" > \"$OUT\"; echo \"sid=$(cut -d' ' -f6 /proc/$$/stat) pid=$$ cwd=$PWD\" >> \"$OUT\";"
        " echo end >> \"$OUT\"";
    setenv("OUT", out.c_str(), 1);
    const pid_t pid = SpawnDetached({"/bin/sh", "-c", script, "sh", "a b", "$(touch pwned)", "q\"uote"}, false);
    ASSERT_GT(pid, 0);
    const std::string text = ReadWhenComplete(out);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(text, "a b\n$(touch pwned)\nq\"uote\nsid=" + std::to_string(pid) + " pid=" + std::to_string(pid) +
                        " cwd=" + cwd + "\nend\n");
    EXPECT_TRUE(GoneOrNotZombie(pid)) << "the ended child was left a zombie";
    EXPECT_EQ(SpawnDetached({dir.Path("missing")}, false), -1);
}

// What a launch tells the window modes: the started pid and the startup id the child got.
TEST(Launch, MaximizedAndMinimizedRowsHandTheStartedProcessToTheWindowModes) {
    struct Modes : WindowModes {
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
    PosixShell shell(&modes);
    TempDir dir;
    const std::string script =
        dir.Write("report", "#!/bin/sh\necho \"$$ $DESKTOP_STARTUP_ID\" > \"$1\"; echo end >> \"$1\"\n");
    chmod(script.c_str(), 0755);
    setenv("DESKTOP_STARTUP_ID", "inherited", 1);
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
        shell.Open(script, out, c.show);
        const std::string text = ReadWhenComplete(out);
        if (!c.followed) {
            EXPECT_EQ(modes.followed.size(), before) << c.show;
            EXPECT_NE(text.find(" inherited\n"), std::string::npos) << "a Normal launch's environment is left alone";
            continue;
        }
        ASSERT_EQ(modes.followed.size(), before + 1) << c.show;
        const auto& f = modes.followed.back();
        EXPECT_EQ(f.mode, c.mode);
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
    for (const auto& c : cases) {
        ShortcutTable t;
        LoadList(t, dir.Write("shortcut.list", c.line), files, locale);
        EXPECT_EQ(t.Cell(2, 1), c.name) << c.line;
    }
}

// What stands in the list's place since it was looked at is read only when it is a regular
// file; a FIFO with no writer must not hold the program up.
TEST(PosixFiles, AReadNeverWaitsAndTakesOnlyARegularFile) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.Path("folder"));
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
    const std::string acl = std::string("\x02\0\0\0", 4) + entry(0x01, 6, ~0u) + entry(0x02, 4, 12345) +
                            entry(0x04, 4, ~0u) + entry(0x10, 4, ~0u) + entry(0x20, 0, ~0u);
    const bool root = geteuid() == 0;
    for (const mode_t mode : {0600, 0640}) {
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        if (root) {
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        }
        const bool withAcl =
            mode == 0640 && setxattr(path.c_str(), kAccessListAttribute, acl.data(), acl.size(), 0) == 0;
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        SaveListBytes("new", path, files);
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(dir.Read("shortcut.list"), "new");
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << std::oct << mode;
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        if (withAcl) {
            EXPECT_EQ(AccessListOf(path), acl) << "the access list was lost";
        }
    }
    if (!root) GTEST_SKIP() << "the owner was kept as ours; another owner needs root";
}

// Who else may change the list, from what stat gives of each place: a table rather than
// real users and mounts. The user is ann (1000); her private group ann (1000); staff (50)
// has members; the group ann2 (1002) has another member.
TEST(ListRightsJudge, OwnersAndWritersOtherThanTheUserRootAndHerPrivateGroupAreFound) {
    Accounts ann;
    ann.me = 1000;
    ann.myName = "ann";
    ann.userName = [](std::uint32_t uid) { return uid == 1000 ? "ann" : uid == 1001 ? "bob" : std::to_string(uid); };
    ann.group = [](std::uint32_t gid) -> std::optional<GroupInfo> {
        if (gid == 1000) return GroupInfo{"ann", {}};
        if (gid == 50) return GroupInfo{"staff", {"ann", "bob"}};
        if (gid == 1002) return GroupInfo{"ann", {"ann", "bob"}};
        return std::nullopt;
    };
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
    for (const auto& c : cases) EXPECT_EQ(JudgeRights({c.place}, ann), c.found) << c.what;
}

// The places judged: the file as read, and its folders up to the home folder, or to / for a
// list elsewhere.
TEST(ListRightsJudge, TheListAndItsFoldersAreJudgedOnTheSystem) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path("home/kv"));
    const std::string home = dir.Path("home"), folder = dir.Path("home/kv");
    const std::string list = dir.Write("home/kv/shortcut.list", "x");
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    PosixFileOps files;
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
    ASSERT_EQ(chmod(dir.Path().c_str(), 0757), 0);  // above the home folder: not looked at
    using Kind = RightsFinding::Kind;
    EXPECT_EQ(found(), (std::vector<RightsFinding>{{Kind::File, list, "all other users", false},
                                                   {Kind::Folder, folder, "all other users", false},
                                                   {Kind::Folder, home, "all other users", false}}));
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    setenv("HOME", "/nonexistent-home", 1);  // the list outside the home folder: up to /
    const auto outside = found();
    EXPECT_EQ(outside.size(), 3u);
    chmod(dir.Path().c_str(), 0757);
    EXPECT_EQ(found().size(), 4u) << "a folder above, up to /, is looked at";
    chmod(dir.Path().c_str(), 0755);
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}

TEST(ListFolder, InstalledBuildsMakeTheirFolderInTheConfigurationFolder) {
    EXPECT_EQ(UserListFolder("/cfg", "/home/u"), "/cfg/keyvane");
    EXPECT_EQ(UserListFolder("relative", "/home/u"), "/home/u/.config/keyvane");

    TempDir dir;
    PosixSystem portable(0, nullptr);
    EXPECT_EQ(portable.ListFolder(), "") << "a portable build keeps the list beside the program";

    const std::string folder = UserListFolder(dir.Path("config").c_str(), nullptr);
    PosixSystem installed(0, nullptr, folder);
    EXPECT_EQ(installed.ListFolder(), folder);
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0) << "made with its missing parents on first start";
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(installed.CanAccessFolder(folder));

    dir.Write("file", "");
    PosixSystem blocked(0, nullptr, dir.Path("file/keyvane"));
    EXPECT_EQ(blocked.ListFolder(), dir.Path("file/keyvane")) << "named all the same, for the access message";
    EXPECT_FALSE(blocked.CanAccessFolder(blocked.ListFolder()));
}

TEST(InstanceLock, PathIsTheRuntimeFolderOrAPerUserFileInTmp) {
    TempDir dir;
    EXPECT_EQ(InstanceLockPath(dir.Path().c_str(), 1000), dir.Path() + "/Keyvane.lock");
    EXPECT_EQ(InstanceLockPath(nullptr, 1000), "/tmp/keyvane-1000.lock");
    EXPECT_EQ(InstanceLockPath("relative", 7), "/tmp/keyvane-7.lock");
    EXPECT_EQ(InstanceLockPath(dir.Path("missing").c_str(), 7), "/tmp/keyvane-7.lock");
}

TEST(InstanceLock, SecondHolderFindsItTakenUntilTheFirstGoes) {
    TempDir dir;
    const std::string path = dir.Path("Keyvane.lock");
    unsigned long error = 0;
    UniqueFd first, second;
    ASSERT_EQ(LockFile(path, error, first), System::Lock::Created);
    EXPECT_EQ(LockFile(path, error, second), System::Lock::AlreadyExists);
    EXPECT_FALSE(second) << "a refused lock keeps no descriptor";
    first.Reset();
    EXPECT_EQ(LockFile(path, error, second), System::Lock::Created);
}

TEST(InstanceLock, FileOfAnotherUserOrALinkIsRefusedWithAnErrorNumber) {
    TempDir dir;
    unsigned long error = 0;
    UniqueFd fd;
    ASSERT_EQ(symlink(dir.Path("elsewhere").c_str(), dir.Path("link.lock").c_str()), 0);
    EXPECT_EQ(LockFile(dir.Path("link.lock"), error, fd), System::Lock::Failed);
    EXPECT_NE(error, 0u);
    if (geteuid() != 0) GTEST_SKIP() << "handing a file to another user needs root";
    const std::string theirs = dir.Write("theirs.lock", "");
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    error = 0;
    EXPECT_EQ(LockFile(theirs, error, fd), System::Lock::Failed);
    EXPECT_EQ(error, static_cast<unsigned long>(EACCES));
}

TEST(PosixSystemTest, ArgsExePathAndFolderAccess) {
    char prog[] = "/opt/keyvane/keyvane", auto_[] = "/auto";
    char* argv[] = {prog, auto_, nullptr};
    PosixSystem system(2, argv);
    EXPECT_EQ(system.Args(), std::vector<std::string>{"/auto"});
    EXPECT_EQ(system.PathSeparator(), '/');
    const std::string exe = system.ExePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe[0], '/');
    TempDir dir;
    EXPECT_TRUE(system.CanAccessFolder(dir.Path()));
    EXPECT_FALSE(system.CanAccessFolder(dir.Path("missing")));
}

}  // namespace
}  // namespace keyvane
