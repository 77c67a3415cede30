/*
 * Starts a run, ends it in one of several ways and closes it down. The ending functions set
 * errorCode and throw RunEnded; ReportFailure returns the ending instead, and FailRun throws what
 * it returns. FinishRun later reads errorCode to decide on the key wait, so it must be set before
 * the throw.
 */
#include "text/stops.h"

#include <cstdio>
#include <cstring>

#include "text/channels.h"
#include "text/console.h"
#include "text/keyboard.h"
#include "text/messages.h"
#include "text/platform.h"

namespace spaltier {
namespace {

int errorCode = 0;

void WriteReport(int errorNumber, std::source_location where) {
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

int ErrorCode() { return errorCode; }

std::string CodeAddress(std::source_location where) {
  const char* file = where.file_name();
  // Directories are cut off, so the address does not depend on where the source lies.
  if (const char* slash = std::strrchr(file, '/')) file = slash + 1;
  unsigned hash = 2166136261u;
  for (const char* c = file; *c != '\0'; ++c) {
    hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
  }
  unsigned segment = (hash ^ (hash >> 16)) & 0xFFFFu;
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", segment, where.line() & 0xFFFFu);
  return address;
}

RunEnding ReportFailure(int errorNumber, std::source_location where) {
  errorCode = errorNumber;
  WriteReport(errorNumber, where);
  return RunEnding::Error;
}

void FailRun(int errorNumber, std::source_location where) {
  throw RunEnded{ReportFailure(errorNumber, where)};
}

void StopRun(std::source_location where) {
  WriteStraight("\r");
  // Not done through ReportFailure, which would give the ending Error in place of Stop.
  errorCode = ErrStop;
  WriteReport(ErrStop, where);
  throw RunEnded{RunEnding::Stop};
}

void EndRun() {
  errorCode = 0;
  throw RunEnded{RunEnding::Normal};
}

void BreakRun() {
  DiscardKeys();
  errorCode = ErrBreak;
  WriteStraight(MessageText(ErrBreak));
  throw RunEnded{RunEnding::Break};
}

RunEnding StartRun(int argc, char** argv) {
  platform::SetCommandArguments(argc, argv);
  bool screen = platform::StandardOutputIsTerminal();
  StartConsole(screen ? ConsoleMode::Screen : ConsoleMode::Stream,
               screen && platform::TerminalSpeaksUtf8());
  if (!StartKeyboard()) {
    std::string text = "\r";
    text += TextStartupFailure;
    text += "\r";
    WriteStraight(text);
    FlushConsole();
    return RunEnding::StartupFailure;
  }
  return RunEnding::Normal;
}

RunEnding FinishRun(RunEnding ending) {
  // Leaves the loop only once CloseAllChannels returns without throwing. A failure turns Normal
  // into its own ending, while an earlier Stop, Error or Break stands.
  for (;;) {
    try {
      CloseAllChannels();
      break;
    } catch (const RunEnded& second) {
      // The failing channel is already dropped: go on with the others.
      if (ending == RunEnding::Normal) ending = second.ending;
    }
  }
  platform::ClosePrinterJob();
  // errorCode may come from a failed closing above, so a run that ended normally can still wait
  // here.
  if (errorCode != 0 && ending != RunEnding::StartupFailure && InteractiveConsole()) {
    WriteStraight("\r");
    WriteStraight(TextPressAnyKey);
    FlushConsole();
    WaitForKeyPress();
    WriteStraight("\r");
  }
  FlushConsole();
  StopKeyboard();
  return ending;
}

}  // namespace spaltier
