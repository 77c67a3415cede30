// What only the Windows build is asked: the bundled examples give the same
// bytes as on this machine, and the names that a Windows command line
// carries as characters are shown in code page 437 and opened as typed.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>

#include "expect.h"
#include "harness.h"

namespace e2e {
namespace {

// Columns b and a in order of appearance, so sorting is visible.
const std::string Table = Lines({"***", "b: 1", "a: 2"});

std::string ConsoleTail(bool sorted) {
  return Lines({sorted ? "a  2 Spalten" : " 2 Spalten", ""}) + RowCountLine(1);
}

std::string Csv(bool sorted) {
  return sorted ? Lines({"\"a\";\"b\"", "\"2\";\"1\""}) : Lines({"\"b\";\"a\"", "\"1\";\"2\""});
}

#define SKIP_UNLESS_WINDOWS()                                                             \
  do {                                                                                    \
    if (!::e2e::UnderWindows()) GTEST_SKIP() << "Windows only: run against spaltier.exe"; \
  } while (0)

std::string Example(const std::string& name) {
  std::ifstream file(std::string(SPALTIER_EXAMPLES) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The log's closing line without its date and time.
std::string WithoutClosingTime(const std::string& log) {
  return std::regex_replace(log, std::regex("Ende am [0-9:\\- ]+\r\n$"), "Ende am\r\n");
}

TEST(Windows, ExamplesConvertToTheSameBytesAsTheNativeBuild) {
  SKIP_UNLESS_WINDOWS();
  const std::vector<std::vector<std::string>> runs = {
      {"adressen.txt"}, {"adressen.txt", "/sort"}, {"dossier.txt"}, {"dossier.txt", "/sort"}};
  for (const std::vector<std::string>& arguments : runs) {
    SCOPED_TRACE(arguments[0] + (arguments.size() > 1 ? " /sort" : ""));
    Scratch native, windows;
    for (const Scratch* scratch : {&native, &windows}) {
      for (const char* name : {"adressen.txt", "dossier.txt", "spaltier.snd"}) {
        scratch->Write(name, Example(name));
      }
    }
    RunOptions nativeProgram;
    nativeProgram.program = NativeProgramPath();
    RunResult expected = native.Run(arguments, nativeProgram);
    RunResult result = windows.Run(arguments);
    ASSERT_EQ(expected.status, 0) << Describe(native, expected);
    EXPECT_EQ(result.status, 0) << Describe(windows, result);
    // The same console, but for the banner's pointer to the manual.
    std::string nativeBanner = BannerOf(false);
    ASSERT_TRUE(expected.out.starts_with(nativeBanner)) << Describe(native, expected);
    EXPECT_EQ(result.out, Banner + expected.out.substr(nativeBanner.size()));
    for (const char* name : {"spaltier.inp", "spaltier.out", "spaltier.snd"}) {
      EXPECT_EQ(windows.Read(name), native.Read(name)) << name;
    }
    EXPECT_EQ(WithoutClosingTime(windows.Read("spaltier.log")),
              WithoutClosingTime(native.Read("spaltier.log")));
  }
}

struct NameCase {
  const char* what;
  std::string typed;      // the name as typed, in UTF-8: the file's name here
  std::string shownName;  // in code page 437
  bool sorted;            // " /sort" follows the name
};

TEST(Windows, NamesAreShownInCodePage437AndOpenedAsTyped) {
  SKIP_UNLESS_WINDOWS();
  const NameCase cases[] = {
      {"umlauts of the code page",
       "\xc3\xa4nderung \xc3\x9c"
       "bersicht.txt",
       "\x84NDERUNG \x9A"
       "BERSICHT.TXT",
       false},
      {"letters the code page lacks",
       "\xc5\x81\xc3\xb3"
       "d\xc5\xba.txt",
       "?\xa2"
       "D?.TXT",
       false},
      {"a letter beyond the first plane", "\xf0\x9d\x90\x80.txt", "?.TXT", false},
      {"the option behind such a name", "\xe2\x82\xac.txt", "?.TXT", true},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.Write(c.typed, Table);
    // Names that the shown name would match as a wildcard pattern.
    scratch.Write("x.txt", Lines({"***", "x: 0"}));
    scratch.Write("xxxx.txt", Lines({"***", "x: 0"}));
    std::vector<std::string> arguments = {c.typed};
    if (c.sorted) arguments.push_back("/sort");
    RunResult result = scratch.Run(arguments);
    ASSERT_EQ(result.status, 0) << Describe(scratch, result);
    EXPECT_EQ(result.out, HeadUpToSettings(c.shownName) + ConsoleTail(c.sorted));
    EXPECT_EQ(scratch.Read("spaltier.inp"), Table);
    EXPECT_EQ(scratch.Read("spaltier.out"), Csv(c.sorted));
    EXPECT_TRUE(Matches(scratch.Read("spaltier.log"), LogPattern(c.shownName, {})));
  }
}

TEST(Windows, ADriveLetterAndBackslashesNameTheTable) {
  SKIP_UNLESS_WINDOWS();
  // Wine's drive Z: is the root of this machine's file system.
  Scratch scratch;
  scratch.Write("liste.txt", Table);
  std::string path = "Z:" + scratch.File("liste.txt");
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  std::string shown = path;
  for (char& c : shown) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  RunResult result = scratch.Run({path});
  ASSERT_EQ(result.status, 0) << Describe(scratch, result);
  EXPECT_EQ(result.out, HeadUpToSettings(shown) + ConsoleTail(false));
  EXPECT_EQ(scratch.Read("spaltier.out"), Csv(false));
}

TEST(Windows, AHiddenOrSystemOldWorkingCopyEndsARunWithANameAndIsConvertedWithout) {
  SKIP_UNLESS_WINDOWS();
  // The removal of the old working copy matches no hidden or system file:
  // a run with a name ends with "Datei nicht gefunden" and leaves every file
  // as it was. Read without a name, such a working copy is converted.
  for (const char* attribute : {"+h", "+s"}) {
    SCOPED_TRACE(attribute);
    Scratch scratch;
    WriteEarlierOutputs(scratch);
    scratch.Write("t.txt", Lines({"***", "x: 0"}));
    scratch.Write("spaltier.inp", Table);
    ASSERT_TRUE(ChangeAttributes(scratch.File("spaltier.inp"), attribute));
    RunResult named = scratch.Run({"t.txt"});
    ExpectReportAfter(scratch, named, Banner + NameLine("T.TXT"), "Datei nicht gefunden");
    EXPECT_EQ(DirectoryNames(scratch),
              (std::vector<std::string>{"spaltier.inp", "spaltier.log", "spaltier.out", "t.txt"}));
    EXPECT_EQ(scratch.Read("spaltier.inp"), Table);
    ExpectEarlierOutputsKept(scratch);

    RunResult unnamed = scratch.Run({});
    ASSERT_EQ(unnamed.status, 0) << Describe(scratch, unnamed);
    EXPECT_EQ(unnamed.out, HeadUpToSettings("") + ConsoleTail(false));
    EXPECT_EQ(scratch.Read("spaltier.out"), Csv(false));
  }
}

TEST(Windows, ABreakEndsAWriteThatWaitsForTheReaderOfAPipe) {
  SKIP_UNLESS_WINDOWS();
  // Standard output is a pipe that nobody reads: the semicolon warnings of
  // the values soon fill it, and the console's write waits for the reader.
  std::string table, csv = Lines({"\"Name\""});
  for (int i = 0; i < 20000; ++i) {
    table += Lines({"****", "Name: a;" + std::to_string(i)});
    csv += Lines({"\"a;" + std::to_string(i) + "\""});
  }
  Scratch scratch;
  scratch.Write("t.txt", table);
  RunOptions options;
  options.outputToStalledPipe = true;
  auto started = std::chrono::steady_clock::now();
  options.interruptWhen = [&] {
    return std::chrono::steady_clock::now() - started > std::chrono::seconds(3);
  };
  RunResult result = scratch.Run({"t.txt"}, options);
  EXPECT_EQ(result.status, 130) << Describe(scratch, result);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_EQ(result.out.compare(0, Banner.size(), Banner), 0) << Describe(scratch, result);
  // Every file is closed: whole rows, the log without its closing line.
  std::string out = scratch.Read("spaltier.out");
  EXPECT_LT(out.size(), csv.size());
  EXPECT_EQ(csv.compare(0, out.size(), out), 0) << out.size() << " bytes";
  EXPECT_EQ(scratch.Read("spaltier.log"), CutLog("T.TXT"));
}

}  // namespace
}  // namespace e2e
