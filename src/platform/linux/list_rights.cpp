/*
 * Finds who besides the running user, or root, could change the list file: the owner and the
 * writers of the file and of each folder above it. The file's own facts come from the caller,
 * while each folder's owner, mode, file system type and POSIX access list come from stat, statfs
 * and the extended attribute. JudgeRights then turns this table into findings without touching the
 * system, so it works on any table of places. The access list is read from its raw attribute
 * bytes, with a 4-byte header and 8-byte little-endian entries.
 */
#include "platform/linux/list_rights.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/linux/files.h"

namespace keyvane {

namespace {

// File systems without owners of their own: the rights that stat reports come from the
// options they were mounted with.
bool MountRights(std::uint64_t fileSystem) {
    // These are statfs type numbers; the result only sets the flag carried on each finding.
    constexpr std::uint64_t kMsdos = 0x4d44, kExfat = 0x2011BAB0, kNtfs = 0x5346544e, kNtfs3 = 0x7366746e;
    return fileSystem == kMsdos || fileSystem == kExfat || fileSystem == kNtfs || fileSystem == kNtfs3;
}

// The entries of a POSIX access list as the attribute holds them, in order: tag (0x01 the
// owner, 0x02 a named user, 0x04 the owning group, 0x08 a named group, 0x10 the mask, 0x20
// everyone else), rights, and id; and the mask, which limits all but the owner and everyone
// else. Nothing when the list is absent or malformed.
constexpr size_t kAclHeader = 4, kAclEntry = 8;
constexpr std::uint16_t kOwningGroup = 0x04, kMask = 0x10;
struct AclEntry {
    std::uint16_t tag, perm;
    std::uint32_t id;
    bool Masked() const { return tag == 0x02 || tag == kOwningGroup || tag == 0x08; }
};
struct Acl {
    std::vector<AclEntry> entries;
    std::uint16_t mask = 7;
};
std::optional<Acl> ReadAcl(const std::string& acl) {
    // The size must be the header plus whole entries: 28 bytes gives three entries, while 30 bytes
    // or fewer than 4 is rejected.
    if (acl.size() < kAclHeader || (acl.size() - kAclHeader) % kAclEntry != 0) return std::nullopt;
    const auto u16 = [&](size_t at) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(acl[at]) | static_cast<unsigned char>(acl[at + 1])
                                                                                    << 8);
    };
    const auto u32 = [&](size_t at) { return static_cast<std::uint32_t>(u16(at) | u16(at + 2) << 16); };
    // The header must hold 2, or the list counts as malformed.
    if (u32(0) != 2) return std::nullopt;
    Acl read;
    for (size_t at = kAclHeader; at < acl.size(); at += kAclEntry) {
        read.entries.push_back({u16(at), u16(at + 2), u32(at + 4)});
        // With no mask entry the mask stays 7, so nothing is limited; if several mask entries
        // appear, the last one wins.
        if (read.entries.back().tag == kMask) read.mask = read.entries.back().perm;
    }
    return read;
}

// The entries that may write: tag and id of each. Nothing when the list is absent or
// malformed; the mode then tells.
struct AclWriter {
    std::uint16_t tag;
    std::uint32_t id;
};
std::optional<std::vector<AclWriter>> AclWriters(const std::string& acl) {
    const std::optional<Acl> read = ReadAcl(acl);
    if (!read) return std::nullopt;
    std::vector<AclWriter> writers;
    for (const AclEntry& e : read->entries) {
        // A right counts only after the mask: a named group with 6 under mask 4 gives 6&4&2 = 0,
        // so it is no writer. The owner is left out here, since JudgeRights reports owners
        // separately, and the mask entry names nobody.
        if ((e.perm & (e.Masked() ? read->mask : 7) & 2) != 0 && e.tag != 0x01 && e.tag != kMask)
            writers.push_back({e.tag, e.id});
    }
    return writers;
}

// The attribute read by `get` into a buffer, which is first asked for its size.
template <class Get>
std::string ReadAccessList(Get get) {
    // The first call only asks for the size. A missing attribute (-1) or an empty one (0) gives an
    // empty string, and so does a second call that fails.
    const ssize_t size = get(nullptr, 0);
    if (size <= 0) return {};
    std::string acl(static_cast<size_t>(size), '\0');
    const ssize_t got = get(acl.data(), acl.size());
    if (got < 0) return {};
    // The string is cut to what the second call actually returned.
    acl.resize(static_cast<size_t>(got));
    return acl;
}

}  // namespace

std::string AccessListOf(const std::string& path) {
    return ReadAccessList(
        [&](void* buf, size_t size) { return getxattr(path.c_str(), kAccessListAttribute, buf, size); });
}

std::string AccessListOf(int fd) {
    return ReadAccessList([&](void* buf, size_t size) { return fgetxattr(fd, kAccessListAttribute, buf, size); });
}

unsigned GroupRightsOf(const std::string& acl) {
    const std::optional<Acl> read = ReadAcl(acl);
    if (!read) return 0;
    unsigned rights = 0;
    for (const AclEntry& e : read->entries) {
        // The group's rights after the mask: 7 under mask 5 gives 5.
        if (e.tag == kOwningGroup) rights |= e.perm & read->mask;
    }
    return rights;
}

std::string WithoutGroupRights(std::string acl) {
    const std::optional<Acl> read = ReadAcl(acl);
    if (!read) return acl;
    for (size_t i = 0; i < read->entries.size(); ++i) {
        // The two rights bytes of entry i: for the second entry that is 4 + 8 + 2 = 14. A
        // malformed list is returned unchanged.
        const size_t perm = kAclHeader + i * kAclEntry + 2;
        if (read->entries[i].tag == kOwningGroup) acl[perm] = acl[perm + 1] = 0;
    }
    return acl;
}

std::string AccessChange(const std::string& path, std::optional<std::uint32_t> lostOwner,
                         std::optional<std::uint32_t> lostGroup, const Accounts& accounts) {
    if (!lostOwner && !lostGroup) return {};
    std::string who;
    // With both lost, the message reads "...no longer owns it and the group ... has lost its
    // rights to it". An unknown group is shown by its number.
    if (lostOwner) who = "the user \"" + accounts.userName(*lostOwner) + "\" no longer owns it";
    if (lostGroup) {
        const std::optional<GroupInfo> g = accounts.group(*lostGroup);
        who += std::string(who.empty() ? "" : " and ") + "the group \"" + (g ? g->name : std::to_string(*lostGroup)) +
               "\" has lost its rights to it";
    }
    return "The file \"" + path + "\" was saved, but " + who +
           ": a save writes the file anew, and only root may give a file to another user or to a group you are not "
           "in.";
}

Accounts Accounts::OfSystem() {
    Accounts a;
    // The effective uid is used, so the result follows the rights the process actually has.
    a.me = geteuid();
    a.userName = [](std::uint32_t uid) {
        const passwd* pw = getpwuid(uid);
        return pw != nullptr ? std::string(pw->pw_name) : std::to_string(uid);
    };
    a.myName = a.userName(a.me);
    a.group = [](std::uint32_t gid) -> std::optional<GroupInfo> {
        const struct group* gr = getgrgid(gid);
        if (gr == nullptr) return std::nullopt;
        GroupInfo info{gr->gr_name, {}};
        // The member names are copied, since getgrgid's record can be overwritten by the next
        // lookup.
        for (char** m = gr->gr_mem; m != nullptr && *m != nullptr; ++m) info.members.emplace_back(*m);
        return info;
    };
    return a;
}

std::vector<RightsFinding> JudgeRights(const std::vector<PlaceRights>& places, const Accounts& accounts) {
    std::vector<RightsFinding> found;
    const auto userPhrase = [&](std::uint32_t uid) { return "the user \"" + accounts.userName(uid) + "\""; };
    for (const PlaceRights& place : places) {
        const RightsFinding::Kind kind = place.folder ? RightsFinding::Kind::Folder : RightsFinding::Kind::File;
        const bool mount = MountRights(place.fileSystem);
        const auto add = [&](RightsFinding::Kind k, std::string who) {
            RightsFinding f{k, place.path, std::move(who), mount};
            // Equal findings, such as the same folder reached through both the link and its
            // target, are kept once.
            if (std::find(found.begin(), found.end(), f) == found.end()) found.push_back(std::move(f));
        };
        // The owner is checked before the sticky test, so a sticky folder still reports a foreign
        // owner.
        if (place.owner != accounts.me && place.owner != 0) add(RightsFinding::Kind::Owner, userPhrase(place.owner));
        if (place.folder && (place.mode & S_ISVTX) != 0) continue;
        std::vector<std::string> writers;
        const auto group = [&](std::uint32_t gid) {
            const std::optional<GroupInfo> g = accounts.group(gid);
            // A group that bears the user's own name and has no members other than the user is the
            // private group and is not reported; with no listed members at all, it also counts as
            // private.
            const bool own = g && g->name == accounts.myName &&
                             std::all_of(g->members.begin(), g->members.end(),
                                         [&](const std::string& m) { return m == accounts.myName; });
            if (!own) writers.push_back("the group \"" + (g ? g->name : std::to_string(gid)) + "\"");
        };
        const std::string everyone = "all other users";
        // A list that parses decides alone and the mode bits are ignored; only an absent or
        // malformed list falls back to the mode.
        if (const std::optional<std::vector<AclWriter>> acl = AclWriters(place.acl)) {
            for (const AclWriter& w : *acl) {
                if (w.tag == 0x02 && w.id != accounts.me && w.id != 0) writers.push_back(userPhrase(w.id));
                if (w.tag == 0x04) group(place.group);
                if (w.tag == 0x08) group(w.id);
                if (w.tag == 0x20) writers.push_back(everyone);
            }
        } else {
            if ((place.mode & S_IWGRP) != 0) group(place.group);
            if ((place.mode & S_IWOTH) != 0) writers.push_back(everyone);
        }
        // Where everyone may write, a group or a user who may says nothing more.
        if (std::find(writers.begin(), writers.end(), everyone) != writers.end()) writers = {everyone};
        for (std::string& who : writers) add(kind, std::move(who));
    }
    return found;
}

namespace {

std::string Parent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // "/a/b" gives "/a"; both "/a" and a name with no slash give "/".
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The folders from the one holding `file` up to `home` when `file` lies within it, else to /.
void AddFolders(const std::string& file, const std::string& home, std::vector<PlaceRights>& places) {
    // The home itself must be a proper prefix followed by a slash, so /home/user2/x does not count
    // as inside /home/user.
    const bool inHome = !home.empty() && home != "/" && file.starts_with(home + "/");
    std::string folder = file;
    do {
        folder = Parent(folder);
        // In a do-while, continue still runs the loop test, so a folder already listed is skipped
        // but the walk goes on upward. Folders that stat cannot read are skipped the same way.
        if (std::any_of(places.begin(), places.end(), [&](const PlaceRights& p) { return p.path == folder; })) continue;
        struct stat st {};
        if (stat(folder.c_str(), &st) != 0) continue;
        PlaceRights place{folder, true, st.st_uid, st.st_gid, st.st_mode, {}, 0};
        struct statfs fs {};
        // If statfs fails, the file system stays 0, which MountRights does not match.
        if (statfs(folder.c_str(), &fs) == 0) place.fileSystem = static_cast<std::uint64_t>(fs.f_type);
        place.acl = AccessListOf(folder);
        places.push_back(std::move(place));
    } while (folder != "/" && !(inHome && folder == home));
}

std::string Absolute(const std::string& path) {
    if (path.starts_with('/')) return path;
    char cwd[4096];
    // If getcwd fails, the path is taken as relative to /.
    return getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + path : "/" + path;
}

}  // namespace

std::vector<RightsFinding> ListRights(const std::string& path, const FileFacts& facts) {
    if (!facts.known) return {};
    const Accounts accounts = Accounts::OfSystem();
    const char* envHome = std::getenv("HOME");
    const passwd* pw = getpwuid(accounts.me);
    // HOME is used only when it is absolute; otherwise the passwd entry's folder is used, and with
    // neither there is no stop at home.
    std::string home = envHome != nullptr && *envHome == '/' ? envHome : pw != nullptr ? pw->pw_dir : "";
    while (home.size() > 1 && home.ends_with('/')) home.pop_back();
    const std::string list = Absolute(path);
    LinkEnd end = LinkEnd::File;
    const std::string target = Absolute(LinkTarget(list, end));
    std::vector<PlaceRights> places{
        {target, false, facts.owner, facts.group, facts.mode, facts.security, facts.fileSystem}};
    AddFolders(target, home, places);
    // For a link, the link's own folders are added after the target's; folders they share are not
    // repeated.
    if (target != list) AddFolders(list, home, places);
    return JudgeRights(places, accounts);
}

}  // namespace keyvane
