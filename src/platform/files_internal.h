// What the three parts of the files layer share: a game path as the system's, the tests' check of
// each change, and what stands at a path. Not for the game: files.h is.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <string>

#include "platform/file_identity.h"

namespace files_internal {

std::string Sys(const std::string& path);
std::string ParentOf(const std::string& path);
// Whether the tests' check refuses the change (SetFileChangeCheck), which then fails as the
// system's own would, with EIO.
bool Refused(const char* change, const std::string& sysPath);
bool IsDotName(const char* name);
// The folder `name` under the open folder `parent` (AT_FDCWD for a path), opened to be listed and
// worked in through dirfd(), a link at its name never followed; null when it is no folder or
// cannot be opened.
DIR* OpenFolderAt(int parent, const char* name);
FileIdentity IdentityOfStat(const struct stat& st);
// Makes one folder for the user alone (0700), as the base-directory convention asks of the
// folders a program creates, whatever the umask: under umask 000 any other user could replace
// what the game keeps there, the lock's file too. 0 when made, else the errno.
int MakePrivateFolder(const std::string& sys);
// FileType's and EntryType's kinds.
FileKind KindOf(const struct stat& st);
// What stands at a system path, in KindNameAt's words.
std::string KindNameAtSys(const std::string& sys);

}  // namespace files_internal
