#include "state/run_state.h"

#include "channels/messages.h"
#include "channels/stops.h"
#include "state/files.h"

namespace spaltier {

EntrySlot& SlotAt(EntryBuffer& buffer, int position) {
  if (position < 1 || position > static_cast<int>(buffer.slots.size())) {
    FailRun(ErrSubscriptOutOfRange);
  }
  return buffer.slots[static_cast<std::size_t>(position - 1)];
}

const Text& ColumnName(const ColumnTable& columns, int position) {
  if (position < 1 || position > columns.Count()) FailRun(ErrSubscriptOutOfRange);
  return columns.names[static_cast<std::size_t>(position - 1)];
}

void CheckWorkingCopy(const RunSettings& settings, int channel) {
  // A file renamed over the working copy leaves the open one unchanged:
  // the name must still name it.
  if (!(ChannelFileState(channel) == settings.workingCopyState) ||
      !ChannelNamedBy(channel, WorkingCopyName)) {
    FailRun(ErrPermissionDenied);
  }
}

}  // namespace spaltier
