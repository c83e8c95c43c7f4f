// Who else may change the list: a judgement over what the system says of each place on the
// way to it (owner, group, mode, access list), kept apart from the calls that gather it so
// that it can be tried on any table of such facts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"

namespace keyvane {

// A file's POSIX access list, in the extended attribute that holds it; empty without one.
inline constexpr const char* kAccessListAttribute = "system.posix_acl_access";
std::string AccessListOf(const std::string& path);
std::string AccessListOf(int fd);
// The rights (4 read, 2 write, 1 execute) that an access list gives the file's group, under
// its mask; none for a list that is absent or malformed.
unsigned GroupRightsOf(const std::string& acl);
// The same access list with no rights for the file's group, for a file whose group is not the
// one the list was made for.
std::string WithoutGroupRights(std::string acl);

// One file or folder on the way to the list.
struct PlaceRights {
    std::string path;
    bool folder = false;
    std::uint32_t owner = 0, group = 0, mode = 0;
    std::string acl;  // the system.posix_acl_access attribute; empty without one
    std::uint64_t fileSystem = 0;
};

struct GroupInfo {
    std::string name;
    std::vector<std::string> members;
};

// The user who runs the program, and the system's account databases.
struct Accounts {
    std::uint32_t me = 0;
    std::string myName;
    std::function<std::string(std::uint32_t uid)> userName;
    std::function<std::optional<GroupInfo>(std::uint32_t gid)> group;
    static Accounts OfSystem();
};

// Whose rights over the places let them change the list: an owner other than the user or
// root, and writers other than those two and the user's private group (the group of the
// user's own name with no other members). A sticky folder lets nobody replace what another
// owns, so only its owner counts there.
std::vector<RightsFinding> JudgeRights(const std::vector<PlaceRights>& places, const Accounts& accounts);

// The list at `path`, just read (`facts`): the file, then its folders up to the home folder
// (to / for a list outside it); for a link, its target's too.
std::vector<RightsFinding> ListRights(const std::string& path, const FileFacts& facts);

// What a save of the file at `path` tells when its new file could not keep the old owner or
// the old group (one that had rights): whose access changed, and why. Empty when neither.
std::string AccessChange(const std::string& path, std::optional<std::uint32_t> lostOwner,
                         std::optional<std::uint32_t> lostGroup, const Accounts& accounts);

}  // namespace keyvane
