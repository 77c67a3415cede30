// The line reader against a plain block read of the same file.
//
// One file of table-like lines (10 to 80 bytes, CR LF ends) is generated
// once in a scratch directory under /tmp; each benchmark then reads all of
// it per iteration. The figure to compare is bytes per second: the reader
// should stay within 2x of the block read. SPALTIER_BENCH_MB sets the size
// of the file (default 200).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "channels/channels.h"
#include "channels/console.h"
#include "channels/stops.h"
#include "values/texts.h"

namespace {

namespace fs = std::filesystem;
using spaltier::Text;

// Both reader benchmarks use this number in turn. Each closes it at the end of an iteration,
// because OpenChannel refuses a number that is still open.
constexpr int Channel = 1;

// Filled once by TheFile; the benchmarks only read it. size counts the CR LF of each line.
struct BenchFile {
  fs::path directory;
  fs::path path;
  std::int64_t size = 0;
  std::int64_t lines = 0;
};

// Unset, zero, negative or non-numeric values give 200. strtol stops at the first character that
// is not a digit, so "50MB" gives 50.
std::size_t FileMegabytes() {
  const char* mb = std::getenv("SPALTIER_BENCH_MB");
  long value = mb != nullptr ? std::strtol(mb, nullptr, 10) : 0;
  return value > 0 ? static_cast<std::size_t>(value) : 200;
}

// Lines like those of a text table: markers, "Label: value" lines with some
// code page 437 umlauts, 10 to 80 bytes before the CR LF.
void Generate(BenchFile& file) {
  // A hex escape takes in every hex digit behind it, so a literal is split where the next letter
  // is one (a to f): "\xe1" "e" is two bytes. "Geb\x81hr" needs no split, since h is no hex digit.
  static const std::vector<std::string> labels = {"Name",
                                                  "Vorname",
                                                  "Stra\xe1"
                                                  "e",
                                                  "PLZ",
                                                  "Ort",
                                                  "Telefon",
                                                  "Bemerkung",
                                                  "Gr\x94\xe1"
                                                  "e",
                                                  "Geb\x81hr",
                                                  "Aktenzeichen",
                                                  "Betreff",
                                                  "Eingang"};
  static const std::vector<std::string> words = {"Hauptstr.",
                                                 "M\x81ller",
                                                 "K\x94ln",
                                                 "D\x81sseldorf",
                                                 "Antrag",
                                                 "Pr\x81"
                                                 "fung",
                                                 "offen",
                                                 "geschlossen",
                                                 "Gartenhaus",
                                                 "Stra\xe1"
                                                 "enbau",
                                                 "vormittags",
                                                 "12.03.2026",
                                                 "53111",
                                                 "Meier",
                                                 "Schulz",
                                                 "\x8epfel",
                                                 "B\x84ume",
                                                 "Termin",
                                                 "Kunde",
                                                 "seit"};
  // The fixed seed gives the same lines in every run of the same size, so that figures can be
  // compared between runs.
  std::mt19937 random(26);
  std::size_t target = FileMegabytes() << 20;
  std::ofstream out(file.path, std::ios::binary);
  std::string text;
  std::string line;
  text.reserve(1 << 20);
  std::size_t written = 0;
  // written grows only when a block of text goes out, so the file ends slightly above the target:
  // each block is 1 MB plus at most 81 bytes.
  while (written < target) {
    // About one line in twelve is a marker of 10 to 17 asterisks: the 8 set here and 2 to 9 more.
    if (random() % 12 == 0) {
      line = "********";
      line.append(2 + random() % 8, '*');
    } else {
      line = labels[random() % labels.size()];
      line += ": ";
      // 10 + (0 to 70) gives 10 to 80 bytes.
      std::size_t length = 10 + random() % 71;
      while (line.size() < length) {
        line += words[random() % words.size()];
        line += ' ';
      }
      // Cuts the last word at the drawn length, and the label too when that is longer: for length
      // 10, "Aktenzeichen: " skips the loop and becomes "Aktenzeich".
      line.resize(length);
    }
    text += line;
    text += "\r\n";
    ++file.lines;
    if (text.size() >= (1 << 20)) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      written += text.size();
      text.clear();
    }
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  written += text.size();
  file.size = static_cast<std::int64_t>(written);
}

// The static is made by the first call, and later calls return the same file. main makes that
// call, so that generating is not timed.
BenchFile& TheFile() {
  static BenchFile file = [] {
    BenchFile made;
    // An array rather than a pointer to a literal, because mkdtemp writes the final name into it.
    char pattern[] = "/tmp/spaltier-bench-XXXXXX";
    made.directory = mkdtemp(pattern);
    made.path = made.directory / "lines.txt";
    Generate(made);
    return made;
  }();
  return file;
}

void RemoveTheFile() {
  // With an error code remove_all does not throw for a file it cannot delete, so cleaning up
  // leaves the exit status alone.
  std::error_code ignored;
  fs::remove_all(TheFile().directory, ignored);
}

// The conversion's own loop: a line, then the end check.
void BM_ReadLineView(benchmark::State& state) {
  const BenchFile& file = TheFile();
  for (auto _ : state) {
    // Opening is timed as well, including the allocation and zeroing of the channel's 1 MB buffer;
    // each iteration starts at the front of the file.
    spaltier::OpenChannel("I", Channel, file.path.string());
    std::size_t bytes = 0;
    // Reading before the end check needs at least one line in the file, as a read with nothing
    // left ends the run. The generated file is never empty.
    do {
      std::string_view line = spaltier::ReadLineView(Channel);
      bytes += line.size();
    } while (!spaltier::ChannelAtEnd(Channel));
    spaltier::CloseChannel(Channel);
    benchmark::DoNotOptimize(bytes);
  }
  // Uses the file's size, not the sum of line lengths, which lacks the CR LF, so that all three
  // benchmarks are measured against the same bytes.
  state.SetBytesProcessed(state.iterations() * file.size);
  state.counters["lines"] = static_cast<double>(file.lines);
}

// The same loop with each line returned as a Text instead of a view; the gap to BM_ReadLineView is
// what the Text costs.
void BM_ReadLineText(benchmark::State& state) {
  const BenchFile& file = TheFile();
  for (auto _ : state) {
    spaltier::OpenChannel("I", Channel, file.path.string());
    std::size_t bytes = 0;
    do {
      Text line = spaltier::ReadLine(Channel);
      bytes += static_cast<std::size_t>(line.Length());
    } while (!spaltier::ChannelAtEnd(Channel));
    spaltier::CloseChannel(Channel);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(state.iterations() * file.size);
}

// The limit: read(2) in blocks of the reader's size (1 MB), touching nothing.
void BM_BlockRead(benchmark::State& state) {
  const BenchFile& file = TheFile();
  // Allocated once, outside the timed loop, unlike the buffer of a channel.
  std::vector<char> block(1024 * 1024);
  for (auto _ : state) {
    int handle = open(file.path.c_str(), O_RDONLY);
    if (handle < 0) {
      state.SkipWithError("cannot open the generated file");
      break;
    }
    std::size_t bytes = 0;
    for (;;) {
      ssize_t got = read(handle, block.data(), block.size());
      if (got <= 0) break;
      bytes += static_cast<std::size_t>(got);
    }
    close(handle);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(state.iterations() * file.size);
}

BENCHMARK(BM_BlockRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLineView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLineText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Reports go to a string, never to the benchmark's own output.
  std::string console;
  // Comes before any channel is opened, so that no report is missed. The console keeps the
  // pointer, so the string must outlive the benchmarks.
  spaltier::CaptureConsole(spaltier::ConsoleMode::Stream, "", &console);
  benchmark::Initialize(&argc, argv);
  // Initialize has taken out the flags it knows, so what remains is an error. Nothing has been
  // generated yet, so there is nothing to remove.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int status = 0;
  try {
    TheFile();  // generated before the first timing
    benchmark::RunSpecifiedBenchmarks();
  } catch (const spaltier::RunEnded&) {
    std::fprintf(stderr, "the run ended: %s\n", console.c_str());
    status = 1;
  }
  benchmark::Shutdown();
  // Reached after a normal end and after RunEnded, so the scratch directory goes in both cases.
  RemoveTheFile();
  return status;
}
