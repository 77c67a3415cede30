#include "fake_run.h"

#include <new>
#include <regex>

#include "run/driver.h"
#include "run/lifecycle.h"
#include "text/messages.h"

namespace spaltier::faults {

FakeRun RunOnFake(const std::vector<std::string>& arguments) {
  std::vector<std::string> copies = arguments;
  copies.insert(copies.begin(), "spaltier");
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::size_t shown = fake::StandardOutput().size();

  FakeRun run;
  StartConsoleFor(static_cast<int>(copies.size()), argv.data());
  run.ending = StartRun();
  if (run.ending == RunEnding::Normal) {
    RunEnded ended{RunEnding::Normal, 0};
    try {
      RunDriver();
    } catch (const RunEnded& thrown) {
      ended = thrown;
    } catch (const std::bad_alloc&) {
      ended = ReportFailure(ErrOutOfMemory, SourcePlace::current());
    }
    run.ending = FinishRun(ended);
  }
  run.out = fake::StandardOutput().substr(shown);
  return run;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line + "\r\n";
  return joined;
}

bool EndsWithReport(const std::string& out, const std::string& message) {
  std::string suffix =
      "\r\n" + message + " in Zeile Keine Zeilennummer in Modul SPALTIER an Adresse ";
  std::size_t at = out.rfind(suffix);
  if (at == std::string::npos) return false;
  return std::regex_match(out.substr(at + suffix.size()),
                          std::regex("[0-9A-F]{4}:[0-9A-F]{4}\r\n"));
}

const char* EndingName(RunEnding ending) {
  switch (ending) {
    case RunEnding::Normal:
      return "normal end";
    case RunEnding::Stop:
      return "stop";
    case RunEnding::Error:
      return "error report";
    case RunEnding::Break:
      return "break";
    case RunEnding::StartupFailure:
      return "start-up failure";
  }
  return "?";
}

}  // namespace spaltier::faults
