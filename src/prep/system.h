// What spaltvor asks of the operating system: its arguments, opening,
// replacing and removing files by name, and showing a text on standard
// output or standard error. Names are UTF-8 (on Windows the wide command
// line and wide file names stand behind them). Texts are code page 437; on
// a terminal or a console window they are shown in its character set,
// elsewhere the bytes pass unchanged. system_posix.cc and system_windows.cc
// implement it; the build takes the one of its system.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace spaltvor {

// The arguments behind the program's name.
std::vector<std::string> CommandArguments(int argc, char** argv);

enum class OpenFault { None, Missing, Denied, Folder, Other };
// A file opened for reading in binary mode, or nullptr and why.
std::FILE* OpenToRead(const std::string& name, OpenFault& fault);
// A file created (or emptied) for writing in binary mode, or nullptr.
std::FILE* OpenToWrite(const std::string& name);
// Gives the file from the name to, replacing a file of that name.
bool RenameOver(const std::string& from, const std::string& to);
void RemoveFile(const std::string& name);
bool FileExists(const std::string& name);
// Standard output in binary mode: CR LF pass as they are.
void BinaryStandardOutput();

// Shows a text (lines ended by CR LF) on standard error, or on standard
// output.
void ShowText(std::string_view text, bool onStandardOutput = false);

}  // namespace spaltvor
