/*
 * Turns a file system fault and the operation that met it into the error number the run reports.
 * The answers stand in one constant table, a row per fault and a column per operation, and
 * FileErrorNumber finds the row by its fault and the column by the operation's enum value. Nothing
 * is changed or kept between calls, so the order of calls does not matter.
 */
#include "channels/file_errors.h"

#include <iterator>

#include "channels/messages.h"

namespace spaltier {
namespace {

using platform::Fault;

// Holds only while Remove is the last enumerator. A new operation put before it widens every row,
// and a row left with eight numbers gets 0 in its last column without a compile error.
constexpr int OperationCount = static_cast<int>(FileOperation::Remove) + 1;

struct FaultRow {
  Fault fault;
  // The columns stand in the enumerators' order; reordering FileOperation means reordering every
  // row.
  int number[OperationCount];  // by FileOperation
};

// Short names for the table.
constexpr int Access = ErrPathFileAccess;
constexpr int Absent = ErrFileNotFound;
constexpr int NoPath = ErrPathNotFound;
constexpr int Refused = ErrPermissionDenied;
constexpr int Full = ErrDiskFull;
constexpr int Files = ErrTooManyFiles;
constexpr int Memory = ErrOutOfMemory;
constexpr int NoUnit = ErrDeviceUnavailable;
constexpr int DeviceIo = ErrDeviceIo;
// Used only for an interrupted transfer; in its other columns that row equals the row of Other.
constexpr int NotReady = ErrDeviceTimeout;

// clang-format off
constexpr FaultRow Table[] = {
  //                        Transfer  OpenR     OpenI     OpenO     CreateR   CreateO   CreateC   Remove
  {Fault::NotFound,        {Access,   Absent,   Absent,   Absent,   Absent,   Absent,   Access,   Absent}},
  {Fault::NoPath,          {NoPath,   NoPath,   NoPath,   NoPath,   NoPath,   NoPath,   NoPath,   Absent}},
  {Fault::Denied,          {Access,   Access,   Access,   Access,   Access,   Access,   Access,   Access}},
  {Fault::Locked,          {Refused,  Refused,  Refused,  Refused,  Refused,  Refused,  Refused,  Refused}},
  {Fault::ReadOnlyMedium,  {Refused,  Refused,  Refused,  Refused,  Refused,  Refused,  Refused,  Refused}},
  {Fault::NoRoom,          {Full,     Full,     Full,     Full,     Files,    Files,    Files,    Absent}},
  {Fault::NoDirectoryRoom, {Access,   Access,   Absent,   Files,    Files,    Files,    Files,    Absent}},
  {Fault::TooManyOpen,     {Files,    Files,    Files,    Files,    Files,    Files,    Files,    Absent}},
  {Fault::NoMemory,        {Memory,   Memory,   Memory,   Memory,   Memory,   Memory,   Memory,   Absent}},
  {Fault::NoDevice,        {NoUnit,   NoUnit,   NoUnit,   NoUnit,   NoUnit,   NoUnit,   NoUnit,   Absent}},
  {Fault::DeviceIo,        {DeviceIo, DeviceIo, DeviceIo, DeviceIo, DeviceIo, DeviceIo, DeviceIo, Absent}},
  {Fault::Exists,          {Refused,  Refused,  Refused,  Refused,  Refused,  Refused,  Refused,  Absent}},
  {Fault::Interrupted,     {NotReady, Access,   Absent,   Files,    Access,   Files,    Access,   Absent}},
  {Fault::Other,           {Access,   Access,   Absent,   Files,    Access,   Files,    Access,   Absent}},
};
// clang-format on
// A row for every fault but None, Other the last.
static_assert(std::size(Table) == static_cast<std::size_t>(Fault::Other));

}  // namespace

// Test for Fault::None before calling: it has no row and would give the numbers of Other. For
// example, NoRoom gives ErrDiskFull with Transfer, but ErrTooManyFiles with CreateOutput.
int FileErrorNumber(Fault fault, FileOperation operation) {
  // The fallback is taken by position, so the row of Other must stay last; the other rows are
  // matched by fault and may stand in any order.
  const FaultRow* row = &Table[std::size(Table) - 1];  // Fault::Other
  for (const FaultRow& candidate : Table) {
    if (candidate.fault == fault) row = &candidate;
  }
  return row->number[static_cast<int>(operation)];
}

}  // namespace spaltier
