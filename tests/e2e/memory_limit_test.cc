// A run under a limit of its address space (ulimit -v) converts on any
// number of cores wherever it converts on one, to the same bytes: the crew
// of threads and the buffers of its pieces give way to the run.
#include <gtest/gtest.h>
#include <sched.h>

#include <regex>
#include <string>
#include <vector>

#include "expect.h"
#include "harness.h"

namespace e2e {
namespace {

// A table of some 5 MB, large enough for the crew: four labels, one of
// them repeated in every 50th entry (a line in the log).
std::string CrewTable() {
  std::string table = "*****\r\n";
  for (int i = 0; table.size() < 5u * 1024 * 1024; ++i) {
    std::string n = std::to_string(i);
    table += "Name: Meier " + n + "\r\nOrt: Bonn-" + std::to_string(i % 97) + "\r\nTelefon: 0228 " +
             n + "\r\n";
    if (i % 50 == 0) table += "Ort: Beuel\r\n";
    if (i % 7 == 0)
      table += "Bemerkung: Akte " + n +
               " offen; R\x81"
               "ckruf\r\n";
    table += "*****\r\n";
  }
  return table;
}

struct Outcome {
  RunResult result;
  std::string csv, log;
};

Outcome RunUnder(const std::string& table, long limit, int cores) {
  Scratch scratch;
  scratch.Write("t.txt", table);
  RunOptions options;
  options.addressSpaceLimit = limit;
  options.cores = cores;
  Outcome outcome;
  outcome.result = scratch.Run({"t.txt"}, options);
  outcome.csv = scratch.Read("spaltier.out");
  outcome.log = std::regex_replace(scratch.Read("spaltier.log"),
                                   std::regex("Ende am [0-9:. -]*\r\n$"), "Ende am\r\n");
  return outcome;
}

int TestCores() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  return CPU_COUNT(&allowed);
}

TEST(MemoryLimit, EveryCoreCountConvertsWhereOneCoreDoes) {
  SKIP_UNLESS_POSIX("a limit of the address space");
  const int all = TestCores();
  if (all < 2) GTEST_SKIP() << "one core: no crew to try";
  std::vector<int> counts = {2, 4, 8, all};
  const std::string table = CrewTable();
  constexpr long MB = 1024 * 1024;
  // From where no run converts to where every run does; close steps where
  // the one-core run begins to convert.
  std::vector<long> limits;
  for (long mb = 4; mb <= 16; ++mb) limits.push_back(mb * MB);
  for (long mb : {24, 32, 48, 64, 96, 128, 256, 384, 512}) limits.push_back(mb * MB);
  int converted = 0;
  for (long limit : limits) {
    Outcome alone = RunUnder(table, limit, 1);
    if (alone.result.status != 0) continue;  // too little even for one core
    ++converted;
    for (int cores : counts) {
      if (cores > all) continue;
      SCOPED_TRACE(std::to_string(limit / MB) + " MB, " + std::to_string(cores) + " cores");
      Outcome crew = RunUnder(table, limit, cores);
      // The outputs are long: the end of the console text tells why.
      const std::string& out = crew.result.out;
      EXPECT_EQ(crew.result.status, 0) << out.substr(out.size() > 200 ? out.size() - 200 : 0);
      EXPECT_TRUE(out == alone.result.out) << "the console text differs";
      EXPECT_TRUE(crew.csv == alone.csv) << "spaltier.out differs";
      EXPECT_TRUE(crew.log == alone.log) << "spaltier.log differs";
    }
  }
  // A build whose runs need more room (a sanitizer's) converts under none.
  if (converted == 0) GTEST_SKIP() << "no run converts under any of the limits";
  EXPECT_LT(converted, static_cast<int>(limits.size())) << "no limit too small for one core";
}

}  // namespace
}  // namespace e2e
