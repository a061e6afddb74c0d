// The one file store. Everything the program keeps is owner-only: on Linux root's (the running
// user's), mode 0600 (folders 0700); on Windows owned by Administrators with a protected access
// list naming only SYSTEM and Administrators, because ordinary users may create files under
// ProgramData and the program always runs elevated. No link (Windows: reparse point) is ever
// followed at a stored name: what someone planted is moved aside (kept under a new name, never
// deleted) or refused. Whole files are written to a fresh temporary name, flushed and renamed
// over "name", so a crash never leaves a half-written file.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/erro.h"

namespace rivanto {

// Paths travel as UTF-8 text; these convert at the edge to the platform's path type.
std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string pathToUtf8(const std::filesystem::path& path);

// Creates the folder and any missing parents, each new one owner-only.
Result<> makePrivateDirs(const std::string& path);
// Makes the folder ours before anything in it is trusted (its parent must exist). What stands at
// its name and is not a real folder of ours (a link, a file, a folder someone else owns) is moved
// aside and a new folder created; then the folder and everything under it get our owner and
// owner-only access, and what inside is not ours (links, other owners' files, second names of
// other files) is moved aside as well.
Result<> restrictToOwner(const std::string& folder);
// Writes the whole file atomically with owner-only access. A link at the name is replaced, never
// written through.
Result<> writeFileAtomic(const std::string& path, std::string_view data);
// Reads a whole regular file; nothing when it is missing, unreadable, a link, or larger than
// maxBytes.
std::optional<std::string> readFile(const std::string& path, std::size_t maxBytes = 64u << 20);
bool fileExists(const std::string& path);
// Opens for appending, creating the file owner-only when missing (the log). A file at the name
// that is not plainly ours (a link, another owner's, a second name of another file) is moved
// aside and a new one started.
std::FILE* openPrivateAppend(const std::string& path);

// The name something planted at "name" is moved to: "name.movido-YYYYMMDD-HHMMSS", with "-N"
// added from the second attempt on, so nothing stored is ever replaced.
std::string movedAsideName(const std::string& name, int attempt);
// Whether a name is one that movedAsideName made (such entries are never looked into again).
bool isMovedAsideName(std::string_view name);

// The operating system's message for the last failed call, for error texts.
std::string lastSystemError();

} // namespace rivanto
