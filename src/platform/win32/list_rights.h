// Who else may change the list: a judgement over security descriptors, kept apart from the
// calls that fetch them so that it can be tried on descriptors made from SDDL.
#pragma once

#include "platform/win32/win.h"

#include <string>
#include <vector>

#include "platform/services.h"

namespace keyvane {

// Whose rights in `sd`, the descriptor of the file or folder at `path`, let them change the
// file or its rights, or add, rename or delete files in the folder (found as `folderKind`);
// and its owner, unless it is `me`, Administrators, SYSTEM or TrustedInstaller. Rights of
// `me` and of those three count as the user's own.
std::vector<RightsFinding> JudgeSecurity(PSECURITY_DESCRIPTOR sd, bool folder, PSID me, const std::string& path,
                                         RightsFinding::Kind folderKind = RightsFinding::Kind::Folder);

// The list at `path`, just read (`facts`): the file, its folder (and a link's), and the
// folder of the program, where a library placed would be loaded. Nothing on a volume that
// keeps no ACLs (FAT, exFAT: holding the stick is what counts there).
std::vector<RightsFinding> ListRights(const std::string& path, const FileFacts& facts);

}  // namespace keyvane
