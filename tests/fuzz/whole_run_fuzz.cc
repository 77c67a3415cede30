// A whole run on an arbitrary spaltier.inp and spaltier.snd in a scratch
// directory. Whatever the files hold, the run ends by a normal end, a stop or
// an error report, never otherwise; a normal end counts as many rows as the
// table has entry boundaries by the line rules; and the log has its closing
// line exactly when the run ended normally.
//
// The input: one byte of options (bit 0: " /sort"; bit 1: the table is named
// on the command line and staged; bit 2: an spaltier.snd is given), two bytes
// for the length of spaltier.snd, spaltier.snd, then the table.
#include <cstdint>
#include <new>

#include "channels/messages.h"
#include "channels/stops.h"
#include "fuzz_support.h"
#include "platform/platform.h"
#include "run/driver.h"
#include "run/lifecycle.h"

namespace {

void Remove(const char* name) { std::remove(name); }

bool LastLineStartsWith(const std::string& text, std::string_view head) {
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) return false;
  std::size_t start = text.rfind("\r\n", text.size() - 3);
  start = start == std::string::npos ? 0 : start + 2;
  return text.compare(start, head.size(), head) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace spaltier;
  if (size < 3) return 0;
  unsigned options = data[0];
  std::size_t listLength = (data[1] | static_cast<std::size_t>(data[2]) << 8) % (size - 2);
  std::string_view list(reinterpret_cast<const char*>(data) + 3, listLength);
  std::string_view table(reinterpret_cast<const char*>(data) + 3 + listLength,
                         size - 3 - listLength);

  for (const char* name :
       {"spaltier.inp", "spaltier.snd", "spaltier.out", "spaltier.log", "t.txt"}) {
    Remove(name);
  }
  fuzz::Put((options & 2) != 0 ? "t.txt" : "spaltier.inp", table);
  if ((options & 4) != 0) fuzz::Put("spaltier.snd", list);

  std::vector<std::string> arguments = {"spaltier"};
  if ((options & 2) != 0) arguments.push_back("t.txt");
  if ((options & 1) != 0) arguments.push_back("/sort");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  platform::SetCommandArguments(static_cast<int>(arguments.size()), argv.data());
  CaptureConsole(ConsoleMode::Stream, "", &fuzz::captured);

  RunEnded ended{RunEnding::Normal, 0};
  try {
    RunDriver();
  } catch (const RunEnded& thrown) {
    ended = thrown;
  } catch (const std::bad_alloc&) {
    fuzz::Finding("no memory");
  }
  RunEnding ending = FinishRun(ended);
  FlushConsole();

  if (ending == RunEnding::Break || ending == RunEnding::StartupFailure) {
    fuzz::Finding("a run ended by a break or at start-up without a key or a terminal");
  }
  bool closed = LastLineStartsWith(fuzz::Get("spaltier.log"), "Ende am ");
  if (closed != (ending == RunEnding::Normal)) {
    fuzz::Finding("the log's closing line does not tell a normal end");
  }
  if (ending == RunEnding::Normal) {
    fuzz::ModelLines model = fuzz::ModelOfLines(table);
    std::size_t entries = 0;
    for (const std::string& line : model.lines) entries += line == model.lines[0] ? 1 : 0;
    std::string count = "Ausgegebene Zeilen: " + std::to_string(entries) + " \r\n";
    if (fuzz::captured.find(count) == std::string::npos) {
      fuzz::Finding("the row count differs from the entry boundaries of the table");
    }
  }
  fuzz::captured.clear();
  return 0;
}
