// The autostart entry: where it goes, what its Exec line says, and a write that is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

#include "fakes.h"
#include "platform/linux/autostart.h"

namespace keyvane {
namespace {

using test::TempDir;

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

// The configuration base is used only when it is an absolute path; null, empty or relative falls
// back to the home folder's .config.
TEST(Autostart, FolderFollowsTheBaseDirectoryRules) {
    EXPECT_EQ(AutostartFolder("/cfg", "/home/u"), "/cfg/autostart");
    EXPECT_EQ(AutostartFolder(nullptr, "/home/u"), "/home/u/.config/autostart");
    EXPECT_EQ(AutostartFolder("", "/home/u"), "/home/u/.config/autostart");
    EXPECT_EQ(AutostartFolder("relative", "/home/u"), "/home/u/.config/autostart");
}

// A program file of the folder's, ready to start.
std::string ProgramIn(const TempDir& dir, const std::string& name) {
    const std::string path = dir.Write(name, "#!/bin/sh\n");
    chmod(path.c_str(), 0755);
    return path;
}

// Searching for "\nExec=" finds the key only at a line start. When it is missing the whole text is
// returned, so a failed EXPECT shows the file. When no line end follows, the length is huge and
// substr takes the rest.
std::string ExecLine(const TempDir& dir, const std::string& entry) {
    const std::string text = dir.Read(entry);
    const size_t at = text.find("\nExec=");
    return at == std::string::npos ? text : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

TEST(Autostart, EntryIsWrittenFoundAndDeleted) {
    TempDir dir;
    // The space in the folder name makes the Exec line depend on quoting.
    std::filesystem::create_directory(dir.Path("my tools"));
    const std::string program = ProgramIn(dir, "my tools/keyvane");
    // Neither config nor autostart exists yet.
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
    // The program is quoted and followed by the /auto argument.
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
    // The second argument is the installed command. Both a real file and a "(deleted)" path, as
    // /proc/self/exe reads for a replaced program, write it.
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
    // A directory with the entry's name cannot be replaced by a file, so the write fails with
    // EISDIR's message.
    ASSERT_EQ(mkdir(dir.Path("autostart/Keyvane.desktop").c_str(), 0700), 0);  // cannot be replaced by a file
    const FileResult written = key->WriteRunEntry("Keyvane", program);
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.reason, "Cannot write \"" + dir.Path("autostart/Keyvane.desktop") + "\": Is a directory");
    // The folder holds only that directory afterwards, so no temporary file was left behind.
    EXPECT_EQ(std::filesystem::directory_iterator(dir.Path("autostart"))->path().filename(), "Keyvane.desktop");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("autostart")), {}), 1);

    // A regular file where a parent folder should be makes Open fail, so it returns null.
    dir.Write("file", "");
    DesktopAutostart blocked(dir.Path("file/autostart"));
    EXPECT_FALSE(blocked.Open()) << "a file where the folder should be";
}

}  // namespace
}  // namespace keyvane
