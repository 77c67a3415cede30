/*
 * Runs the program inside the test process and returns its status with just the output that run
 * added, plus helpers that build CR LF text and recognise a closing error report.
 */
#include "fake_run.h"

#include <regex>

#include "channels/keyboard.h"
#include "run/driver.h"
#include "run/lifecycle.h"

namespace spaltier::faults {

FakeRun RunOnFake(const std::vector<std::string>& arguments) {
  std::vector<std::string> copies = arguments;
  copies.insert(copies.begin(), "spaltier");
  // The pointers lead into the strings of copies, which must stay unchanged until the run returns.
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // Text already on the fake streams is skipped by its length.
  std::size_t shown = fake::StandardOutput().size();
  std::size_t told = fake::StandardError().size();
  // Each run is a process of its own: the keyboard as at a start.
  SimulateKeyReader(false);
  FakeRun run;
  run.status = RunProgram(static_cast<int>(copies.size()), argv.data(), RunDriver);
  run.out = fake::StandardOutput().substr(shown);
  run.err = fake::StandardError().substr(told);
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
  // The last report counts, and only an address like 1A2B:00FF with its CR LF may follow; a later
  // key prompt gives false.
  std::size_t at = out.rfind(suffix);
  if (at == std::string::npos) return false;
  return std::regex_match(out.substr(at + suffix.size()),
                          std::regex("[0-9A-F]{4}:[0-9A-F]{4}\r\n"));
}

}  // namespace spaltier::faults
