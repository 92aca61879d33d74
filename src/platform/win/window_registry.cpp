#include "platform/win/window_registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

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

std::string NewEntryId() {
  static std::mt19937_64 generator{std::random_device{}()};
  char id[48];
  std::snprintf(id, sizeof id, "%ld-%016llx", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(generator()));
  return id;
}

// This process's entry in the registry directory.
struct OwnEntry {
  std::string directory;
  std::string id;
  UniqueFd lock;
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
    }
  }
  entry.lock.Reset();
  entry.id.clear();
  entry.directory.clear();
}

// Makes sure `entry` is a live entry in the directory open as `dir_fd`.
bool EnsureEntry(OwnEntry& entry, int dir_fd, const std::string& directory) {
  // A forked child publishes under an entry of its own and leaves its parent's alone.
  if (entry.lock.valid() && entry.owner_pid != ::getpid()) {
    entry.lock.Reset();
    entry.id.clear();
  }
  if (entry.lock.valid() && entry.directory == directory &&
      StillNamedBy(dir_fd, entry.id + std::string(kLockSuffix), entry.lock.get())) {
    return true;
  }
  // The lock file was taken away under us (the directory was cleared by hand): start afresh.
  if (entry.lock.valid() && entry.directory == directory) {
    RemoveEntryFiles(dir_fd, entry.id, /*with_lock=*/false);
  }
  entry.lock.Reset();
  for (int attempt = 0; attempt < kEntryCreateAttempts; ++attempt) {
    const std::string id = NewEntryId();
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
    entry.id = id;
    entry.lock = std::move(lock);
    entry.owner_pid = ::getpid();
    return true;
  }
  return false;
}

bool WriteTitles(const OwnEntry& entry, int dir_fd, const std::string& encoded) {
  const std::string new_name = entry.id + std::string(kNewSuffix);
  UniqueFd file(::openat(dir_fd, new_name.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                         kOwnerOnlyFileMode));
  if (!file.valid()) return false;
  ::fchmod(file.get(), kOwnerOnlyFileMode);
  const bool written = WriteAll(file.get(), encoded);
  file.Reset();
  if (!written || ::renameat(dir_fd, new_name.c_str(), dir_fd,
                             (entry.id + std::string(kTitlesSuffix)).c_str()) != 0) {
    ::unlinkat(dir_fd, new_name.c_str(), 0);
    return false;
  }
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
bool OtherProcessListsTitle(const std::string& directory, const std::string& own_id,
                            std::string_view title) {
  if (directory.empty()) return false;
  const UniqueFd dir = OpenTrustedDirectory(directory, /*create=*/false);
  if (!dir.valid()) return false;
  for (const std::string& name : ListDirectory(dir.get())) {
    if (EndsWith(name, kLockSuffix)) {
      const std::string id = Stem(name, kLockSuffix);
      if (id == own_id) continue;
      if (ProbeEntry(dir.get(), id) == EntryState::kLive && EntryListsTitle(dir.get(), id, title)) {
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
// The X server's top-level windows.
//
// Without a window manager the top-level windows are the root's children. A reparenting window
// manager puts each client window into a frame of its own; the client inside is the one that
// carries the title and the WM_STATE property the manager sets. So the root's mapped children
// count with their own titles, and below a child without WM_STATE the search goes down a few
// levels for mapped windows with WM_STATE. Unmapped windows never count: Qt keeps helper
// windows (one named after the application, a selection owner) that are never mapped.

constexpr int kMaxFrameDepth = 3;

struct FreeDeleter {
  void operator()(void* pointer) const { std::free(pointer); }
};
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, FreeDeleter>;

template <typename Reply, typename Cookie, typename Fetch>
XcbReply<Reply> Await(xcb_connection_t* connection, Fetch fetch, Cookie cookie) {
  xcb_generic_error_t* error = nullptr;
  XcbReply<Reply> reply(fetch(connection, cookie, &error));
  std::free(error);
  return reply;
}

std::string Latin1ToUtf8(std::string_view latin1) {
  std::string utf8;
  utf8.reserve(latin1.size());
  for (const char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

class X11TitleSearch {
 public:
  X11TitleSearch(xcb_connection_t* connection, std::string_view title)
      : connection_(connection), title_(title) {}

  bool Run() {
    InternAtoms();
    for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection_));
         screen.rem > 0; xcb_screen_next(&screen)) {
      if (ScreenHasTitle(screen.data->root)) return true;
    }
    return false;
  }

 private:
  struct Inspected {
    bool titled = false;
    bool managed = false;  // has WM_STATE: a client window of the window manager
  };

  void InternAtoms() {
    const char* const names[] = {"UTF8_STRING", "COMPOUND_TEXT", "_NET_WM_NAME", "WM_STATE"};
    xcb_atom_t* const targets[] = {&utf8_string_, &compound_text_, &net_wm_name_, &wm_state_};
    xcb_intern_atom_cookie_t cookies[4];
    for (int i = 0; i < 4; ++i) {
      cookies[i] =
          xcb_intern_atom(connection_, /*only_if_exists=*/1,
                          static_cast<std::uint16_t>(std::string_view(names[i]).size()), names[i]);
    }
    for (int i = 0; i < 4; ++i) {
      const auto reply =
          Await<xcb_intern_atom_reply_t>(connection_, xcb_intern_atom_reply, cookies[i]);
      *targets[i] = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
  }

  bool ScreenHasTitle(xcb_window_t root) {
    std::vector<xcb_window_t> level = MappedChildren({root});
    for (int depth = 0; depth <= kMaxFrameDepth && !level.empty(); ++depth) {
      std::vector<xcb_window_t> frames;
      const std::vector<Inspected> inspected = Inspect(level);
      for (std::size_t i = 0; i < level.size(); ++i) {
        // Below the root's children only the window manager's clients are top-level windows.
        if (inspected[i].titled && (depth == 0 || inspected[i].managed)) return true;
        if (!inspected[i].managed && wm_state_ != XCB_ATOM_NONE) frames.push_back(level[i]);
      }
      level = MappedChildren(frames);
    }
    return false;
  }

  std::vector<xcb_window_t> MappedChildren(const std::vector<xcb_window_t>& parents) {
    std::vector<xcb_query_tree_cookie_t> tree_cookies;
    for (const xcb_window_t parent : parents) {
      tree_cookies.push_back(xcb_query_tree(connection_, parent));
    }
    std::vector<xcb_window_t> children;
    for (const xcb_query_tree_cookie_t cookie : tree_cookies) {
      const auto tree = Await<xcb_query_tree_reply_t>(connection_, xcb_query_tree_reply, cookie);
      if (!tree) continue;
      const xcb_window_t* first = xcb_query_tree_children(tree.get());
      children.insert(children.end(), first, first + xcb_query_tree_children_length(tree.get()));
    }
    std::vector<xcb_get_window_attributes_cookie_t> attribute_cookies;
    for (const xcb_window_t child : children) {
      attribute_cookies.push_back(xcb_get_window_attributes(connection_, child));
    }
    std::vector<xcb_window_t> mapped;
    for (std::size_t i = 0; i < children.size(); ++i) {
      const auto attributes = Await<xcb_get_window_attributes_reply_t>(
          connection_, xcb_get_window_attributes_reply, attribute_cookies[i]);
      if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED) {
        mapped.push_back(children[i]);
      }
    }
    return mapped;
  }

  std::vector<Inspected> Inspect(const std::vector<xcb_window_t>& windows) {
    // A name longer than the title cannot equal it, so one 32-bit unit more than the title
    // needs is all that is fetched: enough to see that a name is longer. (A Latin-1 name is
    // never longer than its UTF-8 form.)
    const auto name_units = static_cast<std::uint32_t>(title_.size() / 4 + 1);
    struct Cookies {
      xcb_get_property_cookie_t wm_name;
      xcb_get_property_cookie_t net_wm_name;
      xcb_get_property_cookie_t wm_state;
    };
    std::vector<Cookies> cookies;
    for (const xcb_window_t window : windows) {
      Cookies c{};
      c.wm_name = xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME,
                                   XCB_GET_PROPERTY_TYPE_ANY, 0, name_units);
      if (net_wm_name_ != XCB_ATOM_NONE) {
        c.net_wm_name = xcb_get_property(connection_, 0, window, net_wm_name_,
                                         XCB_GET_PROPERTY_TYPE_ANY, 0, name_units);
      }
      if (wm_state_ != XCB_ATOM_NONE) {
        c.wm_state =
            xcb_get_property(connection_, 0, window, wm_state_, XCB_GET_PROPERTY_TYPE_ANY, 0, 0);
      }
      cookies.push_back(c);
    }
    std::vector<Inspected> inspected(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
      const auto wm_name =
          Await<xcb_get_property_reply_t>(connection_, xcb_get_property_reply, cookies[i].wm_name);
      inspected[i].titled = NameEqualsTitle(wm_name.get());
      if (net_wm_name_ != XCB_ATOM_NONE) {
        const auto net_wm_name = Await<xcb_get_property_reply_t>(
            connection_, xcb_get_property_reply, cookies[i].net_wm_name);
        inspected[i].titled = inspected[i].titled || NameEqualsTitle(net_wm_name.get());
      }
      if (wm_state_ != XCB_ATOM_NONE) {
        const auto wm_state = Await<xcb_get_property_reply_t>(connection_, xcb_get_property_reply,
                                                              cookies[i].wm_state);
        inspected[i].managed = wm_state && wm_state->type != XCB_ATOM_NONE;
      }
    }
    return inspected;
  }

  bool NameEqualsTitle(const xcb_get_property_reply_t* reply) const {
    if (reply == nullptr || reply->type == XCB_ATOM_NONE || reply->format != 8) return false;
    const std::string_view value(static_cast<const char*>(xcb_get_property_value(
                                     const_cast<xcb_get_property_reply_t*>(reply))),
                                 static_cast<std::size_t>(xcb_get_property_value_length(
                                     const_cast<xcb_get_property_reply_t*>(reply))));
    if (reply->type == utf8_string_) return value == title_;
    // Compound text without escape sequences is Latin-1; with them it is left alone (clients
    // that write it also write _NET_WM_NAME in UTF-8).
    constexpr char kEscape = '\x1b';
    if (reply->type == XCB_ATOM_STRING ||
        (reply->type == compound_text_ && value.find(kEscape) == std::string_view::npos)) {
      return Latin1ToUtf8(value) == title_;
    }
    return false;
  }

  xcb_connection_t* connection_ = nullptr;
  std::string_view title_;
  xcb_atom_t utf8_string_ = XCB_ATOM_NONE;
  xcb_atom_t compound_text_ = XCB_ATOM_NONE;
  xcb_atom_t net_wm_name_ = XCB_ATOM_NONE;
  xcb_atom_t wm_state_ = XCB_ATOM_NONE;
};

// One connection per search: searches are rare (start-up and close requests). Without a display,
// or when the server does not answer, there is simply no X window to find.
bool X11HasTopLevelTitled(const std::optional<std::string>& display_override,
                          std::string_view title) {
  std::string display;
  if (display_override) {
    display = *display_override;
  } else if (const char* from_environment = std::getenv("DISPLAY")) {
    display = from_environment;
  }
  if (display.empty()) return false;
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  // xcb_connect always returns an object, to be released even when the connection failed.
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> guard(connection,
                                                                           &xcb_disconnect);
  if (xcb_connection_has_error(connection) != 0) return false;
  return X11TitleSearch(connection, title).Run();
}

// ---------------------------------------------------------------------------------------------
// Process-wide state.

struct Registry {
  std::map<WindowKey, std::string> own_windows;
  WindowRegistryPlaces places;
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
  const std::string directory = RegistryDirectory(registry.places);
  if (registry.entry.lock.valid() &&
      (registry.own_windows.empty() || registry.entry.directory != directory)) {
    RemoveEntry(registry.entry);
  }
  if (registry.own_windows.empty() || directory.empty()) return;
  const UniqueFd dir = OpenTrustedDirectory(directory, /*create=*/true);
  if (!dir.valid()) {
    // Never write into a directory that cannot be trusted; let go of the entry we had there.
    registry.entry.lock.Reset();
    registry.entry.id.clear();
    return;
  }
  if (!EnsureEntry(registry.entry, dir.get(), directory)) return;
  WriteTitles(registry.entry, dir.get(), EncodeTitles(registry.own_windows));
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
  if (OtherProcessListsTitle(RegistryDirectory(registry.places), own_id, wanted)) return true;
  return X11HasTopLevelTitled(registry.places.x11_display, wanted);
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
