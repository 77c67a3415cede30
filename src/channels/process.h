// The process around the run: what its start and its ending sequence ask of
// the system beside the channels, the console and the keyboard.
#pragma once

namespace spaltier {

// Before anything opens a file: the null device on each closed standard
// descriptor (no file may take its number: the console would write into
// it); the threads' allocations shared in one heap where the address space
// is limited; then the command line kept for TypedCommandTail.
void StartProcess(int argc, char** argv);
// Settles the console's mode by what standard output is: stream mode when it
// is no terminal; plain mode on a terminal that cannot clear or scroll a
// region, which gets the lines as they come; otherwise screen mode. A
// terminal is set up for the run either way.
void StartConsoleOnStandardOutput();

// While cut, a write that waits for the reader of a FIFO or pipe gives up at
// once, as if broken: the ending of a run broken off or ended from outside
// waits for no reader.
void CutChannelWaits(bool cut);
// A printer job was started and not yet closed.
bool PrinterJobOpen();
// Closes the printer job; false when the spooler failed, did not end in
// time or the wait was broken off.
bool ClosePrinterJob();
// Ends the process by the signal, as if it had not been caught, after giving
// the terminal back.
[[noreturn]] void EndProcessBySignal(int signalNumber);

// Hooks of the test build: the terminal taken as one without screen control
// (on Windows: a console that refuses the control sequences); no thread for
// the waits on pipes and devices; the number of handles open.
void RefuseScreenControl();
void RefuseTransferThreads();
int OpenHandleCount();

}  // namespace spaltier
