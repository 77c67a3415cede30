#include "run/lifecycle.h"

#include <string>

#include "text/channels.h"
#include "text/console.h"
#include "text/keyboard.h"
#include "text/messages.h"
#include "text/platform.h"

namespace spaltier {

void StartConsoleFor(int argc, char** argv) {
  platform::SetCommandArguments(argc, argv);
  bool screen = platform::StandardOutputIsTerminal();
  StartConsole(screen ? ConsoleMode::Screen : ConsoleMode::Stream,
               screen && platform::TerminalSpeaksUtf8());
}

RunEnding StartRun() {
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

RunEnding FinishRun(RunEnded ended) {
  RunEnding ending = ended.ending;
  int errorNumber = ended.errorNumber;
  for (;;) {
    try {
      CloseAllChannels();
      break;
    } catch (const RunEnded& second) {
      // The failing channel is already dropped: go on with the others.
      if (ending == RunEnding::Normal) ending = second.ending;
      errorNumber = second.errorNumber;
    }
  }
  platform::ClosePrinterJob();
  if (errorNumber != 0 && ending != RunEnding::StartupFailure && InteractiveConsole()) {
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
