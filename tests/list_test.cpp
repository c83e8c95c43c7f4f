// The keeper of the list over a real folder, and the host's file operations it builds on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fakes.h"
#include "list_builder.h"
#include "store/shortcut_list.h"

namespace keyvane {
namespace {

using test::kBom;
using test::ListFile;
using test::ListRow;
using Outcome = ShortcutList::Reloaded::Outcome;

// The folder starts empty, and `loads` counts each call the list makes to its owner after a load.
TEST(ShortcutList, AReloadTellsWhatItFoundAndTheOwnerHearsOfEveryLoad) {
    test::TempDir dir;
    test::FaultyFileOps files;
    test::FakeIcons icons;
    test::FakeLocale locale;
    int loads = 0;
    // The closing lambda is the owner's hook; a reload that is missing, unchanged or failed must
    // leave `loads` as it was.
    ShortcutList list(files, icons, locale, dir.Path(), test::kSep, [&] { ++loads; });
    EXPECT_EQ(list.Path(), dir.Path("shortcut.list"));
    list.Load();
    // No list file exists yet, so Load finds nothing and the reload reports Missing without
    // calling the owner.
    EXPECT_EQ(list.Reload().outcome, Outcome::Missing);
    EXPECT_EQ(loads, 0);

    list.Save();
    // Save records the version it wrote, so the reload that follows does not take the list's own
    // save for a change from outside.
    EXPECT_EQ(list.Reload().outcome, Outcome::Unchanged) << "its own save";

    dir.Write("shortcut.list", ListFile({ListRow("A", dir.Path("a.exe"))}));
    EXPECT_EQ(list.Reload().outcome, Outcome::Loaded);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(list.Table().Visible(col::Name, 1), "A");
    EXPECT_EQ(list.Icons().Count(), 1);
    EXPECT_EQ(list.Reload().outcome, Outcome::Unchanged);

    // A file of only the byte-order mark has no rows. The reload fails with the load's message and
    // reports the version of those bytes, while row A and the load count stay.
    dir.Write("shortcut.list", kBom);
    const ShortcutList::Reloaded failed = list.Reload();
    EXPECT_EQ(failed.outcome, Outcome::Failed);
    EXPECT_EQ(failed.error, "File is empty");
    EXPECT_EQ(failed.version, ListVersion::Of(kBom));
    EXPECT_EQ(list.Table().Visible(col::Name, 1), "A");
    EXPECT_EQ(loads, 1);

    std::filesystem::remove(list.Path());
    // Once the file is removed, the reload reports Missing again, not Failed.
    EXPECT_EQ(list.Reload().outcome, Outcome::Missing);
}

// The temporary file owns itself: dropped before its commit, at whatever step, it is closed
// and gone; committed, it has become the target and stays.
TEST(TempFile, DroppedBeforeCommitLeavesNothingBehind) {
    test::TempDir dir;
    test::HostFileOps files;
    const std::string target = dir.Write("shortcut.list", "old");
    // `steps` is how many of write, flush and close are done before the drop: 0 drops the file
    // just created, and 3 drops it closed but not committed.
    for (int steps = 0; steps <= 3; ++steps) {  // write, flush, close
        std::unique_ptr<TempFile> temp;
        ASSERT_TRUE(files.CreateTemp(target, temp).ok);
        EXPECT_TRUE(steps < 1 || temp->Write("new").ok);
        EXPECT_TRUE(steps < 2 || temp->Flush().ok);
        EXPECT_TRUE(steps < 3 || temp->Close().ok);
        // While it lives, the temporary file sits beside the target, so the folder holds two
        // names.
        EXPECT_EQ(dir.Names().size(), 2u);
        temp.reset();
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"shortcut.list"}) << "dropped after " << steps << " steps";
        EXPECT_EQ(dir.Read("shortcut.list"), "old");
    }
    std::unique_ptr<TempFile> temp;
    ASSERT_TRUE(files.CreateTemp(target, temp).ok);
    // After Commit the temporary file is the target, so dropping the object must not delete the
    // new list.
    ASSERT_TRUE(temp->Write("new").ok && temp->Flush().ok && temp->Close().ok && temp->Commit().ok);
    temp.reset();
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"shortcut.list"});
    EXPECT_EQ(dir.Read("shortcut.list"), "new");
}

TEST(HostFiles, OnlyAFileHeldOpenForWritingIsBeingWritten) {
    test::TempDir dir;
    test::HostFileOps files;
    const std::string path = dir.Write("shortcut.list", "x");
    EXPECT_FALSE(files.BeingWritten(path));
    EXPECT_FALSE(files.BeingWritten(dir.Path("missing.list")));
    {
        // Opened for appending, the stream holds the file open for writing until the block ends.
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
    // MoveAside returns the new name in `moved`. When the suffixed name is taken, it adds -2
    // rather than replace the earlier file.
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
    // One byte over the cap; resize_file pads the file with zero bytes.
    std::filesystem::resize_file(big, kMaxReadBytes + 1);  // sparse: no disk taken
    std::string bytes;
    FileFacts facts;
    const FileResult read = files.ReadAll(big, bytes, facts);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.reason, kTooLarge);
    // The refusal must come before the contents are read, so fewer than 1 MiB (1u << 20) bytes may
    // have arrived.
    EXPECT_LT(bytes.size(), 1u << 20) << "read before it was refused";

    std::filesystem::resize_file(big, 3);
    bytes.clear();
    // Shrunk to 3 bytes, the file is read whole: the original x, then the two zero bytes that the
    // resize added.
    ASSERT_TRUE(files.ReadAll(big, bytes, facts).ok);
    EXPECT_TRUE(bytes == std::string("x\0\0", 3));
    EXPECT_TRUE(facts.known);
}

}  // namespace
}  // namespace keyvane
