// The error number that a fault of the file system gives, by what the
// failing operation was doing: one table for every file operation.
#pragma once

#include "platform/platform.h"

namespace spaltier {

enum class FileOperation {
  Transfer,      // reading, writing, cutting, measuring, closing, copying, renaming
  OpenRandom,    // opening an existing file for a channel, by its mode
  OpenInput,     //
  OpenOutput,    //
  CreateRandom,  // creating an absent file for a channel, by its mode
  CreateOutput,  //
  CreateCopy,    // creating the passing copy of a table being staged
  Remove,        // removing a file
};

// A lock or a read-only medium gives "Zugriff nicht gestattet", a full disk
// "Diskette/Festplatte voll", a missing directory "Pfad nicht gefunden", and
// so on; where the fault says nothing of the kind, the operation decides
// ("Datei nicht gefunden" for an input file, "Zu viele Dateien" for an output
// file, "Pfad-/Datei-Zugriffsfehler" for the rest). A creation that finds no
// room gives "Zu viele Dateien": a new file needs a directory entry first. A
// removal that fails otherwise than by being denied, held open by another
// program or write-protected gives "Datei nicht gefunden". A write that a
// FIFO or pipe did not take when waits were cut gives "Laufzeitfehler am
// Gerät": its reader was not ready.
int FileErrorNumber(platform::Fault fault, FileOperation operation);

}  // namespace spaltier
