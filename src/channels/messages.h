// The message table: every German text the system shows on its own, as bytes
// of code page 437, and the error numbers that name the failures.
//
// The numbers are never shown; a report shows the text of its number, and a
// number without a text of its own shows "Fehler kann nicht ausgegeben werden".
#pragma once

#include <string_view>

namespace spaltier {

enum ErrorNumber : int {
  ErrIllegalFunctionCall = 5,
  ErrOverflow = 6,
  ErrOutOfMemory = 7,
  ErrSubscriptOutOfRange = 9,
  ErrOutOfStringSpace = 14,
  ErrDeviceTimeout = 24,
  ErrDeviceFault = 25,
  ErrOutOfPaper = 27,
  ErrBadFileNameOrNumber = 52,
  ErrFileNotFound = 53,
  ErrBadFileMode = 54,
  ErrFileAlreadyOpen = 55,
  ErrDeviceIo = 57,
  ErrDiskFull = 61,
  ErrInputPastEnd = 62,
  ErrBadFileName = 64,
  ErrTooManyFiles = 67,
  ErrDeviceUnavailable = 68,
  ErrPermissionDenied = 70,
  ErrDiskNotReady = 71,
  ErrDiskMedia = 72,
  ErrPathFileAccess = 75,
  ErrPathNotFound = 76,
  // A failure the run has no message for (an unexpected exception): shown
  // as "Fehler kann nicht ausgegeben werden".
  ErrUnexpected = 255,
  // Endings that are no failure of an operation.
  ErrStop = 256,
  ErrBreak = 257,
};

// The text of an error number; the fallback text for a number without one.
std::string_view MessageText(int errorNumber);

// Pieces of the report and the other fixed texts.
inline constexpr std::string_view TextIn = " in ";
inline constexpr std::string_view TextLine = "Zeile ";
inline constexpr std::string_view TextNoLineNumber = "Keine Zeilennummer in ";
inline constexpr std::string_view TextModule = "Modul ";
inline constexpr std::string_view ModuleName = "SPALTIER";
inline constexpr std::string_view TextAtAddress = " an Adresse ";
inline constexpr std::string_view TextCannotReport = "Fehler kann nicht ausgegeben werden";
inline constexpr std::string_view TextPressAnyKey =
    "Beliebige Taste zum Fortsetzen dr\x81"
    "cken";
inline constexpr std::string_view TextStartupFailure =
    "Fehler w\x84hrend der Laufzeitinitialisierung";

}  // namespace spaltier
