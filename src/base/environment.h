// Environment variables and well-known folders, read the same way on both targets.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rivanto {

// The variable's value as UTF-8; empty when unset.
std::string getEnv(const std::string& name);
// The user's home folder (HOME on Linux, USERPROFILE on Windows).
std::string homeDir();
// The full path of this program's executable.
std::string ownExecutablePath();
// The program's arguments after its name, as UTF-8 (Windows reads its wide command line).
std::vector<std::string> commandLineArgs(int argc, char** argv);
// This process's id.
unsigned long ownProcessId();
// The signed-in user's name without any domain or machine prefix; empty when unknown (Linux: the
// user who started the program through sudo, else the effective user).
std::string nomeDoUsuario();
// Whether the process runs elevated (Windows: token elevation; Linux: effective user id 0).
bool isElevated();
// Joins two path pieces with the platform's separator.
std::string joinPath(const std::string& folder, const std::string& name);
// The full path of a program in one of PATH's folders (on Windows ".exe" is added to a bare name);
// empty when none holds it. Relative folders in PATH are skipped.
std::string findOnPath(const std::string& name);
// The full path of a program that comes with the system: on Windows in the system folder
// (GetSystemDirectoryW), with ".exe" added to a bare name; on Linux in /usr/bin. The elevated
// program starts these by full path, never by a name PATH or the current folder could answer.
// Empty when the system folder cannot be read.
std::string systemTool(const std::string& name);

} // namespace rivanto
