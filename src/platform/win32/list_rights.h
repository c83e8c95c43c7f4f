// Who else may change the list: a judgement over security descriptors, kept apart from the
// calls that fetch them so that it can be tried on descriptors made from SDDL.
#pragma once

#include "platform/win32/win.h"

#include <string>
#include <vector>

#include "platform/services.h"

namespace keyvane {

// The TOKEN_USER of the user who runs the program; empty where the system does not tell.
std::vector<BYTE> CurrentUser();
// Whether `sid` is `me`, or an account whose rights are the user's own concern:
// Administrators, SYSTEM, TrustedInstaller, and the owner's stand-ins.
bool Trusted(PSID sid, PSID me);
// An account as the user knows it (DOMAIN\name), or its SID where it has no name.
std::string AccountName(PSID sid);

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
