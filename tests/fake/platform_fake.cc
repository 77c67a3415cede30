// The fake platform: files in memory, faults on a script (fake_platform.h).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "fake_platform.h"
#include "platform/platform.h"

namespace spaltier {
namespace fake {
namespace {

using platform::Access;
using platform::Fault;

// Names beginning with this are absolute names below the one directory. Key() strips it, so
// "/fake/a" and "a" reach the same entry.
constexpr const char* Here = "/fake/";

// A file's content and state, apart from its name. The directory map and open handles share it, so
// removing or renaming a name leaves an open file's bytes and inode untouched.
struct Node {
  std::string bytes;
  bool directory = false;
  std::uint64_t inode = 0;
  // A tick of World::clock, not a time of day. Each tick is given out once, so two changes never
  // carry the same value, however quickly they follow one another.
  std::int64_t modified = 0;
  int otherShared = 0;  // locks of other programs
  bool otherExclusive = false;
};

enum class Lock { None, Shared, Exclusive };

// One opening of a file. Position and lock belong to the handle, not the file, so two handles on
// one node read independently and can conflict with each other.
struct Handle {
  std::shared_ptr<Node> node;
  std::string name;  // for an unnamed file: the name it was made beside
  std::size_t position = 0;
  Lock lock = Lock::None;
};

// One fault waiting for its call. It stays in the script after striking, with used set, and is
// passed over from then on. Only reads and writes look at atByte.
struct Scripted {
  Call call;
  std::string name;
  Fault fault;
  std::int64_t atByte;
  bool used = false;
};

// All that Reset() puts back. The member initialisers here are therefore the starting state of
// every test, and a new field needs one that suits a fresh start.
struct World {
  // Keyed by the name as Key() gives it. The map's order is what makes FileNames() and
  // MatchFiles() return sorted names.
  std::map<std::string, std::shared_ptr<Node>> files;
  std::map<int, Handle> handles;
  // Numbering starts above 0, 1 and 2, the standard descriptors, and only goes up. A closed
  // handle's number is not given out again before Reset(), so using it later gives Fault::Other
  // instead of reaching another file.
  int nextHandle = 3;
  std::uint64_t nextInode = 1;
  std::int64_t clock = 1;
  std::vector<Scripted> script;
  int openLimit = 1000;
  bool unnamedOffered = true;
  bool inputTerminal = false;
  bool outputTerminal = false;
  std::string characterSet;  // the terminal's: unknown
  std::string arguments;
  std::string output;
  // Counts all bytes since the start, not those of one write. When both this and outputEnd are
  // set, the smaller one stops the output first.
  std::size_t outputRoom = SIZE_MAX;  // what standard output's reader takes
  // Standard output takes no byte from this one on, and every write beyond
  // it gives this result (Gone or Failed) with this fault.
  std::size_t outputEnd = SIZE_MAX;
  platform::OutputResult outputEndResult = platform::OutputResult::Failed;
  Fault outputEndFault = Fault::None;
  std::string errorOutput;
  int stalledWrites = 0;
  std::string printer;
  std::function<void(const std::string&, Access)> onOpen;
  std::function<void()> onPrinterWrite;
  std::function<void(const std::string&)> onRead;
  platform::InterruptHandler interruptHandler = nullptr;
  platform::TerminationHandler terminationHandler = nullptr;
  std::string removeAtEnding;
  bool printerOpen = false;
  std::function<void(int)> onSleep;
  std::atomic<bool> keyReaderRunning{false};
  platform::KeyHandler keyHandler = nullptr;
  int uniqueCounter = 0;
  bool waitsCut = false;
};

World world;
// The platform's file calls may come from any thread; the hooks they call
// may call them again.
std::recursive_mutex worldLock;

// Every lookup and every stored name goes through here. "/fake/./a", "././a" and "a" all become
// "a". An absolute name elsewhere keeps its leading slash, by which PathExists() knows it.
std::string Key(const std::string& name) {
  std::string key = name;
  if (key.rfind(Here, 0) == 0) key = key.substr(std::string(Here).size());
  while (key.rfind("./", 0) == 0) key = key.substr(2);
  return key;
}

// An empty scripted name fits any file. Otherwise the name must be equal or continue with a dot,
// so a fault for "out" also strikes "out.tmp000001" but not "output". This lets a test fault a
// file whose full name it cannot know beforehand.
bool NameMatches(const std::string& scripted, const std::string& name) {
  return scripted.empty() || name == scripted || name.rfind(scripted + ".", 0) == 0;
}

// The scripted fault of a call on a file, used up; Fault::None when none.
Fault Strike(Call call, const std::string& name) {
  // The script is searched in the order of the FailCall() calls, and one fault is used per call.
  // Two faults scripted for opening "a" thus strike its first and second opening, and the third
  // succeeds.
  for (Scripted& s : world.script) {
    if (!s.used && s.call == call && NameMatches(s.name, Key(name))) {
      s.used = true;
      return s.fault;
    }
  }
  return Fault::None;
}

// For reads and writes: the scripted fault that strikes at or after the
// position, and where.
Scripted* StrikeAt(Call call, const std::string& name) {
  // Unlike Strike(), this neither uses the fault up nor compares positions. The caller checks
  // atByte and sets used once the fault really strikes. The pointer leads into world.script and is
  // good only until the script grows.
  for (Scripted& s : world.script) {
    if (!s.used && s.call == call && NameMatches(s.name, Key(name))) return &s;
  }
  return nullptr;
}

std::shared_ptr<Node> Find(const std::string& name) {
  auto found = world.files.find(Key(name));
  return found == world.files.end() ? nullptr : found->second;
}

// The directory of a name exists.
bool PathExists(const std::string& name) {
  // Only the immediate parent is looked up: for "a/b/c" the entry "a/b" must exist and be a
  // directory. A name without a slash lies in the current directory, which always exists.
  std::string key = Key(name);
  std::size_t slash = key.rfind('/');
  if (slash == std::string::npos) return true;
  if (key[0] == '/') return false;  // outside the one directory
  auto directory = Find(key.substr(0, slash));
  return directory && directory->directory;
}

// Tells whether the wanted lock clashes with another program's or another handle's. Shared locks
// go together; an exclusive one tolerates no other. The handle numbered except is left out, so
// that a handle can change its own lock; -1 leaves out none.
bool Conflicts(const Node& node, Lock wanted, int except) {
  if (wanted == Lock::None) return false;
  if (node.otherExclusive) return true;
  if (wanted == Lock::Exclusive && node.otherShared > 0) return true;
  for (const auto& [number, handle] : world.handles) {
    if (number == except || handle.node.get() != &node || handle.lock == Lock::None) continue;
    if (wanted == Lock::Exclusive || handle.lock == Lock::Exclusive) return true;
  }
  return false;
}

std::shared_ptr<Node> NewNode() {
  auto node = std::make_shared<Node>();
  node->inode = world.nextInode++;
  node->modified = world.clock++;
  return node;
}

// The lock is taken as given, so a caller that wants one must ask Conflicts() first. The open-file
// limit is likewise the caller's to check.
int AddHandle(std::shared_ptr<Node> node, const std::string& name, Lock lock) {
  int number = world.nextHandle++;
  world.handles[number] = Handle{std::move(node), Key(name), 0, lock};
  return number;
}

// Matches the whole text. A star first tries to stand for nothing, then swallows one character and
// tries again: "a*c" on "abc" fails with the star empty, then succeeds once it has taken "b". Both
// wildcards also match a slash.
bool Glob(const char* pattern, const char* text) {
  if (*pattern == '\0') return *text == '\0';
  if (*pattern == '*') return Glob(pattern + 1, text) || (*text != '\0' && Glob(pattern, text + 1));
  if (*text == '\0') return false;
  return (*pattern == '?' || *pattern == *text) && Glob(pattern + 1, text + 1);
}

}  // namespace

void Reset() {
  // World holds an atomic and so cannot be assigned; it is destroyed and built anew in place. No
  // lock is taken here, so no other thread may be using the fake meanwhile. worldLock lies outside
  // World and survives.
  world.~World();
  new (&world) World();
}

void PutFile(const std::string& name, const std::string& bytes) {
  // An existing file keeps its node, and with it its inode, locks and open handles: this is a
  // write in place. To put a different file under the name, as a replacing program would, use
  // RenameFile().
  auto node = Find(name);
  if (!node) {
    node = NewNode();
    world.files[Key(name)] = node;
  }
  node->bytes = bytes;
  node->modified = world.clock++;
}

std::string FileBytes(const std::string& name) {
  auto node = Find(name);
  return node ? node->bytes : std::string();
}

bool FileExists(const std::string& name) { return Find(name) != nullptr; }

std::vector<std::string> FileNames() {
  std::vector<std::string> names;
  for (const auto& [name, node] : world.files) names.push_back(name);
  return names;
}

void MakeDirectory(const std::string& name) {
  auto node = NewNode();
  node->directory = true;
  world.files[Key(name)] = node;
}

void LockByOtherProgram(const std::string& name, bool exclusive) {
  auto node = Find(name);
  if (!node) return;
  if (exclusive) {
    node->otherExclusive = true;
  } else {
    ++node->otherShared;
  }
}

void OfferUnnamedFiles(bool offered) { world.unnamedOffered = offered; }

// For Call::StartKeys and Call::Printer the name must be "", since those calls concern no file and
// ask with an empty name.
void FailCall(Call call, const std::string& name, Fault fault, std::int64_t atByte) {
  world.script.push_back({call, Key(name), fault, atByte});
}

void LimitOpenFiles(int count) { world.openLimit = count; }

void OnOpen(std::function<void(const std::string&, Access)> hook) {
  world.onOpen = std::move(hook);
}

void OnSleep(std::function<void(int)> hook) { world.onSleep = std::move(hook); }

void RaiseInterrupt() {
  // The handler runs on the calling thread and has returned before this does. Without an installed
  // handler nothing happens.
  if (world.interruptHandler != nullptr) world.interruptHandler();
}

void OnRead(std::function<void(const std::string&)> hook) { world.onRead = std::move(hook); }

void OnPrinterWrite(std::function<void()> hook) { world.onPrinterWrite = std::move(hook); }

void StallStandardOutputAfter(std::size_t bytes) { world.outputRoom = bytes; }

void EndStandardOutputAt(std::size_t bytes, platform::OutputResult result, Fault fault) {
  world.outputEnd = bytes;
  world.outputEndResult = result;
  world.outputEndFault = fault;
}

std::string StandardError() { return world.errorOutput; }

int StalledOutputWrites() { return world.stalledWrites; }

void SetTerminal(bool standardInput, bool standardOutput) {
  world.inputTerminal = standardInput;
  world.outputTerminal = standardOutput;
}

std::string StandardOutput() { return world.output; }
std::string PrinterBytes() { return world.printer; }
int OpenFileCount() { return static_cast<int>(world.handles.size()); }

}  // namespace fake

namespace platform {

using fake::Call;
using fake::world;

OpenResult OpenFileFor(const std::string& name, Access access) {
  std::lock_guard<std::recursive_mutex> guard(fake::worldLock);
  // The scripted fault comes before all other checks, so it strikes even when the file does not
  // exist. The same order holds in the creating, removing and renaming calls.
  if (Fault fault = fake::Strike(Call::Open, name); fault != Fault::None) return {-1, fault};
  if (!fake::PathExists(name)) return {-1, Fault::NoPath};
  auto node = fake::Find(name);
  if (!node) return {-1, Fault::NotFound};
  if (node->directory) return {-1, Fault::Denied};
  if (static_cast<int>(world.handles.size()) >= world.openLimit) return {-1, Fault::TooManyOpen};
  // Opening takes the lock too: exclusive for Access::Write, shared for any other access. Two
  // readers can have a file open together, while a second opening beside a writer gives
  // Fault::Locked.
  fake::Lock lock = access == Access::Write ? fake::Lock::Exclusive : fake::Lock::Shared;
  if (fake::Conflicts(*node, lock, -1)) return {-1, Fault::Locked};
  int handle = fake::AddHandle(node, name, lock);
  // Called once the handle exists, so the hook finds the file open and locked. It may call back
  // into the platform because worldLock is recursive.
  if (world.onOpen) world.onOpen(fake::Key(name), access);
  return {handle, Fault::None};
}

Fault CreateFileIfAbsent(const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(fake::worldLock);
  if (Fault fault = fake::Strike(Call::Create, name); fault != Fault::None) return fault;
  if (!fake::PathExists(name)) return Fault::NoPath;
  // A file already there is left as it is and also counts as success, so the result does not tell
  // whether one was made.
  if (!fake::Find(name)) world.files[fake::Key(name)] = fake::NewNode();
  return Fault::None;
}

IoResult ReadBytes(int handle, char* buffer, std::size_t size) {
  std::lock_guard<std::recursive_mutex> guard(fake::worldLock);
  auto found = world.handles.find(handle);
  if (found == world.handles.end()) return {0, Fault::Other};
  fake::Handle& open = found->second;
  const std::string& bytes = open.node->bytes;
  // At the end of the file the count comes out as 0 with Fault::None, which is how a caller learns
  // that nothing is left.
  std::size_t end = std::min(bytes.size(), open.position + size);
  if (fake::Scripted* s = fake::StrikeAt(Call::Read, open.name)) {
    std::size_t at = static_cast<std::size_t>(s->atByte);
    // A read that reaches the fault's byte is cut short without a fault; the next one gets it.
    // With a fault at byte 4, a read of 8 bytes from 0 brings 4 and Fault::None, and the following
    // read brings 0 and the fault.
    if (open.position >= at) {
      s->used = true;
      return {0, s->fault};
    }
    end = std::min(end, at);
  }
  std::size_t count = end > open.position ? end - open.position : 0;
  std::copy_n(bytes.data() + open.position, count, buffer);
  open.position += count;
  if (count > 0 && world.onRead) world.onRead(open.name);
  return {count, Fault::None};
}

IoResult WriteBytes(int handle, const char* data, std::size_t size) {
  std::lock_guard<std::recursive_mutex> guard(fake::worldLock);
  auto found = world.handles.find(handle);
  if (found == world.handles.end()) return {0, Fault::Other};
  fake::Handle& open = found->second;
  std::size_t count = size;
  Fault fault = Fault::None;
  if (fake::Scripted* s = fake::StrikeAt(Call::Write, open.name)) {
    std::size_t at = static_cast<std::size_t>(s->atByte);
    // A write reports the short count and the fault together, unlike a read. With a fault at byte
    // 4, writing 8 bytes from 0 stores 4 and fails. A write that ends exactly at byte 4 succeeds
    // and leaves the fault for the next.
    if (open.position + size > at) {
      count = at > open.position ? at - open.position : 0;
      fault = s->fault;
      s->used = true;
    }
  }
  std::string& bytes = open.node->bytes;
  // Another handle may have truncated the file, leaving this position beyond its end. Growing it
  // first fills the gap with zero bytes and keeps replace() from throwing for a position out of
  // range.
  if (bytes.size() < open.position + count) bytes.resize(open.position + count);
  bytes.replace(open.position, count, data, count);
  open.position += count;
  if (count > 0) open.node->modified = world.clock++;
  // A wait on a FIFO or pipe ends so only for a break, which has come.
  if (fault == Fault::Interrupted) fake::RaiseInterrupt();
  return {count, fault};
}

// Moves nothing and reports no fault. Scripted read and write faults are looked up in ReadBytes()
// and WriteBytes() alone.
CopyResult CopyFileData(int, int, std::size_t) { return {0, Fault::None, false}; }

Fault TruncateFile(int handle) {
  std::lock_guard<std::recursive_mutex> guard(fake::worldLock);
  auto found = world.handles.find(handle);
  if (found == world.handles.end()) return Fault::Other;
  if (Fault fault = fake::Strike(Call::Truncate, found->second.name); fault != Fault::None) {
    return fault;
  }
  found->second.node->bytes.clear();
  found->second.node->modified = world.clock++;
  // Only this handle goes back to the start; other handles on the file keep their positions.
  found->second.position = 0;
  return Fault::None;
}

Fault CloseFile(int handle) {
  std::lock_guard<std::recursive_mutex> guard(fake::worldLock);
  auto found = world.handles.find(handle);
  if (found == world.handles.end()) return Fault::Other;
  Fault fault = fake::Strike(Call::Close, found->second.name);
  // The lock goes with the handle. The node is freed here too if no name and no other handle holds
  // it, as with an unnamed file never given a name.
  world.handles.erase(found);  // closed even when the closing fails
  return fault;
}

SizeResult FileSize(int handle) {
  std::lock_guard<std::recursive_mutex> guard(fake::worldLock);
  auto found = world.handles.find(handle);
  if (found == world.handles.end()) return {0, Fault::Other};
  if (Fault fault = fake::Strike(Call::Size, found->second.name); fault != Fault::None) {
    return {0, fault};
  }
  return {static_cast<std::int64_t>(found->second.node->bytes.size()), Fault::None};
}

FileIdentity HandleIdentity(int handle) {
  std::lock_guard<std::recursive_mutex> guard(fake::worldLock);
  auto found = world.handles.find(handle);
  if (found == world.handles.end()) return {};
  // Every file is on the one volume, 1, so the inode alone tells files apart. NameIdentity() uses
  // the same pair; comparing the two shows whether a name still leads to the opened file.
  return {1, found->second.node->inode};
}

FileStamp HandleStamp(int handle) {
  std::lock_guard<std::recursive_mutex> guard(fake::worldLock);
  auto found = world.handles.find(handle);
  if (found == world.handles.end()) return {};
  const fake::Node& node = *found->second.node;
  return {{1, node.inode}, static_cast<std::int64_t>(node.bytes.size()), node.modified};
}

Fault LockFile(int handle, bool exclusive) {
  std::lock_guard<std::recursive_mutex> guard(fake::worldLock);
  auto found = world.handles.find(handle);
  if (found == world.handles.end()) return Fault::Other;
  fake::Lock wanted = exclusive ? fake::Lock::Exclusive : fake::Lock::Shared;
  // The handle's own lock is left out, so a sole reader can go from shared to exclusive. On a
  // conflict the lock it had stays in force.
  if (fake::Conflicts(*found->second.node, wanted, handle)) return Fault::Locked;
  found->second.lock = wanted;
  return Fault::None;
}

bool NameIdentity(const std::string& name, FileIdentity& identity) {
  std::lock_guard<std::recursive_mutex> guard(fake::worldLock);
  auto node = fake::Find(name);
  if (!node) return false;
  identity = {1, node->inode};
  return true;
}

bool IsRegularFile(const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(fake::worldLock);
  auto node = fake::Find(name);
  return node && !node->directory;
}

Fault RemoveFile(const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(fake::worldLock);
  if (Fault fault = fake::Strike(Call::Remove, name); fault != Fault::None) return fault;
  auto node = fake::Find(name);
  if (!node) return Fault::NotFound;
  if (node->directory) return Fault::Denied;
  // Only the name goes. Handles already open keep the node and can still read and write it.
  world.files.erase(fake::Key(name));
  return Fault::None;
}

void ReleaseFileBlocks(int handle) {
  std::lock_guard<std::recursive_mutex> guard(fake::worldLock);
  // Drops the handle and its lock without consulting the script, so a fault scripted for
  // Call::Close is not used up here. Negative numbers are ignored.
  if (handle >= 0) world.handles.erase(handle);
}

Fault RenameFile(const std::string& from, const std::string& to) {
  std::lock_guard<std::recursive_mutex> guard(fake::worldLock);
  if (Fault fault = fake::Strike(Call::Rename, to); fault != Fault::None) return fault;
  auto node = fake::Find(from);
  if (!node) return Fault::NotFound;
  auto target = fake::Find(to);
  if (target && target->directory) return Fault::Denied;
  // The node moves with its inode, and a file already under the target name is displaced, living
  // on only through its open handles. Erasing before inserting also keeps the file when both names
  // are the same.
  world.files.erase(fake::Key(from));
  world.files[fake::Key(to)] = node;
  return Fault::None;
}

OpenResult CreateUniqueFile(const std::string& prefix, std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(fake::worldLock);
  if (Fault fault = fake::Strike(Call::MakeCopy, prefix); fault != Fault::None) return {-1, fault};
  if (static_cast<int>(world.handles.size()) >= world.openLimit) return {-1, Fault::TooManyOpen};
  std::string number = std::to_string(++world.uniqueCounter);
  // The counter is padded to six digits: prefix "out.tmp" and counter 7 give "out.tmp000007". The
  // name handed back is the form without "/fake/", and it is set only on success.
  name = fake::Key(prefix) + std::string(6 - number.size(), '0') + number;
  auto node = fake::NewNode();
  world.files[name] = node;
  return {fake::AddHandle(node, name, fake::Lock::None), Fault::None};
}

UnnamedResult CreateUnnamedFile(const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(fake::worldLock);
  // The false tells the caller that unnamed files are not to be had, which is not a fault. It is
  // decided before the script is asked, so a Call::MakeCopy fault is still there for a following
  // CreateUniqueFile().
  if (!world.unnamedOffered) return {-1, Fault::None, false};
  if (Fault fault = fake::Strike(Call::MakeCopy, name); fault != Fault::None) {
    return {-1, fault, true};
  }
  if (static_cast<int>(world.handles.size()) >= world.openLimit) {
    return {-1, Fault::TooManyOpen, true};
  }
  // The node enters no directory, so the handle alone keeps it alive. The handle bears the name it
  // was made beside, and read, write and close faults scripted for that name strike it.
  return {fake::AddHandle(fake::NewNode(), name, fake::Lock::None), Fault::None, true};
}

Fault NameUnnamedFile(int handle, const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(fake::worldLock);
  if (Fault fault = fake::Strike(Call::NameCopy, name); fault != Fault::None) return fault;
  auto found = world.handles.find(handle);
  if (found == world.handles.end()) return Fault::Other;
  // An existing file is never replaced. After success the handle stays open under its earlier
  // name, so later faults on it are still matched against that one.
  if (fake::Find(name)) return Fault::Exists;
  world.files[fake::Key(name)] = found->second.node;
  return Fault::None;
}

std::vector<std::string> MatchFiles(const std::string& pattern) {
  std::lock_guard<std::recursive_mutex> guard(fake::worldLock);
  std::vector<std::string> names;
  std::string key = fake::Key(pattern);
  for (const auto& [name, node] : world.files) {
    // Directories and names with a leading dot are left out, even when the pattern itself begins
    // with a dot.
    if (!node->directory && name[0] != '.' && fake::Glob(key.c_str(), name.c_str())) {
      names.push_back(name);
    }
  }
  return names;
}

void OpenClosedStandardDescriptors() {}

std::string CommandArguments() { return world.arguments; }

void SetCommandArguments(int argc, char** argv) {
  world.arguments.clear();
  for (int i = 1; i < argc; ++i) {
    // Arguments are joined by one space and the program's name is left out. Quoting is not
    // restored: "a b" and "c" become "a b c".
    if (i > 1) world.arguments += ' ';
    world.arguments += argv[i];
  }
}

// A fixed reading, so that whatever is made from the clock is the same on every run.
ClockReading LocalClock() { return {2026, 12, 31, 10, 20, 30, 0}; }

bool StandardOutputIsTerminal() { return world.outputTerminal; }
bool StandardInputIsTerminal() { return world.inputTerminal; }
std::string TerminalCharacterSet() { return world.characterSet; }
bool TerminalHasScreenControl() { return true; }
void RefuseScreenControl() {}
void RefuseTransferThreads() {}
int OpenHandleCount() { return 0; }
void PrepareScreen() {}

// UTF-8 and ISO-8859-1 only, which is all the tests ask for.
std::vector<std::string> ConvertFromUtf8(const std::vector<std::string>& texts,
                                         const std::string& characterSet) {
  // One result for each text, in the same order. A text that cannot be converted, or any text for
  // an unknown character set, gives an empty string.
  std::vector<std::string> converted(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    if (characterSet == "UTF-8") {
      converted[i] = text;
      continue;
    }
    if (characterSet != "ISO-8859-1") continue;
    std::string latin;
    for (std::size_t at = 0; at < text.size();) {
      unsigned char lead = static_cast<unsigned char>(text[at]);
      if (lead < 0x80) {
        latin += text[at++];
      } else if ((lead == 0xC2 || lead == 0xC3) && at + 1 < text.size()) {
        // Lead bytes C2 and C3 cover U+0080 to U+00FF. The lead's low two bits become the top two
        // of the result: C3 A9 gives C0 | 29, which is E9. Any other lead is beyond ISO-8859-1 and
        // empties the whole text.
        latin += static_cast<char>(((lead & 0x03) << 6) | (text[at + 1] & 0x3F));
        at += 2;
      } else {
        latin.clear();
        break;
      }
    }
    converted[i] = latin;
  }
  return converted;
}

OutputResult WriteStandardOutput(std::string_view bytes, std::size_t& written, int milliseconds,
                                 Fault& fault) {
  fault = Fault::None;
  std::size_t end = std::min(world.outputRoom, world.outputEnd);
  // The inner min keeps the unsigned subtraction from wrapping when more is already out than the
  // limit. With a limit of 10 and 8 bytes out, a write of 5 finds room for 2, and written becomes
  // 2.
  std::size_t room = end - std::min(end, world.output.size());
  written = std::min(room, bytes.size());
  world.output.append(bytes.substr(0, written));
  if (written == bytes.size()) return OutputResult::Done;
  // An ended output is told from a stalled one by whether the bytes have reached outputEnd. If a
  // smaller outputRoom stopped them earlier, the write counts as waiting instead.
  if (world.output.size() >= world.outputEnd) {
    fault = world.outputEndFault;
    return world.outputEndResult;
  }
  // The write waits for the reader: until its bound passes, or, without
  // one, until the user breaks it off.
  if (milliseconds < 0) {
    ++world.stalledWrites;
    fake::RaiseInterrupt();
  }
  return OutputResult::Broken;
}

void WriteStandardError(std::string_view bytes) { world.errorOutput.append(bytes); }

bool TerminalIsOurs() { return world.inputTerminal && world.outputTerminal; }
bool ScreenIsOurs() { return world.outputTerminal; }
int TerminalRows() { return 25; }
void LimitScrolling(int) {}
void GiveScrollingBack() {}
bool TakeScreenRenewal() { return false; }

bool StartKeyReader(KeyHandler handler) {
  // No thread is started and no keys arrive. The handler is kept for DiscardTypedKeys(), which
  // calls it only while the reader counts as running.
  if (fake::Strike(Call::StartKeys, "") != Fault::None) return false;
  world.keyHandler = handler;
  world.keyReaderRunning = true;
  return true;
}
void StopKeyReader() { world.keyReaderRunning = false; }
bool KeyReaderRunning() { return world.keyReaderRunning; }
// As the reader does: the drop, then word of it.
void DiscardTypedKeys() {
  if (world.keyReaderRunning && world.keyHandler != nullptr) world.keyHandler(KeysDiscarded);
}
int UsableCores() { return 1; }
void StartDetachedThread(std::function<void()> body) { std::thread(std::move(body)).detach(); }
// One core: the crew never asks for a thread.
Worker* StartWorker(void (*)(void*), void*) { return nullptr; }
void JoinWorker(Worker*) {}
void ShareHeapUnderAddressLimit() {}
void SleepFor(int milliseconds) {
  // Returns without waiting, so tests lose no time; the hook is the place to change the world
  // during the pause.
  if (world.onSleep) world.onSleep(milliseconds);
}
void InstallSignalHandlers(InterruptHandler onInterrupt, TerminationHandler onTermination) {
  world.interruptHandler = onInterrupt;
  world.terminationHandler = onTermination;
}
void BreakWaits() {}
void CutWaits(bool cut) { world.waitsCut = cut; }
bool WaitsCut() { return world.waitsCut; }
void BreaksActedOn() {}
void EndBySignal(int signalNumber) {
  std::fprintf(stderr, "the fake platform cannot end the process by signal %d\n", signalNumber);
  std::abort();
}
void RemoveAtEnding(const std::string& name) { world.removeAtEnding = name; }
void KeepAtEnding() { world.removeAtEnding.clear(); }

PrinterResult WriteToPrinter(std::string_view bytes, std::size_t& written) {
  // Set before the fault is looked up, so a failed write reports 0 bytes. A successful one takes
  // everything at once.
  written = 0;
  if (fake::Strike(Call::Printer, "") != Fault::None) return PrinterResult::Failed;
  // The job stays open over further writes until ClosePrinterJob(). A failed write leaves this as
  // it was.
  world.printerOpen = true;
  world.printer.append(bytes);
  written = bytes.size();
  if (world.onPrinterWrite) world.onPrinterWrite();
  return PrinterResult::Done;
}

bool PrinterJobOpen() { return world.printerOpen; }

PrinterResult ClosePrinterJob() {
  world.printerOpen = false;
  return PrinterResult::Done;
}

}  // namespace platform
}  // namespace spaltier
