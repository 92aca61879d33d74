// SPDX-License-Identifier: GPL-3.0-or-later
// The private-profile functions on Linux: each call reads the whole file and asks IniDocument
// (a ProfileSnapshot reads it once for many lookups).
// A write locks the file, reads it through the locked descriptor, puts the changed bytes into
// a temporary file beside it and renames that over it, so a reader (a sibling program
// included) sees either the old file or the new one, never a part, and a second writer of ours
// waits for the first and then changes the new file, not the old one.
#include "platform/win/profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/win/ini_document.h"
#include "platform/win/regular_file.h"
#include "platform/win/unique_fd.h"

namespace win {
namespace {

enum class ReadResult { kOk, kMissing, kFailed };

// How long a write waits for another writer's lock. Our writers hold it for a few
// milliseconds; one that holds it longer is stuck, and the write fails instead of hanging the
// program (the close sequence must get on to the switch-off).
constexpr auto kLockPatience = std::chrono::seconds(5);
constexpr auto kLockPollFirst = std::chrono::microseconds(100);
constexpr auto kLockPollLongest = std::chrono::milliseconds(10);
// Temporary files are the file's name, this mark, the writer's process id, '-' and a count.
constexpr char kTemporaryMark[] = ".~";

bool unnamed_temporary_files = true;

ReadResult ReadDescriptor(int fd, std::string& bytes) {
  bytes.clear();
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    if (static_cast<std::uint64_t>(info.st_size) > kMaxProfileFileBytes) {
      errno = EOVERFLOW;
      return ReadResult::kFailed;
    }
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  }
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ReadResult::kFailed;
    if (got == 0) return ReadResult::kOk;
    // A file that grows while it is read is held to the same limit.
    if (bytes.size() + static_cast<std::size_t>(got) > kMaxProfileFileBytes) {
      errno = EOVERFLOW;
      return ReadResult::kFailed;
    }
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

ReadResult ReadWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  const int fd = OpenRegularFile(path, O_RDONLY);
  errno = fd < 0 ? -fd : 0;
  if (fd < 0) return fd == -ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
  UniqueFd file(fd);
  return ReadDescriptor(file.get(), bytes);
}

std::optional<IniDocument> LoadDocument(const char* file_name) {
  if (file_name == nullptr) return std::nullopt;
  std::string bytes;
  if (ReadWholeFile(file_name, bytes) != ReadResult::kOk) return std::nullopt;
  return IniDocument(std::move(bytes));
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

std::string DirectoryOf(const std::string& path);

// The file a write goes to: a link to a shared settings file stays a link, and the file it
// names is the one replaced. A link that names nothing yet (a dangling one, or a chain of them)
// is followed to the name at its end, where the file is then made; a link is never replaced by
// a file of its own.
std::string WriteTarget(const char* file_name) {
  constexpr int kMostLinks = 40;  // the kernel's own limit for one path
  std::string path = file_name;
  for (int links = 0; links < kMostLinks; ++links) {
    struct stat link_info {};
    if (::lstat(path.c_str(), &link_info) != 0 || !S_ISLNK(link_info.st_mode)) return path;
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      std::string target(resolved);
      std::free(resolved);
      return target;
    }
    char named[4096];
    const ssize_t length = ::readlink(path.c_str(), named, sizeof named - 1);
    if (length <= 0) return path;
    const std::string next(named, static_cast<std::size_t>(length));
    path = next.front() == '/' ? next : DirectoryOf(path) + "/" + next;
  }
  return path;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- The lock ----

using Deadline = std::chrono::steady_clock::time_point;

// Waits for the exclusive lock on `fd`. False when another holder keeps it past `deadline`. A
// file system that cannot lock (ENOLCK) lets the write go on unlocked, as every write went
// before there was a lock.
bool WaitForLock(int fd, Deadline deadline) {
  std::chrono::microseconds pause = kLockPollFirst;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, kLockPollLongest);
  }
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The target of a write, locked: the file itself, or its directory while there is no file.
struct LockedTarget {
  UniqueFd lock;
  bool exists = false;
  struct stat info {};  // the file's, when it exists
};

// Locks the file that `target` names now. The file is opened for writing, so a file that the
// user may not write in place fails here. A writer before us may have renamed a new file over
// the one we waited for; then the new one is locked instead.
bool LockTarget(const std::string& target, LockedTarget& locked) {
  // One patience for the whole: a busy writer may replace the file many times while we wait.
  const Deadline deadline = std::chrono::steady_clock::now() + kLockPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = OpenRegularFile(target, O_RDWR);
    if (fd >= 0) {
      UniqueFd file(fd);
      if (!WaitForLock(file.get(), deadline)) {
        errno = EWOULDBLOCK;
        return false;
      }
      struct stat held {};
      struct stat named {};
      if (::fstat(file.get(), &held) != 0) return false;
      if (::stat(target.c_str(), &named) == 0 && SameFile(held, named)) {
        locked.lock = std::move(file);
        locked.exists = true;
        locked.info = held;
        return true;
      }
      continue;
    }
    if (fd != -ENOENT) {
      errno = -fd;
      return false;
    }

    // No file yet: its directory stands for it until the first writer has made it.
    const int dir = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
      // A directory that cannot be listed may still take a new file; it goes in unlocked.
      locked.exists = false;
      return true;
    }
    UniqueFd directory(dir);
    if (!WaitForLock(directory.get(), deadline)) {
      errno = EWOULDBLOCK;
      return false;
    }
    struct stat named {};
    if (::stat(target.c_str(), &named) != 0 && errno == ENOENT) {
      locked.lock = std::move(directory);
      locked.exists = false;
      return true;
    }
  }
  errno = EWOULDBLOCK;
  return false;
}

// ---- Temporary files ----

// The process id in a temporary file's name "<base>.~<pid>-<n>", or 0 when `name` is no
// temporary file of `base`.
pid_t TemporaryFileWriter(const std::string& name, const std::string& base) {
  const std::string prefix = base + kTemporaryMark;
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  std::size_t at = prefix.size();
  long pid = 0;
  const std::size_t pid_begin = at;
  while (at < name.size() && name[at] >= '0' && name[at] <= '9' && pid < 1L << 30) {
    pid = pid * 10 + (name[at++] - '0');
  }
  if (at == pid_begin || at >= name.size() || name[at] != '-' || at + 1 == name.size()) return 0;
  for (++at; at < name.size(); ++at) {
    if (name[at] < '0' || name[at] > '9') return 0;
  }
  return static_cast<pid_t>(pid);
}

// Removes the temporary files of writers that died before they could rename them. Called under
// the lock, so no writer of ours is at work on one; a writer that is still alive keeps its file
// all the same.
void RemoveLeftovers(const std::string& target) {
  DIR* dir = ::opendir(DirectoryOf(target).c_str());
  if (dir == nullptr) return;
  const std::string base = BaseNameOf(target);
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t writer = TemporaryFileWriter(entry->d_name, base);
    if (writer <= 0 || writer == ::getpid()) continue;
    if (::kill(writer, 0) == 0 || errno != ESRCH) continue;
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode)) {
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
  }
  ::closedir(dir);
}

std::string TemporaryName(const std::string& target) {
  static unsigned counter = 0;
  return target + kTemporaryMark + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// Gives the complete, still unnamed file `fd` a temporary name beside `target`.
bool NameTemporary(int fd, const std::string& target, std::string& temp_path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = TemporaryName(target);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp_path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    if (errno != EEXIST) break;
  }
  temp_path.clear();
  return false;
}

// Creates a new, empty, named file beside `target`. Its mode follows the umask like any new
// file; the caller sets the old file's bits afterwards when there is one.
int CreateTemporaryBeside(const std::string& target, std::string& temp_path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = TemporaryName(target);
    const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  temp_path.clear();
  return -1;
}

// The new file's bytes, owner and mode, made durable.
bool FillTemporary(int fd, const std::string& bytes, const std::optional<struct stat>& old_info) {
  bool ok = true;
  if (old_info) {
    // Owner first: changing it may clear set-id bits that the mode then puts back. A user may
    // not give a file away, but may keep its group where the user belongs to it; otherwise the
    // new file is the user's, as any rewrite by its user would make it.
    if (::fchown(fd, old_info->st_uid, old_info->st_gid) != 0) {
      static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), old_info->st_gid));
    }
    ok = ::fchmod(fd, old_info->st_mode & 07777) == 0;
  }
  return ok && WriteAll(fd, bytes) && ::fsync(fd) == 0;
}

bool ReplaceFile(const std::string& target, const std::string& bytes,
                 const std::optional<struct stat>& old_info) {
  std::string temp_path;
  bool ok = false;
  // Where the file system allows, the new file has no name until it is complete, so a kill
  // while it is written leaves nothing behind.
  UniqueFd unnamed(unnamed_temporary_files
                       ? ::open(DirectoryOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                                S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)
                       : -1);
  if (unnamed.get() >= 0 && FillTemporary(unnamed.get(), bytes, old_info) &&
      NameTemporary(unnamed.get(), target, temp_path)) {
    ok = unnamed.Close();
  } else {
    // No unnamed files here (or no /proc to name one by): a named one from the start.
    unnamed.Close();
    UniqueFd named(CreateTemporaryBeside(target, temp_path));
    if (named.get() < 0) {
      if (errno == 0) errno = EIO;
      return false;
    }
    ok = FillTemporary(named.get(), bytes, old_info);
    ok = named.Close() && ok;
  }
  ok = ok && ::rename(temp_path.c_str(), target.c_str()) == 0;
  if (!ok) {
    const int error = errno;
    if (!temp_path.empty()) ::unlink(temp_path.c_str());
    errno = error;
    return false;
  }
  // Makes the rename itself durable; the new file is in place either way.
  const int dir_fd = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return true;
}

bool WriteEntries(std::span<const ProfileEntry> entries, const char* file_name) {
  if (file_name == nullptr || *file_name == '\0') return false;
  // A file size limit or a full disk fails the write; it does not end the program.
  IgnoreFileSizeSignal();
  const std::string target = WriteTarget(file_name);

  LockedTarget locked;
  if (!LockTarget(target, locked)) return false;
  // No write bit at all: read-only for everyone, as the read-only attribute is, even for root
  // (whom the permission bits alone would let through).
  if (locked.exists && (locked.info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    errno = EROFS;
    return false;
  }
  RemoveLeftovers(target);

  std::string old_bytes;
  // A file that exists but cannot be read is never replaced: its content would be lost.
  if (locked.exists && ReadDescriptor(locked.lock.get(), old_bytes) != ReadResult::kOk) {
    return false;
  }
  IniDocument document(old_bytes);
  bool all_set = true;
  bool any_set = false;
  for (const ProfileEntry& entry : entries) {
    const bool set = entry.section != nullptr && entry.key != nullptr && entry.value != nullptr &&
                     document.Set(entry.section, entry.key, entry.value);
    all_set = all_set && set;
    any_set = any_set || set;
  }
  if (!any_set || (locked.exists && document.bytes() == old_bytes)) return all_set;
  const std::optional<struct stat> old_info =
      locked.exists ? std::optional<struct stat>(locked.info) : std::nullopt;
  return ReplaceFile(target, document.bytes(), old_info) && all_set;
}

}  // namespace

ProfileSnapshot::ProfileSnapshot(const char* file_name) {
  try {
    document_ = LoadDocument(file_name);
  } catch (const std::exception&) {
    // Out of memory for the file: it reads as a file that cannot be read.
    document_.reset();
  }
}

std::optional<std::string_view> ProfileSnapshot::Find(const char* section, const char* key) const {
  if (!document_ || section == nullptr || key == nullptr) return std::nullopt;
  const auto value = document_->Find(section, key);
  if (!value) return std::nullopt;
  // The callers get C strings: a NUL inside the value ends it there.
  return value->substr(0, value->find('\0'));
}

std::uint32_t GetPrivateProfileStringA(const char* section, const char* key,
                                       const char* default_value, char* buffer, std::uint32_t size,
                                       const char* file_name) {
  if (buffer == nullptr || size == 0) return 0;
  std::string_view text = default_value != nullptr ? default_value : "";
  // A null name reads nothing: the default at once.
  std::optional<ProfileSnapshot> file;
  if (section != nullptr && key != nullptr) file.emplace(file_name);
  if (file) {
    if (const auto value = file->Find(section, key)) text = *value;
  }
  const std::size_t copied = std::min<std::size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
  return static_cast<std::uint32_t>(copied);
}

std::int32_t GetPrivateProfileIntA(const char* section, const char* key, std::int32_t default_value,
                                   const char* file_name) {
  if (section == nullptr || key == nullptr) return default_value;
  std::optional<IniDocument> document;
  try {
    document = LoadDocument(file_name);
  } catch (const std::exception&) {
    return default_value;
  }
  if (!document) return default_value;
  const auto value = document->Find(section, key);
  // An empty value reads like a missing one, as with the string read's empty result.
  if (!value || value->empty() || value->front() == '\0') return default_value;
  return ProfileTextToInt(*value);
}

bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* file_name) {
  if (section == nullptr || key == nullptr || value == nullptr) return false;
  const ProfileEntry entry{section, key, value};
  return WritePrivateProfileEntries(std::span<const ProfileEntry>(&entry, 1), file_name);
}

bool WritePrivateProfileEntries(std::span<const ProfileEntry> entries, const char* file_name) {
  try {
    return WriteEntries(entries, file_name);
  } catch (const std::exception&) {
    // Out of memory for the new bytes: the old file stays as it was.
    return false;
  }
}

int ProfileReadProblem(const char* file_name) {
  if (file_name == nullptr || *file_name == '\0') return ENOENT;
  try {
    std::string bytes;
    if (ReadWholeFile(file_name, bytes) != ReadResult::kFailed) return 0;
    return errno != 0 ? errno : EIO;
  } catch (const std::exception&) {
    return ENOMEM;
  }
}

void UseUnnamedTemporaryFiles(bool use) {
  unnamed_temporary_files = use;
}

}  // namespace win
