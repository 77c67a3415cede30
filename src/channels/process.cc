/*
 * Passes the start, ending and test requests of a run on to the platform layer and keeps no state
 * of its own. The one choice made here is the console mode, settled by two questions about the
 * terminal.
 */
#include "channels/process.h"

#include "channels/console.h"
#include "platform/platform.h"

namespace spaltier {

void StartProcess(int argc, char** argv) {
  platform::OpenClosedStandardDescriptors();
  platform::ShareHeapUnderAddressLimit();
  platform::SetCommandArguments(argc, argv);
}

void StartConsoleOnStandardOutput() {
  // Output that is no terminal skips PrepareScreen and gets an empty character set; both terminal
  // cases prepare the screen first.
  if (!platform::StandardOutputIsTerminal()) {
    StartConsole(ConsoleMode::Stream, "");
  } else if (!platform::TerminalHasScreenControl()) {
    platform::PrepareScreen();
    StartConsole(ConsoleMode::Plain, platform::TerminalCharacterSet());
  } else {
    platform::PrepareScreen();
    StartConsole(ConsoleMode::Screen, platform::TerminalCharacterSet());
  }
}

void CutChannelWaits(bool cut) { platform::CutWaits(cut); }

bool PrinterJobOpen() { return platform::PrinterJobOpen(); }

// Every result other than Done becomes false.
bool ClosePrinterJob() { return platform::ClosePrinterJob() == platform::PrinterResult::Done; }

void EndProcessBySignal(int signalNumber) { platform::EndBySignal(signalNumber); }

void RefuseScreenControl() { platform::RefuseScreenControl(); }

void RefuseTransferThreads() { platform::RefuseTransferThreads(); }

int OpenHandleCount() { return platform::OpenHandleCount(); }

}  // namespace spaltier
