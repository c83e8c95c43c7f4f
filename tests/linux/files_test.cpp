// The POSIX file operations under the list (a read that never waits, a save that keeps who may
// read), and who else may change the list, judged from what the system tells of each place.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fakes.h"
#include "list_io.h"
#include "platform/linux/files.h"
#include "platform/linux/list_rights.h"
#include "platform/linux/unique_fd.h"
#include "scoped_env.h"

namespace keyvane {
namespace {

using test::TempDir;

// A POSIX access list as the system keeps it in its attribute: tag, permissions and id of
// each entry (1 the owner, 2 a named user, 4 the owning group, 8 a named group, 0x10 the
// mask, 0x20 everyone else).
std::string AclBytes(const std::vector<std::array<std::uint32_t, 3>>& entries) {
    std::string a("\x02\0\0\0", 4);
    for (const auto& [tag, perm, id] : entries) {
        const std::uint32_t words[] = {tag | perm << 16, id};
        for (const std::uint32_t w : words)
            for (int i = 0; i < 4; ++i) a += static_cast<char>(w >> (8 * i));
    }
    return a;
}

// Whether the account `uid` (of the groups `gids`) may open `path` for reading: asked of the
// system by a process of that account.
bool CanRead(const std::string& path, uid_t uid, std::vector<gid_t> gids) {
    const pid_t child = fork();
    if (child == 0) {
        const bool as = setgroups(gids.size(), gids.data()) == 0 && setgid(gids[0]) == 0 && setuid(uid) == 0;
        _exit(as && open(path.c_str(), O_RDONLY | O_CLOEXEC) >= 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `save` in a process of the account nobody (65534), of the group nogroup alone, and
// gives what it wrote to its pipe.
std::string AsNobody(const std::function<std::string()>& save) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "<no pipe>";
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        const gid_t nogroup = 65534;
        std::string out = "<not nobody>";
        if (setgroups(1, &nogroup) == 0 && setgid(nogroup) == 0 && setuid(65534) == 0) out = save();
        (void)!write(pipeFds[1], out.data(), out.size());
        _exit(0);
    }
    close(pipeFds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    waitpid(child, nullptr, 0);
    return out;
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
    // An access list that lets the user of id 12345 read.
    const std::string acl = AclBytes({{1, 6, ~0u}, {2, 4, 12345}, {4, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}});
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
        test::SaveListBytes("new", path, files);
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

// A list without an access list gets none from its folder's default one: that would give the
// user it names the group's rights, and writing, where the list's group may write.
TEST(PosixFiles, ASaveNeverTakesItsFoldersDefaultAccessList) {
    TempDir dir;
    PosixFileOps files;
    const std::string folderDefault =
        AclBytes({{1, 7, ~0u}, {2, 6, 65534}, {4, 5, ~0u}, {0x10, 7, ~0u}, {0x20, 5, ~0u}});
    if (setxattr(dir.Path().c_str(), "system.posix_acl_default", folderDefault.data(), folderDefault.size(), 0) != 0)
        GTEST_SKIP() << "no access lists on this file system";
    const std::string path = dir.Write("shortcut.list", "old");
    for (const mode_t mode : {0600, 0640, 0660}) {
        ASSERT_EQ(removexattr(path.c_str(), kAccessListAttribute) == 0 || errno == ENODATA, true);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        test::SaveListBytes("new", path, files);
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(AccessListOf(path), "") << "an access list from the folder, at " << std::oct << mode;
        EXPECT_EQ(after.st_mode & 07777, mode);
        if (geteuid() == 0) {
            chmod(dir.Path().c_str(), 0755);
            EXPECT_FALSE(CanRead(path, 65534, {65534}))
                << "the user of the folder's list reads it, at " << std::oct << mode;
        }
    }
}

// A save by another user than the list's owner, or by one outside its group: the new file is
// theirs, and of their group. The rights of a group it could not keep go to nobody, the
// access list's other entries stay, and the save says whose access changed.
TEST(PosixFiles, AnOwnerOrGroupASaveCannotKeepLosesItsRightsAndIsNamed) {
    if (geteuid() != 0) GTEST_SKIP() << "making lists of other users, and saving as one, needs root";
    const std::string groupAcl = AclBytes({{1, 6, ~0u}, {2, 4, 2}, {4, 6, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}});
    const struct {
        const char* what;
        uid_t owner;
        gid_t group;
        std::string acl;
        mode_t after;    // the new file's mode; its owner is nobody, its group nogroup
        bool aclAfter;   // the new file has the old one's access list, with no rights for the group
        bool groupsCut;  // the members of nogroup, the saver's group, may not read it
        std::string told;
    } cases[] = {
        {"nobody's list of the group daemon", 65534, 1, "", 0600, false, true,
         "the group \"daemon\" has lost its rights to it"},
        {"the same with an access list", 65534, 1, groupAcl, 0660, true, true,
         "the group \"daemon\" has lost its rights to it"},
        {"daemon's list, saved through the group nogroup", 1, 65534, "", 0660, false, false,
         "the user \"daemon\" no longer owns it"},
        {"daemon's list of the group daemon, which everyone may write", 1, 1, "", 0606, false, false,
         "the user \"daemon\" no longer owns it and the group \"daemon\" has lost its rights to it"},
        {"nobody's list of the group nogroup", 65534, 65534, "", 0660, false, false, ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
        const std::string path = dir.Write("shortcut.list", "old");
        ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(path.c_str(), c.owner == 1 && c.group == 1 ? 0666 : 0660), 0);
        if (!c.acl.empty()) {
            ASSERT_EQ(setxattr(path.c_str(), kAccessListAttribute, c.acl.data(), c.acl.size(), 0), 0) << c.what;
        }
        const std::string told = AsNobody([&] {
            PosixFileOps files;
            std::unique_ptr<TempFile> temp;
            if (!files.CreateTemp(path, temp).ok || !temp->Write("new").ok || !temp->Close().ok || !temp->Commit().ok)
                return std::string("<not saved>");
            return temp->AccessChanged();
        });
        EXPECT_EQ(dir.Read("shortcut.list"), "new") << c.what;
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, 65534u) << c.what;
        EXPECT_EQ(after.st_gid, 65534u) << c.what;
        EXPECT_EQ(after.st_mode & 07777, c.after) << c.what;
        if (c.aclAfter) {
            EXPECT_EQ(AccessListOf(path),
                      AclBytes({{1, 6, ~0u}, {2, 4, 2}, {4, 0, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}}))
                << c.what;
            EXPECT_TRUE(CanRead(path, 2, {2})) << "the access list's user lost the right: " << c.what;
        }
        if (c.groupsCut) {
            EXPECT_FALSE(CanRead(path, 3, {65534})) << "the saver's group took the lost group's rights: " << c.what;
        }
        if (c.told.empty()) {
            EXPECT_EQ(told, "") << c.what;
        } else {
            EXPECT_EQ(told, "The file \"" + path + "\" was saved, but " + c.told +
                                ": a save writes the file anew, and only root may give a file to another user or "
                                "to a group you are not in.")
                << c.what;
        }
    }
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
         {"/h/l", false, 1000, 1000, 0100664,
          AclBytes({{1, 6, 0}, {2, 6, 1001}, {4, 6, 0}, {0x10, 6, 0}, {0x20, 4, 0}}), kExt4},
         {{Kind::File, "/h/l", "the user \"bob\"", false}}},
        {"the access list's mask takes it away",
         {"/h/l", false, 1000, 1000, 0100644,
          AclBytes({{1, 6, 0}, {2, 6, 1001}, {4, 4, 0}, {0x10, 4, 0}, {0x20, 4, 0}}), kExt4},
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
    test::ScopedEnv env({{"HOME", home.c_str()}});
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
}

}  // namespace
}  // namespace keyvane
