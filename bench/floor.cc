// The floor of a run: the file traffic a whole run cannot avoid, done in
// one process with nothing else between the calls.
//
// Usage: floor TABLE CSV_BYTES SCRATCH_DIRECTORY
//
// 1. TABLE copied to a new file in SCRATCH_DIRECTORY by copy_file_range (the
//    system copies it, as staging does), in pieces of 8 MB;
// 2. that copy read twice from its start, in blocks of 1 MB (the two passes);
// 3. CSV_BYTES bytes written to another new file in blocks of 64 KB (the
//    result file), and both files closed.
// The two new files, SCRATCH_DIRECTORY/floor.copy and floor.csv, are left
// for the caller to remove (outside the time it takes). Prints the seconds
// of steps 1 to 3 and of each step on one line. Exit status 1 when a call
// fails.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr std::size_t CopyPiece = 8 * 1024 * 1024;
constexpr std::size_t ReadBlock = 1024 * 1024;
constexpr std::size_t WriteBlock = 64 * 1024;

[[noreturn]] void Fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "floor: %s %s: %s\n", what, name.c_str(), std::strerror(errno));
  std::exit(1);
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Copy(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) Fail("cannot open", from);
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) Fail("cannot create", to);
  for (;;) {
    ssize_t copied = copy_file_range(in, nullptr, out, nullptr, CopyPiece, 0);
    if (copied < 0) Fail("cannot copy to", to);
    if (copied == 0) break;
  }
  if (close(out) != 0) Fail("cannot close", to);
  close(in);
}

void ReadWhole(const std::string& name, char* block) {
  int in = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) Fail("cannot open", name);
  for (;;) {
    ssize_t got = read(in, block, ReadBlock);
    if (got < 0) Fail("cannot read", name);
    if (got == 0) break;
  }
  close(in);
}

void WriteBytes(const std::string& name, std::int64_t bytes, const char* block) {
  int out = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) Fail("cannot create", name);
  while (bytes > 0) {
    std::size_t part = bytes < static_cast<std::int64_t>(WriteBlock)
                           ? static_cast<std::size_t>(bytes)
                           : WriteBlock;
    ssize_t put = write(out, block, part);
    if (put <= 0) Fail("cannot write", name);
    bytes -= put;
  }
  if (close(out) != 0) Fail("cannot close", name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: floor TABLE CSV_BYTES SCRATCH_DIRECTORY\n");
    return 2;
  }
  std::string table = argv[1];
  std::int64_t csvBytes = std::strtoll(argv[2], nullptr, 10);
  std::string directory = argv[3];
  std::string copy = directory + "/floor.copy";
  std::string csv = directory + "/floor.csv";
  std::unique_ptr<char[]> block(new char[ReadBlock]);
  std::memset(block.get(), 'x', ReadBlock);

  auto start = std::chrono::steady_clock::now();
  Copy(table, copy);
  double copied = Since(start);
  ReadWhole(copy, block.get());
  ReadWhole(copy, block.get());
  double read = Since(start) - copied;
  WriteBytes(csv, csvBytes, block.get());
  double whole = Since(start);
  std::printf("%.6f copy %.6f reads %.6f write %.6f\n", whole, copied, read, whole - copied - read);
  return 0;
}
