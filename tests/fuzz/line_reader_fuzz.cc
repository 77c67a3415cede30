// The line reader against the model of the line rules: every file gives the
// same lines, the same end, and the same refusal of a line that is too long.
#include <cstdint>

#include "channels/channels.h"
#include "channels/messages.h"
#include "channels/stops.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace spaltier;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::Put("lines.txt", bytes);
  fuzz::ModelLines model = fuzz::ModelOfLines(bytes);

  std::vector<std::string> lines;
  int error = 0;
  try {
    OpenChannel("I", 1, "lines.txt");
    // As the passes read: one line, then lines while the end test says so;
    // in place and as texts by turns.
    do {
      if (lines.size() % 2 == 0) {
        lines.emplace_back(ReadLineView(1));
      } else {
        lines.emplace_back(ReadLine(1).View());
      }
    } while (!ChannelAtEnd(1));
  } catch (const RunEnded& ended) {
    error = ended.errorNumber;
  }
  try {
    CloseAllChannels();
  } catch (const RunEnded&) {
    fuzz::Finding("closing an input channel failed");
  }
  fuzz::captured.clear();

  int expectedError = model.tooLong         ? ErrIllegalFunctionCall
                      : model.lines.empty() ? ErrInputPastEnd
                                            : 0;
  if (error != expectedError) fuzz::Finding("the ending differs from the line rules");
  // The lines before a refused one are handed out as well.
  if (lines != model.lines) fuzz::Finding("the lines differ from the line rules");
  return 0;
}
