// The host's file operations (POSIX or Win32, as this build is), alone and under the list's
// save: a temporary file that owns itself, a save that replaces the list in one step or not
// at all, a writer seen, a file moved aside, and a read that takes only a sane regular file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fakes.h"
#include "list_builder.h"
#include "store/error.h"
#include "store/listfile.h"
#include "store/table.h"

namespace keyvane {
namespace {

using test::kS;

// The temporary file owns itself: dropped before its commit, at whatever step, it is closed
// and gone; committed, it has become the target and stays.
TEST(TempFile, DroppedBeforeCommitLeavesNothingBehind) {
    test::TempDir dir;
    test::HostFileOps files;
    const std::string target = dir.Write("shortcut.list", "old");
    for (int steps = 0; steps <= 3; ++steps) {  // write, flush, close
        std::unique_ptr<TempFile> temp;
        ASSERT_TRUE(files.CreateTemp(target, temp).ok);
        EXPECT_TRUE(steps < 1 || temp->Write("new").ok);
        EXPECT_TRUE(steps < 2 || temp->Flush().ok);
        EXPECT_TRUE(steps < 3 || temp->Close().ok);
        EXPECT_EQ(dir.Names().size(), 2u);
        temp.reset();
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"shortcut.list"}) << "dropped after " << steps << " steps";
        EXPECT_EQ(dir.Read("shortcut.list"), "old");
    }
    std::unique_ptr<TempFile> temp;
    ASSERT_TRUE(files.CreateTemp(target, temp).ok);
    ASSERT_TRUE(temp->Write("new").ok && temp->Flush().ok && temp->Close().ok && temp->Commit().ok);
    temp.reset();
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"shortcut.list"});
    EXPECT_EQ(dir.Read("shortcut.list"), "new");
}

// A save writes the new list beside the old one and puts it in place in one step: a failure
// at any step leaves the previous list whole and no temporary file.
TEST(ListSave, AFailedSaveLeavesThePreviousListWholeAndNoTemporaryFile) {
    test::TempDir dir;
    test::FaultyFileOps files;
    const std::string path = dir.Path("shortcut.list");
    ShortcutTable t;
    t.Write(1, 1, "old" + kS);
    SaveList(t, path, files);
    const std::string before = dir.Read("shortcut.list");
    t.Write(1, 1, "new" + kS);

    using Step = test::FaultyFileOps::Step;
    const struct {
        Step step;
        std::string prefix;
    } faults[] = {
        {Step::CreateTemp, "Cannot create file \""}, {Step::Write, "Cannot write file \""},
        {Step::Flush, "Cannot write file \""},       {Step::Close, "Cannot write file \""},
        {Step::Commit, "Cannot create file \""},
    };
    for (const auto& f : faults) {
        files.failAt = f.step;
        try {
            SaveList(t, path, files);
            ADD_FAILURE() << "no error at step " << static_cast<int>(f.step);
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), f.prefix + path + "\". Injected fault.");
        }
        EXPECT_EQ(dir.Read("shortcut.list"), before);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"shortcut.list"});
    }
    files.failAt = Step::None;
    SaveList(t, path, files);  // the change is still in the table
    EXPECT_NE(dir.Read("shortcut.list").find("new"), std::string::npos);
}

TEST(ListSave, SavingOntoAFolderFailsWithTheCreateError) {
    test::TempDir dir;
    test::FaultyFileOps files;
    const std::string path = dir.Path("shortcut.list");
    std::filesystem::create_directory(path);
    ShortcutTable t;
    try {
        SaveList(t, path, files);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + path + "\". ", 0), 0u) << e.what();
    }
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(dir.Names().size(), 1u);
}

// A list that is a link leading round in a loop, to itself or through another link back to
// it, leads to no file: a save is refused as for a link to a missing file, and the links stay.
TEST(ListSave, ALinkThatLeadsRoundInALoopIsRefusedAndStays) {
    if (test::UnderWine()) GTEST_SKIP() << "Wine shows a link it cannot follow to Windows programs as no file at all";
    for (const bool throughAnother : {false, true}) {
        test::TempDir dir;
        test::HostFileOps files;
        const std::string path = dir.Path("shortcut.list");
        if (!test::MakeLink(throughAnother ? "other.list" : "shortcut.list", path)) GTEST_SKIP() << "no links here";
        if (throughAnother) {
            ASSERT_TRUE(test::MakeLink("shortcut.list", dir.Path("other.list")));
        }
        const std::vector<std::string> before = dir.Names();
        try {
            SaveList(ShortcutTable(), path, files);
            ADD_FAILURE() << "saved through a loop of links";
        } catch (const Error& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("Cannot create file \"" + path + "\". It is a link"))
                << e.what();
        }
        EXPECT_TRUE(test::IsLink(path)) << "the link was replaced";
        EXPECT_EQ(dir.Names(), before);
    }
}

TEST(HostFiles, OnlyAFileHeldOpenForWritingIsBeingWritten) {
    test::TempDir dir;
    test::HostFileOps files;
    const std::string path = dir.Write("shortcut.list", "x");
    EXPECT_FALSE(files.BeingWritten(path));
    EXPECT_FALSE(files.BeingWritten(dir.Path("missing.list")));
    {
        std::ofstream writer(path, std::ios::binary | std::ios::app);
        EXPECT_TRUE(files.BeingWritten(path));
    }
    EXPECT_FALSE(files.BeingWritten(path));
    std::ifstream reader(path, std::ios::binary);
    EXPECT_FALSE(files.BeingWritten(path)) << "a reader is taken for a writer";
}

TEST(HostFiles, MoveAsideNeverReplacesAFile) {
    test::TempDir dir;
    test::HostFileOps files;
    std::string moved;
    dir.Write("a.list", "first");
    ASSERT_TRUE(files.MoveAside(dir.Path("a.list"), ".broken", moved).ok);
    EXPECT_EQ(moved, dir.Path("a.list.broken"));
    dir.Write("a.list", "second");
    ASSERT_TRUE(files.MoveAside(dir.Path("a.list"), ".broken", moved).ok);
    EXPECT_EQ(moved, dir.Path("a.list.broken-2"));
    EXPECT_EQ(dir.Read("a.list.broken"), "first");
    EXPECT_EQ(dir.Read("a.list.broken-2"), "second");
}

// A read takes only a regular file of a sane size: far more than any list, far less than
// what would exhaust the memory.
TEST(HostFiles, AReadRefusesAFileOverTheCapAndTellsWhatItOpened) {
    test::TempDir dir;
    test::HostFileOps files;
    const std::string big = dir.Write("big.list", "x");
    std::filesystem::resize_file(big, kMaxReadBytes + 1);  // sparse: no disk taken
    std::string bytes;
    FileFacts facts;
    const FileResult read = files.ReadAll(big, bytes, facts);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.reason, kTooLarge);
    EXPECT_LT(bytes.size(), 1u << 20) << "read before it was refused";

    std::filesystem::resize_file(big, 3);
    bytes.clear();
    ASSERT_TRUE(files.ReadAll(big, bytes, facts).ok);
    EXPECT_TRUE(bytes == std::string("x\0\0", 3));
    EXPECT_TRUE(facts.known);
}

}  // namespace
}  // namespace keyvane
