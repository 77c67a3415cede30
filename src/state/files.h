// The fixed files of a run, all in the current directory, and the channels
// they are used on. Channel 1 holds the file being read, the working copy or
// the substitution list, never both at once; spaltier.out and spaltier.log
// have channels of their own.
#pragma once

namespace spaltier {

inline constexpr const char* WorkingCopyName = "spaltier.inp";
inline constexpr const char* SubstitutionFileName = "spaltier.snd";
inline constexpr const char* CsvFileName = "spaltier.out";
inline constexpr const char* LogFileName = "spaltier.log";

inline constexpr int ReadChannel = 1;
inline constexpr int CsvChannel = 2;
inline constexpr int LogChannel = 17;

}  // namespace spaltier
