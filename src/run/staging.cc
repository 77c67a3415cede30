/*
 * Prepares the input of a run: copies a named table over the working copy, measures the result
 * through a channel, and returns with it held for the conversion.
 */
#include "run/staging.h"

#include <string>

#include "channels/channels.h"
#include "channels/console.h"
#include "channels/keyboard.h"
#include "channels/stops.h"
#include "state/files.h"

namespace spaltier {

void StageInput(RunSettings& settings, WorkingCopyHold& hold) {
  StatementCheck();
  if (!settings.sourceName.Empty()) {
    CopyToWorkingCopy(std::string(settings.typedSourceName.View()), WorkingCopyName, hold);
  }
  StatementCheck();
  // Mode R creates a missing file, so an absent working copy measures 0 bytes and ends in the same
  // message as an empty one.
  OpenChannel("R", ReadChannel, WorkingCopyName);
  std::int64_t length = ChannelLength(ReadChannel);
  CloseChannel(ReadChannel);
  settings.workingCopyLength = length;
  if (length == 0) {
    Text line = JoinText(Text("Datei "), settings.sourceName);
    line.Append(" ist nicht vorhanden!");
    PrintText(line.View(), true);
    StopRun();
  }
  if (hold.handle < 0) HoldWorkingCopy(WorkingCopyName, hold);
}

}  // namespace spaltier
