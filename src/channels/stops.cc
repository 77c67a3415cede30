/*
 * Carries the endings of a run as thrown RunEnded values. Whatever an ending shows is written
 * before the throw, so it is out before unwinding destroys anything.
 */
#include "channels/stops.h"

#include <cstdio>
#include <cstring>

#include "channels/console.h"
#include "channels/keyboard.h"
#include "channels/messages.h"

namespace spaltier {
namespace {

void WriteReport(int errorNumber, SourcePlace where) {
  std::string line = "\r";
  line += MessageText(errorNumber);
  line += TextIn;
  line += TextLine;
  line += TextNoLineNumber;
  line += TextModule;
  line += ModuleName;
  line += TextAtAddress;
  line += CodeAddress(where);
  line += "\r";
  WriteStraight(line);
}

}  // namespace

std::string CodeAddress(SourcePlace where) {
  const char* file = where.file_name();
  // Drops the directories, so the address does not depend on where the source was built.
  for (const char* c = file; *c != '\0'; ++c) {
    if (*c == '/' || *c == '\\') file = c + 1;  // a build on Windows names paths with either
  }
  // 32-bit FNV-1a over the bare file name; the unsigned product wraps by design.
  unsigned hash = 2166136261u;
  for (const char* c = file; *c != '\0'; ++c) {
    hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
  }
  // Folding to 16 bits means two file names can share a segment.
  unsigned segment = (hash ^ (hash >> 16)) & 0xFFFFu;
  char address[16];
  // Only the low 16 bits of the line remain: 70000 prints as 1170.
  std::snprintf(address, sizeof address, "%04X:%04X", segment, where.line() & 0xFFFFu);
  return address;
}

RunEnded ReportFailure(int errorNumber, SourcePlace where) {
  WriteReport(errorNumber, where);
  return RunEnded{RunEnding::Error, errorNumber};
}

void FailRun(int errorNumber, SourcePlace where) { throw ReportFailure(errorNumber, where); }

void StopRun(SourcePlace where) {
  WriteStraight("\r");
  WriteReport(ErrStop, where);
  throw RunEnded{RunEnding::Stop, ErrStop};
}

void BreakRun() {
  DiscardKeys();
  WriteStraight(MessageText(ErrBreak));
  throw RunEnded{RunEnding::Break, ErrBreak};
}

void TerminateRun(int signalNumber) { throw RunEnded{RunEnding::Signal, 0, signalNumber}; }

}  // namespace spaltier
