/*
 * Translates the platform's fault classes into the program's error numbers with a single switch
 * that keeps no state.
 */
#include "text/file_errors.h"

#include "text/messages.h"

namespace spaltier {

int FileErrorNumber(platform::Fault fault, int otherwise) {
  using platform::Fault;
  switch (fault) {
    case Fault::Locked:
    case Fault::ReadOnlyMedium:
      return ErrPermissionDenied;
    case Fault::NoRoom:
      return ErrDiskFull;
    case Fault::NoDevice:
      return ErrDeviceUnavailable;
    case Fault::DeviceIo:
      return ErrDeviceIo;
    case Fault::NoMemory:
      return ErrOutOfMemory;
    case Fault::TooManyOpen:
      return ErrTooManyFiles;
    case Fault::NoPath:
      return ErrPathNotFound;
    // Takes in NotFound, Denied, NoDirectoryRoom and Other, but also None, so a caller tests for a
    // fault before asking.
    default:
      return otherwise;
  }
}

}  // namespace spaltier
