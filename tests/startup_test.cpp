/*
 * Tests of the start path. They cover splitting a command line into program words and
 * Windows-style parameters, and taking the title and folder from the executable's path. They also
 * run RunKeyvane over fake services, in the order it keeps: the single-instance lock, then the
 * access check on the list's folder, then the windows and the list, then the message loop. Each
 * failure shows one box and ends in a set way: a return value, or an exit call the fake turns into
 * ExitCalled. Tests that reach the loop also check that the global windows are cleared and every
 * icon freed.
 */
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "startup/cmdline.h"
#include "startup/startup.h"
#include "store/error.h"

namespace keyvane {
namespace {

using V = std::vector<std::string>;

// Unquoted blanks split words, even inside an unquoted path. Quotes join text and are dropped even
// in mid-word, so a"b c"d gives "ab cd". Runs of blanks and trailing blanks give no empty words.
TEST(CommandLine, ProgramWordsFollowTheQuoteRules) {
    const struct {
        std::string line;
        V words;
    } cases[] = {
        {"keyvane.exe /auto", {"keyvane.exe", "/auto"}},
        {"\"C:\\Program Files\\K\\keyvane.exe\" /AUTO", {"C:\\Program Files\\K\\keyvane.exe", "/AUTO"}},
        {"C:\\Program Files\\K\\keyvane.exe", {"C:\\Program", "Files\\K\\keyvane.exe"}},
        {"k  \t a\"b c\"d  ", {"k", "ab cd"}},
        {"k \"\" x", {"k", "x"}},  // an empty pair of quotes is skipped
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitProgramWords(c.line), c.words) << c.line;
}

TEST(CommandLine, ParametersSplitAsWindowsProgramsSplitThem) {
    const struct {
        std::string params;
        V argv;
    } cases[] = {
        {"", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"\"C:\\My Files\\a.txt\" -v", {"C:\\My Files\\a.txt", "-v"}},
        {"a\\\\b \\\"q\\\"", {"a\\\\b", "\"q\""}},
        {"\"x\\\\\" y", {"x\\", "y"}},
        {"\"a \"\"b\"\" c\"", {"a \"b\" c"}},
        {"; $(rm -rf x) `id`", {";", "$(rm", "-rf", "x)", "`id`"}},
        {"\"\"", {""}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitParametersLikeWindows(c.params), c.argv) << c.params;
}

// The title is the file name up to its first dot. A name written wholly in capitals is recased to
// an initial capital; any other name stays as written. The folder is everything before the last
// separator.
TEST(CommandLine, TitleAndFolderOfTheExecutable) {
    EXPECT_EQ(ProgramTitle("C:\\Tools\\KEYVANE.EXE", '\\'), "Keyvane");
    EXPECT_EQ(ProgramTitle("C:\\Tools\\keyvane.exe", '\\'), "keyvane");
    EXPECT_EQ(ProgramTitle("/opt/k/Key.Vane.bin", '/'), "Key");
    EXPECT_EQ(ProgramFolder("C:\\Tools\\Demo\\demo.exe", '\\'), "C:\\Tools\\Demo");
    EXPECT_EQ(ProgramFolder("C:\\demo.exe", '\\'), "C:");  // the list is then C:\shortcut.list
    EXPECT_EQ(ProgramFolder("/usr/bin/keyvane", '/'), "/usr/bin");
}

// Places the fake executable in a fresh temporary folder. That folder then serves as the program
// folder and holds the list beside it.
struct Start {
    test::TempDir dir;
    test::FakeServices fake;
    Start() { fake.system.exePath = dir.Path("keyvane.exe"); }
};

// The lock decides first. RunKeyvane returns -1 after one error box, no folder is checked for
// access, and the loop never runs.
TEST(Startup, ASecondInstanceEndsBeforeCheckingTheFolder) {
    Start s;
    s.fake.system.lock = System::Lock::AlreadyExists;
    EXPECT_EQ(RunKeyvane(s.fake.svc), -1);
    ASSERT_EQ(s.fake.gui.boxes.size(), 1u);
    EXPECT_EQ(s.fake.gui.boxes[0].text, "Application is already running!");
    EXPECT_EQ(s.fake.gui.boxes[0].caption, "Keyvane");
    EXPECT_EQ(s.fake.gui.boxes[0].flags, mb::IconError);
    EXPECT_TRUE(s.fake.system.accessChecked.empty());
    EXPECT_FALSE(s.fake.gui.running);
}

// Without rights the program ends through the exit call with code -1, after checking exactly the
// program folder. The box names that folder with a trailing separator.
TEST(Startup, AFolderWithoutRightsEndsWithTheAccessMessage) {
    Start s;
    s.fake.system.access = false;
    s.dir.Write("shortcut.list", test::kBom);  // would fail if it were read
    try {
        RunKeyvane(s.fake.svc);
        FAIL() << "the process should have ended";
    } catch (const test::ExitCalled& e) {
        EXPECT_EQ(e.code, -1);
    }
    EXPECT_EQ(s.fake.system.accessChecked, V{s.dir.Path()});
    ASSERT_EQ(s.fake.gui.boxes.size(), 1u);
    EXPECT_EQ(s.fake.gui.boxes[0].text,
              "Please run the application as Administrator or ask your Administrator to give you read/write "
              "permisions on \"" +
                  s.dir.Path() + test::kSep + "\" folder.");
    EXPECT_EQ(s.fake.gui.boxes[0].caption, "Keyvane - access denied");
}

// The plain message says what the system says of it: the error number alone on Windows,
// words on Linux.
TEST(Startup, ALockThatCannotBeCreatedIsReportedAndTheProgramRuns) {
    // A lock that cannot be taken is not fatal. The system's text is shown unchanged in an OK box,
    // then the program runs and returns 0 when the loop ends.
    for (const std::string said :
         {"5",
          "Keyvane could not take its single-instance lock at /run/Keyvane.lock: other users may write its "
          "folder. It runs without it: a second Keyvane could start."}) {
        Start s;
        s.fake.system.lock = System::Lock::Failed;
        s.fake.system.lockFailure = said;
        // Stands in for the message loop and ends it at once, so RunKeyvane can return.
        s.fake.gui.loop = [&] { s.fake.gui.Terminate(); };
        EXPECT_EQ(RunKeyvane(s.fake.svc), 0);
        ASSERT_GE(s.fake.gui.boxes.size(), 1u);
        EXPECT_EQ(s.fake.gui.boxes[0].text, said);
        EXPECT_EQ(s.fake.gui.boxes[0].caption, "keyvane");
        EXPECT_EQ(s.fake.gui.boxes[0].flags, mb::Ok);
        EXPECT_TRUE(s.fake.gui.running);
    }
}

// "/auto" with an autostart entry already stored. Inside the loop all four global windows exist,
// the options box already shows the entry, and the first tick hides the main window. After
// Exit1Click ends the loop, FMain is null and no icon is left alive.
TEST(Startup, CreatesTheFourWindowsRunsTheLoopAndReturnsZero) {
    Start s;
    s.fake.system.args = {"/auto"};
    s.fake.autostart.values["Keyvane"] = "x";
    s.fake.gui.loop = [&] {
        ASSERT_NE(FMain, nullptr);
        ASSERT_NE(FShortcut, nullptr);
        ASSERT_NE(FAbout, nullptr);
        ASSERT_NE(FOptions, nullptr);
        EXPECT_TRUE(FOptions->CStartWithWin.Checked);  // read when the dialog was built
        FMain->Tick();
        EXPECT_EQ(s.fake.gui.hidden.count(FMain), 1u);
        FMain->Exit1Click();
    };
    EXPECT_EQ(RunKeyvane(s.fake.svc), 0);
    EXPECT_TRUE(s.fake.gui.terminated);
    EXPECT_EQ(FMain, nullptr);
    EXPECT_TRUE(s.fake.icons.live.empty());  // every icon freed with the windows
}

// A list holding only the byte-order mark fails to load. The box shows the message with a full
// stop added, and the loop never starts. RunKeyvane still returns 0, unlike the lock and access
// failures.
TEST(Startup, AListThatCannotBeLoadedIsShownAndTheProgramEnds) {
    Start s;
    s.dir.Write("shortcut.list", test::kBom);
    EXPECT_EQ(RunKeyvane(s.fake.svc), 0);
    ASSERT_EQ(s.fake.gui.boxes.size(), 1u);
    EXPECT_EQ(s.fake.gui.boxes[0].text, "File is empty.");
    EXPECT_EQ(s.fake.gui.boxes[0].caption, "keyvane");
    EXPECT_FALSE(s.fake.gui.running);
}

// An installed build names a folder of the user's for the list: the access check, its message
// and the list all move there, and the list beside the program is never read.
TEST(Startup, TheListFolderTheSystemNamesReplacesTheProgramFolder) {
    // Both endings are checked. With access the call returns 0 and the first branch's check
    // passes. Without access ExitCalled arrives with -1, and the catch's check on access fails if
    // the wrong ending occurs.
    for (const bool access : {true, false}) {
        Start s;
        const std::string config = s.dir.Path("config");
        std::filesystem::create_directory(config);
        s.fake.system.listFolder = config;
        s.fake.system.access = access;
        s.dir.Write("shortcut.list", test::kBom);  // would fail if it were read
        s.dir.Write("config" + std::string(1, test::kSep) + "shortcut.list",
                    test::ListFile({test::ListRow("Editor", "/usr/bin/editor")}));
        std::string listPath;
        std::string firstName;
        // Records the list path and the first row's visible name while the windows exist. The
        // checks run after RunKeyvane has freed them.
        s.fake.gui.loop = [&] {
            listPath = FMain->List.Path();
            firstName = FMain->SG1.Table.Visible(col::Name, 1);
            FMain->Exit1Click();
        };
        try {
            EXPECT_EQ(RunKeyvane(s.fake.svc), 0);
            EXPECT_TRUE(access);
        } catch (const test::ExitCalled& e) {
            EXPECT_FALSE(access);
            EXPECT_EQ(e.code, -1);
        }
        EXPECT_EQ(s.fake.system.accessChecked, V{config});
        if (access) {
            EXPECT_TRUE(s.fake.gui.boxes.empty());
            EXPECT_EQ(listPath, config + test::kSep + "shortcut.list");
            EXPECT_EQ(firstName, "Editor");
        } else {
            ASSERT_EQ(s.fake.gui.boxes.size(), 1u);
            EXPECT_NE(s.fake.gui.boxes[0].text.find("permisions on \"" + config + test::kSep + "\" folder."),
                      std::string::npos);
        }
    }
}

// The Win32 view raises this when the system cannot make the main window.
TEST(Startup, AMainWindowThatCannotBeMadeIsShownAndTheProgramEnds) {
    // An Error thrown from the loop ends the run like a failed load. The box shows the text with a
    // full stop, OK and the error icon. The call returns 0, FMain is cleared and no icon is left
    // alive.
    Start s;
    s.fake.gui.loop = [] { throw Error("Cannot create the main window. Not enough memory"); };
    EXPECT_EQ(RunKeyvane(s.fake.svc), 0);
    ASSERT_EQ(s.fake.gui.boxes.size(), 1u);
    EXPECT_EQ(s.fake.gui.boxes[0].text, "Cannot create the main window. Not enough memory.");
    EXPECT_EQ(s.fake.gui.boxes[0].caption, "keyvane");
    EXPECT_EQ(s.fake.gui.boxes[0].flags, mb::Ok | mb::IconError);
    EXPECT_EQ(FMain, nullptr);
    EXPECT_TRUE(s.fake.icons.live.empty());
}

// A full stop is appended only when the last character's code is above '.'. '.' itself, '!' and
// ')' are not above it, so those texts stay as they are. An empty text gets nothing.
TEST(ErrorBox, AddsAFullStopOnlyAfterACharacterAboveIt) {
    EXPECT_EQ(ErrorBoxText("File is empty"), "File is empty.");
    EXPECT_EQ(ErrorBoxText("Done."), "Done.");
    EXPECT_EQ(ErrorBoxText("Stop!"), "Stop!");
    EXPECT_EQ(ErrorBoxText("(x)"), "(x)");
    EXPECT_EQ(ErrorBoxText(""), "");
}

}  // namespace
}  // namespace keyvane
