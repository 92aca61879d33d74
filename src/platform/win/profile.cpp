// The private-profile functions on Linux: each call reads the whole file, asks IniDocument, and
// a write puts the changed bytes into a new file beside the old one and renames it over, so a
// reader (a sibling program included) sees either the old file or the new one, never a part.
#include "platform/win/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/win/ini_document.h"

namespace win {
namespace {

enum class ReadResult { kOk, kMissing, kFailed };

ReadResult ReadWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  }
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return ReadResult::kFailed;
    }
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return ReadResult::kOk;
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

// The file a write goes to: a link to a shared settings file stays a link, and the file it
// names is the one replaced.
std::string WriteTarget(const char* file_name) {
  struct stat link_info {};
  if (::lstat(file_name, &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
    if (char* resolved = ::realpath(file_name, nullptr)) {
      std::string target(resolved);
      std::free(resolved);
      return target;
    }
  }
  return file_name;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Creates a new, empty file beside `target`. Its mode follows the umask like any new file;
// the caller sets the old file's bits afterwards when there is one.
int CreateTemporaryBeside(const std::string& target, std::string& temp_path) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = target + ".~" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool ReplaceFile(const std::string& target, const std::string& bytes,
                 const std::optional<struct stat>& old_info) {
  std::string temp_path;
  const int fd = CreateTemporaryBeside(target, temp_path);
  if (fd < 0) return false;

  bool ok = true;
  if (old_info) {
    // Owner first: changing it may clear set-id bits that the mode then puts back. A refused
    // owner change (not root) leaves the file ours, as any rewrite by its user would.
    if (::fchown(fd, old_info->st_uid, old_info->st_gid) != 0) {
    }
    ok = ::fchmod(fd, old_info->st_mode & 07777) == 0;
  }
  ok = ok && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp_path.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp_path.c_str());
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

}  // namespace

std::uint32_t GetPrivateProfileStringA(const char* section, const char* key,
                                       const char* default_value, char* buffer, std::uint32_t size,
                                       const char* file_name) {
  if (buffer == nullptr || size == 0) return 0;
  std::string_view text = default_value != nullptr ? default_value : "";
  std::optional<IniDocument> document;
  if (section != nullptr && key != nullptr) document = LoadDocument(file_name);
  if (document) {
    if (const auto value = document->Find(section, key)) text = *value;
  }
  // The caller gets a C string: a NUL inside the value ends it there.
  text = text.substr(0, text.find('\0'));
  const std::size_t copied = std::min<std::size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
  return static_cast<std::uint32_t>(copied);
}

std::int32_t GetPrivateProfileIntA(const char* section, const char* key, std::int32_t default_value,
                                   const char* file_name) {
  if (section == nullptr || key == nullptr) return default_value;
  const std::optional<IniDocument> document = LoadDocument(file_name);
  if (!document) return default_value;
  const auto value = document->Find(section, key);
  // An empty value reads like a missing one, as with the string read's empty result.
  if (!value || value->empty() || value->front() == '\0') return default_value;
  return ProfileTextToInt(*value);
}

bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* file_name) {
  if (section == nullptr || key == nullptr || value == nullptr || file_name == nullptr ||
      *file_name == '\0') {
    return false;
  }
  const std::string target = WriteTarget(file_name);

  std::string old_bytes;
  const ReadResult read = ReadWholeFile(target, old_bytes);
  // A file that exists but cannot be read is never replaced: its content would be lost.
  if (read == ReadResult::kFailed) return false;

  std::optional<struct stat> old_info;
  if (read == ReadResult::kOk) {
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) return false;
    old_info = info;
  }

  IniDocument document(old_bytes);
  if (!document.Set(section, key, value)) return false;
  if (read == ReadResult::kOk && document.bytes() == old_bytes) return true;
  return ReplaceFile(target, document.bytes(), old_info);
}

}  // namespace win
