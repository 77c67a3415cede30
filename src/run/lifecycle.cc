#include "run/lifecycle.h"

#include <exception>
#include <new>
#include <string>

#include "channels/channels.h"
#include "channels/console.h"
#include "channels/keyboard.h"
#include "channels/messages.h"
#include "channels/process.h"
#include "channels/source_place.h"
#include "channels/system_texts.h"
#include "run/command_line.h"

namespace spaltier {

namespace {

// A failure of the ending itself: a second report; a normal end becomes the
// ending of that report.
void SecondReport(RunEnded& ended, int errorNumber, SourcePlace where) {
  RunEnded reported = ReportFailure(errorNumber, where);
  if (ended.ending == RunEnding::Normal) ended.ending = reported.ending;
  ended.errorNumber = reported.errorNumber;
}

// The driver, then the ending sequence, whatever the driver throws.
RunEnding DriveAndFinish(void (*driver)()) {
  RunEnded ended{RunEnding::Normal, 0};
  try {
    driver();
  } catch (const RunEnded& thrown) {
    ended = thrown;
  } catch (const std::bad_alloc&) {
    ended = ReportFailure(ErrOutOfMemory, SourcePlace::current());
  } catch (...) {
    // Nothing may leave the run unhandled: a report, then the ending closes
    // the files and gives the terminal back.
    ended = ReportFailure(ErrUnexpected, SourcePlace::current());
  }
  try {
    return FinishRun(ended);
  } catch (...) {
    // The ending itself failed beyond a report (no memory left): the
    // terminal is given back all the same.
    StopKeyboard();
    GiveScreenBack();
    return RunEnding::Error;
  }
}

}  // namespace

void StartConsoleFor(int argc, char** argv) {
  StartProcess(argc, argv);
  StartConsoleOnStandardOutput();
}

RunEnding StartRun() {
  bool started = false;
  try {
    started = StartKeyboard();
  } catch (const std::exception&) {
    started = false;
  }
  if (!started) {
    std::string text = "\r";
    text += TextStartupFailure;
    text += "\r";
    WriteStraight(text);
    FlushConsole();
    return RunEnding::StartupFailure;
  }
  TakeScreen();
  return RunEnding::Normal;
}

RunEnding FinishRun(RunEnded ended) {
  // A run that was broken off or ended from outside waits for no reader of a
  // FIFO or pipe while it closes its files; nor does one broken or ended so
  // while it closes them.
  auto cutting = [](RunEnding ending) {
    return ending == RunEnding::Break || ending == RunEnding::Signal;
  };
  bool cut = cutting(ended.ending);
  for (;;) {
    CutChannelWaits(cut);
    try {
      CloseAllChannels();
      break;
    } catch (const RunEnded& second) {
      // The failing channel is already dropped: go on with the others.
      if (ended.ending == RunEnding::Normal) ended.ending = second.ending;
      ended.errorNumber = second.errorNumber;
      cut = cut || cutting(second.ending);
    }
  }
  CutChannelWaits(false);
  // What the console holds goes out now: standard output that refuses it
  // (a full disk) gives a report, to standard error.
  FlushConsole();
  if (int failure = TakeConsoleFailure()) SecondReport(ended, failure, SourcePlace::current());
  if (PrinterJobOpen()) {
    // The terminal gets its mode back before anything waits for the
    // spooler; an interrupt signal then cuts the wait short.
    FlushConsole();
    StopKeyboard();
    if (!ClosePrinterJob()) {
      SecondReport(ended, ErrDeviceIo, SourcePlace::current());
    }
    ForgetInterrupt();
  }
  if (ended.errorNumber != 0 && ended.ending != RunEnding::StartupFailure &&
      ended.ending != RunEnding::Signal && InteractiveConsole() && PendingTermination() == 0 &&
      !ConsoleFailed()) {
    ResumeKeyboard();
    WriteStraight("\r");
    WriteStraight(TextPressAnyKey);
    FlushConsole();
    WaitForKeyPress();
    WriteStraight("\r");
  }
  FlushConsole();
  StopKeyboard();
  GiveScreenBack();
  // Ended from outside (or asked to during the ending): every file is
  // closed, the terminal given back; the process ends by that signal.
  if (int signalNumber = PendingTermination()) EndProcessBySignal(signalNumber);
  return ended.ending;
}

int RunProgram(int argc, char** argv, void (*driver)()) {
  StartConsoleFor(argc, argv);
  RunEnding ending = RunEnding::Normal;
  TailRequest request = RequestOfTail(TypedCommandTail().View());
  if (request != TailRequest::Run) {
    // Shown before the keyboard is taken: keys typed ahead stay for whatever
    // reads the terminal next. Standard output that refuses it gives the
    // report, to standard error.
    try {
      AnswerTailRequest(request);
    } catch (const RunEnded& failed) {
      ending = failed.ending;
    }
    FlushConsole();
  } else {
    ending = StartRun();
    if (ending == RunEnding::Normal) ending = DriveAndFinish(driver);
  }
  switch (ending) {
    case RunEnding::Normal:
      return 0;
    case RunEnding::Break:
      return 130;
    case RunEnding::Stop:
    case RunEnding::Error:
    case RunEnding::Signal:
    case RunEnding::StartupFailure:
      return 1;
  }
  return 1;
}

}  // namespace spaltier
