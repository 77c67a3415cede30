/*
 * Turns an error number into its text through one switch over string literals. The returned view
 * points at static storage, so callers may keep it and free nothing. Letters outside ASCII are
 * single code page 437 bytes, so a text holding one is not valid UTF-8.
 */
#include "channels/messages.h"

namespace spaltier {

std::string_view MessageText(int errorNumber) {
  switch (errorNumber) {
    case ErrIllegalFunctionCall:
      return "Unzul\x84ssiger Funktionsaufruf";
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the b and e would join \x9a in one oversized number. The e after \xE1 and the f after \x94
    // need the same split.
    case ErrOverflow:
      return "\x9a"
             "berlauf";
    case ErrOutOfMemory:
      return "Speicherkapazit\x84t reicht nicht aus";
    case ErrSubscriptOutOfRange:
      return "Index au\xE1"
             "erhalb des Bereichs";
    case ErrOutOfStringSpace:
      return "Platz f\x81r Zeichenkette nicht ausreichend";
    case ErrDeviceTimeout:
      return "Laufzeitfehler am Ger\x84t";
    case ErrDeviceFault:
      return "Ger\x84tefehler";
    case ErrOutOfPaper:
      return "Papier zu Ende";
    case ErrBadFileNameOrNumber:
      return "Falscher Dateiname oder Dateinummer";
    case ErrFileNotFound:
      return "Datei nicht gefunden";
    case ErrBadFileMode:
      return "Falscher Dateimodus";
    case ErrFileAlreadyOpen:
      return "Datei bereits ge\x94"
             "ffnet";
    case ErrDeviceIo:
      return "Ger\x84te-E/A-Fehler";
    case ErrDiskFull:
      return "Diskette/Festplatte voll";
    case ErrInputPastEnd:
      return "Eingabe nach Dateiende";
    case ErrBadFileName:
      return "Unzul\x84ssiger Dateiname";
    case ErrTooManyFiles:
      return "Zu viele Dateien";
    case ErrDeviceUnavailable:
      return "Ger\x84t nicht verf\x81gbar";
    case ErrPermissionDenied:
      return "Zugriff nicht gestattet";
    case ErrDiskNotReady:
      return "Diskette nicht bereit";
    case ErrDiskMedia:
      return "Datentr\x84gerfehler";
    case ErrPathFileAccess:
      return "Pfad-/Datei-Zugriffsfehler";
    case ErrPathNotFound:
      return "Pfad nicht gefunden";
    case ErrStop:
      return "STOP";
    case ErrBreak:
      return "*Unterbrochen*";
    // Numbers without a case, such as 0 or ErrUnexpected (255), land here.
    default:
      return TextCannotReport;
  }
}

}  // namespace spaltier
