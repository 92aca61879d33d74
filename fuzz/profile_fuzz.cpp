// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds the profile functions' file layer: a settings file of any kind and content on a scratch
// directory, then a few reads and writes of it. What must hold whatever the input:
// - nothing crashes and nothing waits (a FIFO, a device or a socket under the name is refused at
//   once: libFuzzer's -timeout reports a hang);
// - a regular file reads as IniDocument reads its bytes, and a write leaves exactly the bytes
//   that IniDocument's edits give, or fails and leaves the old ones;
// - a file that is no regular file, too large or not writable in place is never changed and
//   every write to it fails;
// - after a write that succeeded no temporary file is left, a dead writer's included.
//
// Input: the kind of file, whether a dead writer left a temporary file, the file's bytes, then
// up to four operations with their names and values.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/win/ini_document.h"
#include "platform/win/profile.h"

namespace fs = std::filesystem;

namespace {

enum class Kind {
  kRegular,
  kReadOnly,  // mode 0444: read-only for root too
  kMissing,
  kFifo,
  kDirectory,
  kDeviceLink,  // a link to /dev/zero
  kLink,        // a link to a regular file in a directory of its own
  kDanglingLink,
  kSocket,
  kTooLarge,  // beyond kMaxProfileFileBytes (sparse)
  kLast = kTooLarge
};

fs::path scratch;
pid_t dead_writer = 0;

// What the run reached, told at its end: inputs per kind of file, writes that went through and
// writes that were refused.
constexpr const char* kKindNames[] = {"regular",   "read-only",   "missing", "FIFO",
                                      "directory", "device link", "link",    "dangling link",
                                      "socket",    "too large"};
struct KindCount {
  unsigned long inputs = 0;
  unsigned long reads = 0;
  unsigned long writes_done = 0;
  unsigned long writes_failed = 0;
};
KindCount counts[std::size(kKindNames)];

void PrintCounts() {
  std::fprintf(stderr, "profile_fuzz: %-14s %8s %8s %8s %8s\n", "file", "inputs", "reads",
               "written", "refused");
  for (std::size_t i = 0; i < std::size(kKindNames); ++i) {
    std::fprintf(stderr, "profile_fuzz: %-14s %8lu %8lu %8lu %8lu\n", kKindNames[i],
                 counts[i].inputs, counts[i].reads, counts[i].writes_done, counts[i].writes_failed);
  }
}

// Stops the run with the line of the broken rule.
#define Check(condition)                                                         \
  do {                                                                           \
    if (!(condition)) {                                                          \
      std::fprintf(stderr, "profile_fuzz: line %d: %s\n", __LINE__, #condition); \
      std::abort();                                                              \
    }                                                                            \
  } while (false)

std::optional<std::string> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A name or value as the C functions see it: up to its first NUL.
std::string CText(FuzzedDataProvider& input, std::size_t longest) {
  std::string text = input.ConsumeRandomLengthString(longest);
  text.resize(std::strlen(text.c_str()));
  return text;
}

// Whether a temporary file of a write to `file` lies beside it.
bool HasTemporaryFile(const fs::path& file) {
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    if (entry.path().filename().string().find(".~") != std::string::npos) return true;
  }
  return false;
}

void MakeSocket(const fs::path& path) {
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  Check(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
  ::close(listener);
}

// What a string read of a file with `bytes` gives.
std::string ExpectedRead(const std::optional<std::string>& bytes, const std::string& section,
                         const std::string& key, const std::string& default_value,
                         std::size_t size) {
  std::string_view text = default_value;
  std::optional<win::IniDocument> document;
  if (bytes) document.emplace(*bytes);
  if (document) {
    if (const auto value = document->Find(section, key)) text = *value;
  }
  text = text.substr(0, text.find('\0'));
  return std::string(text.substr(0, size - 1));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::error_code error;
  const fs::path base =
      fs::is_directory("/dev/shm", error) ? "/dev/shm" : fs::temp_directory_path();
  std::string pattern = (base / "qs-profile-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  scratch = pattern;
  // A process that has ended: its temporary files are leftovers.
  dead_writer = ::fork();
  if (dead_writer == 0) ::_exit(0);
  int status = 0;
  ::waitpid(dead_writer, &status, 0);
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    PrintCounts();
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  for (const auto& entry : fs::directory_iterator(scratch)) fs::remove_all(entry.path());

  const auto kind =
      static_cast<Kind>(input.ConsumeIntegralInRange<int>(0, static_cast<int>(Kind::kLast)));
  KindCount& count = counts[static_cast<int>(kind)];
  ++count.inputs;
  const bool leftover = input.ConsumeBool();
  win::UseUnnamedTemporaryFiles(input.ConsumeBool());
  const std::string content = input.ConsumeRandomLengthString(2048);

  const fs::path file = scratch / "QUELVARO.INI";
  fs::path holder = file;  // the file whose bytes count
  switch (kind) {
    case Kind::kRegular:
      WriteBytes(file, content);
      break;
    case Kind::kReadOnly:
      WriteBytes(file, content);
      fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      break;
    case Kind::kMissing:
      break;
    case Kind::kFifo:
      Check(::mkfifo(file.c_str(), 0644) == 0);
      break;
    case Kind::kDirectory:
      fs::create_directory(file);
      break;
    case Kind::kDeviceLink:
      fs::create_symlink("/dev/zero", file);
      break;
    case Kind::kLink:
      fs::create_directory(scratch / "shared");
      holder = scratch / "shared" / "real.ini";
      WriteBytes(holder, content);
      fs::create_symlink("shared/real.ini", file);
      break;
    case Kind::kDanglingLink:
      // A write follows the link and makes the file it names.
      holder = scratch / "nowhere.ini";
      fs::create_symlink("nowhere.ini", file);
      break;
    case Kind::kSocket:
      MakeSocket(file);
      break;
    case Kind::kTooLarge:
      WriteBytes(file, content);
      fs::resize_file(file, win::kMaxProfileFileBytes + 1 + content.size() % 4096);
      break;
  }
  if (leftover) {
    fs::path left = holder;
    left += ".~" + std::to_string(dead_writer) + "-1";
    WriteBytes(left, content);
  }
  const fs::file_type type_before = fs::symlink_status(file).type();
  const bool readable = kind == Kind::kRegular || kind == Kind::kReadOnly || kind == Kind::kLink;
  const bool writable = readable && kind != Kind::kReadOnly;
  const bool creatable = kind == Kind::kMissing || kind == Kind::kDanglingLink;

  // The bytes the file should hold; nothing while there is no file or it cannot be read. Only a
  // regular file is looked at here: opening a FIFO to look would wait.
  std::optional<std::string> model;
  if (readable) model = ReadBytes(holder);
  const std::optional<std::string> unchanged = model;
  const auto large_size = kind == Kind::kTooLarge ? fs::file_size(file) : 0;
  const auto large_time =
      kind == Kind::kTooLarge ? fs::last_write_time(file) : fs::file_time_type{};

  const int operations = input.ConsumeIntegralInRange(1, 4);
  for (int op = 0; op < operations; ++op) {
    const int what = input.ConsumeIntegralInRange(0, 3);
    const std::string section = CText(input, 24);
    const std::string key = CText(input, 24);
    const std::string value = CText(input, 40);
    if (what < 2) ++count.reads;
    if (what == 0) {
      const auto buffer_size = input.ConsumeIntegralInRange<std::uint32_t>(1, 300);
      std::vector<char> buffer(buffer_size, 'x');
      const std::uint32_t length = win::GetPrivateProfileStringA(
          section.c_str(), key.c_str(), value.c_str(), buffer.data(), buffer_size, file.c_str());
      const std::string expected = ExpectedRead(model, section, key, value, buffer_size);
      Check(length == expected.size() && std::string(buffer.data()) == expected);
    } else if (what == 1) {
      const std::int32_t read =
          win::GetPrivateProfileIntA(section.c_str(), key.c_str(), 7, file.c_str());
      std::optional<std::string_view> found;
      std::optional<win::IniDocument> document;
      if (model) {
        document.emplace(*model);
        found = document->Find(section, key);
      }
      const bool empty = !found || found->empty() || found->front() == '\0';
      Check(read == (empty ? 7 : win::ProfileTextToInt(*found)));
    } else {
      // One key, or up to three in one replacement.
      std::vector<std::string> texts = {section, key, value};
      const int extra = what == 3 ? input.ConsumeIntegralInRange(1, 2) : 0;
      for (int i = 0; i < extra; ++i) {
        for (int part = 0; part < 3; ++part) texts.push_back(CText(input, 16));
      }
      std::vector<win::ProfileEntry> entries;
      for (std::size_t i = 0; i + 2 < texts.size(); i += 3) {
        entries.push_back({texts[i].c_str(), texts[i + 1].c_str(), texts[i + 2].c_str()});
      }
      win::IniDocument expected(model.value_or(""));
      bool all_set = true;
      bool any_set = false;
      for (const win::ProfileEntry& e : entries) {
        const bool set = expected.Set(e.section, e.key, e.value);
        all_set = all_set && set;
        any_set = any_set || set;
      }
      const bool written = what == 2 ? win::WritePrivateProfileStringA(section.c_str(), key.c_str(),
                                                                       value.c_str(), file.c_str())
                                     : win::WritePrivateProfileEntries(entries, file.c_str());
      ++(written ? count.writes_done : count.writes_failed);
      if (writable || creatable) {
        Check(written == all_set);
        if (any_set) {
          model = expected.bytes();
          Check(ReadBytes(holder) == model);
          Check(fs::symlink_status(file).type() == type_before || kind == Kind::kMissing);
          Check(!HasTemporaryFile(holder));
        }
      } else {
        Check(!written);
        if (readable) Check(ReadBytes(holder) == unchanged);
      }
    }
  }
  if (!writable && !creatable) {
    Check(fs::symlink_status(file).type() == type_before);
    if (kind == Kind::kTooLarge) {
      Check(fs::file_size(file) == large_size && fs::last_write_time(file) == large_time);
    }
  }
  return 0;
}
