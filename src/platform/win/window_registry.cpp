// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/window_registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win/unique_fd.h"

namespace win {
namespace {

// ---------------------------------------------------------------------------------------------
// Entries of the registry directory.
//
// Each publishing process has an id "<pid>-<random>" and keeps, inside the directory:
//   <id>.lock    exclusively flock()ed for as long as the process publishes windows. The kernel
//                drops the lock when the process ends in any way, SIGKILL included, so an
//                entry whose lock can be taken belongs to nobody.
//   <id>.titles  its titles, replaced whole by writing <id>.new and renaming it over, so that a
//                reader sees either the old list or the new one and never half of one.
// flock() locks belong to the open file, not to the process, so this process's own search
// would conflict with its own lock like anyone else's; it skips its own entry anyway because
// it knows its windows without reading.

constexpr std::string_view kLockSuffix = ".lock";
constexpr std::string_view kTitlesSuffix = ".titles";
constexpr std::string_view kNewSuffix = ".new";
// The titles file: this line, then per title "<byte count>:<bytes>\n". Titles are any bytes.
constexpr std::string_view kTitlesHeader = "quandelscope-windows 1\n";
// A titles file larger than this is not read; no window list comes near it.
constexpr off_t kMaxTitlesFileBytes = 4 * 1024 * 1024;
// The length field of one title: enough digits for kMaxTitlesFileBytes.
constexpr std::size_t kMaxLengthDigits = 10;
// Fresh ids tried before giving up on publishing to the directory (each failure is a race with
// a reader that was clearing a stale file of the same name; one retry nearly always does).
constexpr int kEntryCreateAttempts = 8;
// A directory or file that someone else may write to could be filled with windows that do not
// exist, or could have ours removed.
constexpr mode_t kForeignWriteBits = S_IWGRP | S_IWOTH;
constexpr mode_t kOwnerOnlyDirectoryMode = S_IRWXU;
constexpr mode_t kOwnerOnlyFileMode = S_IRUSR | S_IWUSR;

// Changes made to the registry directory by this process: titles files written and entries
// removed.
std::uint64_t writes = 0;

void CountWrite() {
  ++writes;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string Stem(std::string_view name, std::string_view suffix) {
  return std::string(name.substr(0, name.size() - suffix.size()));
}

// Opens the registry directory, creating it if asked, and only when it can be trusted: a real
// directory (no symbolic link), owned by this user and writable by nobody else. It may sit in
// the shared /tmp, where anyone could have made it first.
UniqueFd OpenTrustedDirectory(const std::string& path, bool create) {
  if (path.empty()) return {};
  const bool created = create && ::mkdir(path.c_str(), kOwnerOnlyDirectoryMode) == 0;
  UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) return {};
  struct stat info {};
  if (::fstat(dir.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    return {};
  }
  // The umask may have taken bits the directory needs, or left others it must not have.
  if (created && (info.st_mode & 07777) != kOwnerOnlyDirectoryMode) {
    if (::fchmod(dir.get(), kOwnerOnlyDirectoryMode) != 0 || ::fstat(dir.get(), &info) != 0) {
      return {};
    }
  }
  if ((info.st_mode & kForeignWriteBits) != 0) return {};
  return dir;
}

bool IsOwnRegularFile(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

// True while `name` in the directory is still the file open as `fd` (not removed or replaced).
bool StillNamedBy(int dir_fd, const std::string& name, int fd) {
  struct stat by_name {};
  struct stat by_fd {};
  return ::fstatat(dir_fd, name.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(fd, &by_fd) == 0 && by_name.st_dev == by_fd.st_dev &&
         by_name.st_ino == by_fd.st_ino;
}

std::vector<std::string> ListDirectory(int dir_fd) {
  std::vector<std::string> names;
  const int listing_fd = ::dup(dir_fd);
  if (listing_fd < 0) return names;
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    ::close(listing_fd);
    return names;
  }
  ::rewinddir(listing);
  while (const dirent* item = ::readdir(listing)) {
    const std::string_view name(item->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(listing);
  return names;
}

void RemoveEntryFiles(int dir_fd, const std::string& id, bool with_lock) {
  ::unlinkat(dir_fd, (id + std::string(kTitlesSuffix)).c_str(), 0);
  ::unlinkat(dir_fd, (id + std::string(kNewSuffix)).c_str(), 0);
  if (with_lock) ::unlinkat(dir_fd, (id + std::string(kLockSuffix)).c_str(), 0);
}

std::string EncodeTitles(const std::map<WindowKey, std::string>& windows) {
  std::string encoded(kTitlesHeader);
  for (const auto& [key, title] : windows) {
    encoded += std::to_string(title.size());
    encoded += ':';
    encoded += title;
    encoded += '\n';
  }
  return encoded;
}

// The titles of a titles file, or nothing at all when any part of it is malformed: files are
// replaced whole, so a malformed one was never written by a process of the family.
std::optional<std::vector<std::string_view>> DecodeTitles(std::string_view data) {
  if (data.substr(0, kTitlesHeader.size()) != kTitlesHeader) return std::nullopt;
  data.remove_prefix(kTitlesHeader.size());
  std::vector<std::string_view> titles;
  while (!data.empty()) {
    std::size_t digits = 0;
    std::uint64_t length = 0;
    while (digits < data.size() && digits <= kMaxLengthDigits && data[digits] >= '0' &&
           data[digits] <= '9') {
      length = length * 10 + static_cast<std::uint64_t>(data[digits] - '0');
      ++digits;
    }
    if (digits == 0 || digits > kMaxLengthDigits || digits >= data.size() || data[digits] != ':') {
      return std::nullopt;
    }
    data.remove_prefix(digits + 1);
    if (length >= data.size() || data[length] != '\n') return std::nullopt;
    titles.push_back(data.substr(0, length));
    data.remove_prefix(length + 1);
  }
  return titles;
}

std::optional<std::string> ReadSmallOwnFile(int dir_fd, const std::string& name) {
  // O_NONBLOCK: a FIFO planted under the name must not stall the search.
  UniqueFd fd(::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid() || !IsOwnRegularFile(fd.get())) return std::nullopt;
  std::string data;
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return data;
    data.append(buffer, static_cast<std::size_t>(got));
    if (data.size() > static_cast<std::size_t>(kMaxTitlesFileBytes)) return std::nullopt;
  }
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t put = ::write(fd, data.data(), data.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// The desktop part of an entry's name: the desktop's key with every byte but letters, digits
// and ".:_-" written as %XX, so that it makes a file name and never holds the separator.
std::string EscapedDesktop(std::string_view desktop) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (const char c : desktop) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || c == '.' || c == ':' || c == '_' || c == '-') {
      escaped += c;
    } else {
      escaped += '%';
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0x0F];
    }
  }
  return escaped;
}

// Entries of a desktop are named "<escaped desktop>@<pid>-<random>"; those of processes without
// a desktop of their own "<pid>-<random>", as before desktops were told apart.
constexpr char kDesktopSeparator = '@';

std::string DesktopPartOf(std::string_view id) {
  const std::size_t at = id.find(kDesktopSeparator);
  return at == std::string_view::npos ? std::string() : std::string(id.substr(0, at));
}

std::string NewEntryId(std::string_view desktop) {
  static std::mt19937_64 generator{std::random_device{}()};
  char id[48];
  std::snprintf(id, sizeof id, "%ld-%016llx", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(generator()));
  if (desktop.empty()) return id;
  return EscapedDesktop(desktop) + kDesktopSeparator + id;
}

// This process's entry in the registry directory.
struct OwnEntry {
  std::string directory;
  std::string desktop;
  std::string id;
  UniqueFd lock;
  // The titles last written under this entry; nothing while none were.
  std::optional<std::string> written;
  // A child forked without exec shares the lock; only the process that made the entry removes it.
  pid_t owner_pid = 0;
};

void RemoveEntry(OwnEntry& entry) {
  if (entry.lock.valid() && entry.owner_pid == ::getpid()) {
    const UniqueFd dir = OpenTrustedDirectory(entry.directory, /*create=*/false);
    if (dir.valid()) {
      const bool lock_is_ours =
          StillNamedBy(dir.get(), entry.id + std::string(kLockSuffix), entry.lock.get());
      RemoveEntryFiles(dir.get(), entry.id, lock_is_ours);
      CountWrite();
    }
  }
  entry.lock.Reset();
  entry.id.clear();
  entry.directory.clear();
  entry.desktop.clear();
  entry.written.reset();
}

// Makes sure `entry` is a live entry in the directory open as `dir_fd`.
bool EnsureEntry(OwnEntry& entry, int dir_fd, const std::string& directory,
                 const std::string& desktop) {
  // A forked child publishes under an entry of its own and leaves its parent's alone.
  if (entry.lock.valid() && entry.owner_pid != ::getpid()) {
    entry.lock.Reset();
    entry.id.clear();
  }
  if (entry.lock.valid() && entry.directory == directory && entry.desktop == desktop &&
      StillNamedBy(dir_fd, entry.id + std::string(kLockSuffix), entry.lock.get())) {
    return true;
  }
  // The lock file was taken away under us (the directory was cleared by hand): start afresh.
  if (entry.lock.valid() && entry.directory == directory) {
    RemoveEntryFiles(dir_fd, entry.id, /*with_lock=*/false);
  }
  entry.lock.Reset();
  entry.written.reset();
  for (int attempt = 0; attempt < kEntryCreateAttempts; ++attempt) {
    const std::string id = NewEntryId(desktop);
    const std::string lock_name = id + std::string(kLockSuffix);
    UniqueFd lock(::openat(dir_fd, lock_name.c_str(),
                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnlyFileMode));
    if (!lock.valid()) {
      if (errno == EEXIST) continue;
      return false;
    }
    // Readers of our user must be able to open it, whatever the umask left.
    ::fchmod(lock.get(), kOwnerOnlyFileMode);
    // Between the creation and the lock a reader may find the file unlocked, take it for a dead
    // process's entry and remove it. Its lock then blocks ours, or the name is gone afterwards:
    // either way this id is lost and another one is tried.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (!StillNamedBy(dir_fd, lock_name, lock.get())) continue;
    entry.directory = directory;
    entry.desktop = desktop;
    entry.id = id;
    entry.lock = std::move(lock);
    entry.owner_pid = ::getpid();
    return true;
  }
  return false;
}

bool WriteTitles(OwnEntry& entry, int dir_fd, const std::string& encoded) {
  CountWrite();
  entry.written.reset();
  const std::string new_name = entry.id + std::string(kNewSuffix);
  const std::string titles_name = entry.id + std::string(kTitlesSuffix);
  // Always a fresh file: refilling one cut to nothing makes some file systems (ext4) write its
  // data out at once when it is closed.
  ::unlinkat(dir_fd, new_name.c_str(), 0);
  UniqueFd file(::openat(dir_fd, new_name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnlyFileMode));
  if (!file.valid()) return false;
  ::fchmod(file.get(), kOwnerOnlyFileMode);
  const bool written = WriteAll(file.get(), encoded);
  file.Reset();
  if (!written) {
    ::unlinkat(dir_fd, new_name.c_str(), 0);
    return false;
  }
  // The new list takes the old one's name in one step, so a reader sees the one or the other.
  // An exchange of the two names does it without the write-out that ext4 makes of a file
  // renamed over another (a millisecond and more on a disk); the old list then goes. The first
  // list has nothing to exchange with, and a file system without exchanges takes the rename.
  const bool exchanged =
      ::renameat2(dir_fd, new_name.c_str(), dir_fd, titles_name.c_str(), RENAME_EXCHANGE) == 0;
  if (!exchanged && ::renameat(dir_fd, new_name.c_str(), dir_fd, titles_name.c_str()) != 0) {
    ::unlinkat(dir_fd, new_name.c_str(), 0);
    return false;
  }
  if (exchanged) ::unlinkat(dir_fd, new_name.c_str(), 0);
  entry.written = encoded;
  return true;
}

enum class EntryState { kLive, kStale, kUnusable };

// Looks at another process's entry by its lock; clears it away when nobody holds the lock.
EntryState ProbeEntry(int dir_fd, const std::string& id) {
  const std::string lock_name = id + std::string(kLockSuffix);
  UniqueFd lock(
      ::openat(dir_fd, lock_name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!lock.valid() || !IsOwnRegularFile(lock.get())) return EntryState::kUnusable;
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
    // Holding the lock while removing keeps a process that is just creating this very file
    // from taking it over unseen (it checks the name after locking).
    if (StillNamedBy(dir_fd, lock_name, lock.get())) {
      RemoveEntryFiles(dir_fd, id, /*with_lock=*/true);
    }
    return EntryState::kStale;
  }
  return errno == EWOULDBLOCK ? EntryState::kLive : EntryState::kUnusable;
}

bool EntryListsTitle(int dir_fd, const std::string& id, std::string_view title) {
  const std::optional<std::string> data = ReadSmallOwnFile(dir_fd, id + std::string(kTitlesSuffix));
  if (!data) return false;
  const std::optional<std::vector<std::string_view>> titles = DecodeTitles(*data);
  if (!titles) return false;
  for (const std::string_view listed : *titles) {
    if (listed == title) return true;
  }
  return false;
}

// Another process's live entry lists `title`. Entries of dead processes met on the way, and
// titles files left without a lock file, are removed.
bool OtherProcessListsTitle(const std::string& directory, const std::string& desktop,
                            const std::string& own_id, std::string_view title) {
  if (directory.empty()) return false;
  const UniqueFd dir = OpenTrustedDirectory(directory, /*create=*/false);
  if (!dir.valid()) return false;
  const std::string own_desktop = EscapedDesktop(desktop);
  for (const std::string& name : ListDirectory(dir.get())) {
    if (EndsWith(name, kLockSuffix)) {
      const std::string id = Stem(name, kLockSuffix);
      if (id == own_id) continue;
      // Entries of every desktop are cleared when dead; only this desktop's count.
      if (ProbeEntry(dir.get(), id) == EntryState::kLive && DesktopPartOf(id) == own_desktop &&
          EntryListsTitle(dir.get(), id, title)) {
        return true;
      }
      continue;
    }
    std::string id;
    if (EndsWith(name, kTitlesSuffix)) id = Stem(name, kTitlesSuffix);
    if (EndsWith(name, kNewSuffix)) id = Stem(name, kNewSuffix);
    if (id.empty() || id == own_id) continue;
    // A process makes its lock file before anything else and removes it last.
    struct stat info {};
    const std::string lock_name = id + std::string(kLockSuffix);
    if (::fstatat(dir.get(), lock_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 &&
        errno == ENOENT) {
      ::unlinkat(dir.get(), name.c_str(), 0);
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Process-wide state.

struct Registry {
  std::map<WindowKey, std::string> own_windows;
  // The window side's search of the X server, once installed.
  X11WindowSearch x11_search = nullptr;
  WindowRegistryPlaces places;
  // The desktop this process's windows are on, as the window side names it.
  std::string desktop;
  // Open batches, and whether a change waits for the last one to close.
  int batch_depth = 0;
  bool batch_pending = false;
  OwnEntry entry;

  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;
  // A process that ends normally leaves a clean directory; one that is killed leaves a stale
  // entry that the next search removes.
  ~Registry() { RemoveEntry(entry); }
};

Registry& State() {
  static Registry registry;
  return registry;
}

std::string RegistryDirectory(const WindowRegistryPlaces& places) {
  return places.directory ? *places.directory : DefaultWindowRegistryDirectory();
}

// Brings this process's entry in line with its windows. Failures are silent: the windows are
// still found by this process, and other processes simply do not see them.
void SyncEntry() {
  Registry& registry = State();
  if (registry.batch_depth > 0) {
    registry.batch_pending = true;
    return;
  }
  const std::string directory = RegistryDirectory(registry.places);
  if (registry.entry.lock.valid() &&
      (registry.own_windows.empty() || registry.entry.directory != directory ||
       registry.entry.desktop != registry.desktop)) {
    RemoveEntry(registry.entry);
  }
  if (registry.own_windows.empty() || directory.empty()) return;
  const std::string encoded = EncodeTitles(registry.own_windows);
  // Other processes see nothing new: the file stays as it is.
  if (registry.entry.lock.valid() && registry.entry.owner_pid == ::getpid() &&
      registry.entry.written == encoded) {
    return;
  }
  const UniqueFd dir = OpenTrustedDirectory(directory, /*create=*/true);
  if (!dir.valid()) {
    // Never write into a directory that cannot be trusted; let go of the entry we had there.
    registry.entry.lock.Reset();
    registry.entry.id.clear();
    return;
  }
  if (!EnsureEntry(registry.entry, dir.get(), directory, registry.desktop)) return;
  WriteTitles(registry.entry, dir.get(), encoded);
}

}  // namespace

std::string DefaultWindowRegistryDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    return std::string(runtime) + "/quandelscope-windows";
  }
  return "/tmp/quandelscope-windows-" + std::to_string(::geteuid());
}

void PublishWindowTitle(WindowKey window, const std::string& title) {
  State().own_windows[window] = title;
  SyncEntry();
}

void WithdrawWindow(WindowKey window) {
  if (State().own_windows.erase(window) > 0) SyncEntry();
}

void WithdrawAllWindows() {
  State().own_windows.clear();
  SyncEntry();
}

bool FindWindowA(const char* class_name, const char* title) {
  // Windows are known by title only; the program never asks for a class.
  if (class_name != nullptr || title == nullptr) return false;
  const std::string_view wanted(title);
  Registry& registry = State();
  for (const auto& [key, own_title] : registry.own_windows) {
    if (own_title == wanted) return true;
  }
  const std::string own_id = registry.entry.lock.valid() ? registry.entry.id : std::string();
  if (OtherProcessListsTitle(RegistryDirectory(registry.places), registry.desktop, own_id,
                             wanted)) {
    return true;
  }
  return registry.x11_search != nullptr && registry.x11_search(registry.places.x11_display, wanted);
}

void InstallX11WindowSearch(X11WindowSearch search) {
  State().x11_search = search;
}

std::string DesktopOfPlatform(std::string_view platform, const char* display,
                              const char* wayland_display, const char* runtime_directory) {
  if (platform == "xcb") {
    std::string server = display ? display : "";
    // The screen number names a screen of the same server; "unix:N" is the local ":N".
    if (const std::size_t colon = server.rfind(':'); colon != std::string::npos) {
      if (const std::size_t dot = server.find('.', colon); dot != std::string::npos)
        server.erase(dot);
      if (server.compare(0, colon, "unix") == 0) server.erase(0, colon);
    }
    return "x11 " + server;
  }
  if (platform.substr(0, 7) == "wayland") {
    std::string socket = wayland_display && wayland_display[0] ? wayland_display : "wayland-0";
    if (socket[0] != '/' && runtime_directory && runtime_directory[0] == '/')
      socket = std::string(runtime_directory) + "/" + socket;
    return "wayland " + socket;
  }
  return {};
}

void SetWindowRegistryDesktop(const std::string& desktop) {
  State().desktop = desktop;
  SyncEntry();
}

std::string WindowRegistryDesktop() {
  return State().desktop;
}

std::uint64_t WindowRegistryWrites() {
  return writes;
}

WindowRegistryBatch::WindowRegistryBatch() {
  ++State().batch_depth;
}

WindowRegistryBatch::~WindowRegistryBatch() {
  Registry& registry = State();
  if (--registry.batch_depth > 0 || !registry.batch_pending) return;
  registry.batch_pending = false;
  SyncEntry();
}

void SetWindowRegistryPlaces(const WindowRegistryPlaces& places) {
  State().places = places;
  SyncEntry();
}

WindowRegistryPlaces CurrentWindowRegistryPlaces() {
  return State().places;
}

ScopedWindowRegistryPlaces::ScopedWindowRegistryPlaces(const WindowRegistryPlaces& places)
    : previous_(CurrentWindowRegistryPlaces()) {
  SetWindowRegistryPlaces(places);
}

ScopedWindowRegistryPlaces::~ScopedWindowRegistryPlaces() {
  SetWindowRegistryPlaces(previous_);
}

}  // namespace win
