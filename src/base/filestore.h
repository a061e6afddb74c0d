// The one file store. Everything the program keeps is owner-only: on Linux mode 0600 (folders
// 0700); on Windows a protected access list naming only SYSTEM, Administrators and the creating
// user, because ordinary users may create files under ProgramData. Whole files are written to
// "name.tmp", flushed and renamed over "name", so a crash never leaves a half-written file.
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
// Makes an existing folder owner-only again, in case someone else created it first.
Result<> restrictToOwner(const std::string& folder);
// Writes the whole file atomically with owner-only access.
Result<> writeFileAtomic(const std::string& path, std::string_view data);
// Reads a whole file; nothing when it is missing, unreadable or larger than maxBytes.
std::optional<std::string> readFile(const std::string& path, std::size_t maxBytes = 64u << 20);
bool fileExists(const std::string& path);
// Opens for appending, creating the file owner-only when missing (the log).
std::FILE* openPrivateAppend(const std::string& path);

// The operating system's message for the last failed call, for error texts.
std::string lastSystemError();

} // namespace rivanto
