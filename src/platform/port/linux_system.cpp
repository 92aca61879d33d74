// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/port/linux_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define QS_HAVE_PORT_INSTRUCTIONS 1
#endif

namespace win {
namespace {

// Where the kernel keeps the path of its module loader, and the loader's usual place.
constexpr char kModprobePathFile[] = "/proc/sys/kernel/modprobe";
constexpr char kDefaultModprobe[] = "/sbin/modprobe";
// The entries read here are a few lines long; anything far larger is not one of them.
constexpr std::size_t kMaxFileBytes = 1 << 20;

int Failure() {
  return errno != 0 ? -errno : -EIO;
}

std::string FirstLine(const std::string& text) {
  const auto end = text.find_first_of("\r\n");
  return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

int RealLinuxSystem::ReadFile(const std::string& path, std::string& contents) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failure();
  std::string text;
  char chunk[4096];
  int result = 0;
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      text.append(chunk, static_cast<std::size_t>(n));
      if (text.size() > kMaxFileBytes) {
        result = -EFBIG;
        break;
      }
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      result = Failure();
      break;
    }
  }
  ::close(fd);
  if (result == 0) contents = std::move(text);
  return result;
}

std::vector<std::string> RealLinuxSystem::ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

int RealLinuxSystem::Stat(const std::string& path, FileStatus& status) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return Failure();
  status.mode = info.st_mode;
  status.uid = info.st_uid;
  status.gid = info.st_gid;
  status.device_major = major(info.st_dev);
  status.device_minor = minor(info.st_dev);
  status.inode = info.st_ino;
  return 0;
}

int RealLinuxSystem::Open(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  return fd >= 0 ? fd : Failure();
}

int RealLinuxSystem::Ioctl(int fd, unsigned long request, void* argument) {
  return ::ioctl(fd, request, argument) == 0 ? 0 : Failure();
}

int RealLinuxSystem::Close(int fd) {
  return ::close(fd) == 0 ? 0 : Failure();
}

int RealLinuxSystem::LockFile(const std::string& path) {
  // The lock directory is everybody's: no link is followed, nothing but a regular file is
  // taken, and an existing file is only opened for reading (a lock needs no more), so that a
  // file made by another user serves as well.
  constexpr int kOpen = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(path.c_str(), kOpen);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(path.c_str(), kOpen | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), kOpen);
  }
  if (fd < 0) return Failure();
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -EINVAL;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int error = Failure();
    ::close(fd);
    return error;
  }
  return fd;
}

#ifdef QS_HAVE_PORT_INSTRUCTIONS
int RealLinuxSystem::Ioperm(unsigned long from, unsigned long count, bool enable) {
  return ::ioperm(from, count, enable ? 1 : 0) == 0 ? 0 : Failure();
}
std::uint8_t RealLinuxSystem::Inb(std::uint16_t port) {
  return ::inb(port);
}
void RealLinuxSystem::Outb(std::uint8_t value, std::uint16_t port) {
  ::outb(value, port);
}
#else
// Without port instructions there is no direct I/O; Ioperm refuses, so Inb and Outb are never
// reached.
int RealLinuxSystem::Ioperm(unsigned long, unsigned long, bool) {
  return -ENOSYS;
}
std::uint8_t RealLinuxSystem::Inb(std::uint16_t) {
  return 0xFF;
}
void RealLinuxSystem::Outb(std::uint8_t, std::uint16_t) {}
#endif

int RealLinuxSystem::Uname(std::string& release) {
  utsname names{};
  if (::uname(&names) != 0) return Failure();
  release = names.release;
  return 0;
}

unsigned RealLinuxSystem::Geteuid() {
  return ::geteuid();
}

int RealLinuxSystem::Setpriority(int nice) {
  return ::setpriority(PRIO_PROCESS, 0, nice) == 0 ? 0 : Failure();
}

int RealLinuxSystem::SchedSetscheduler(int policy, int rt_priority) {
  sched_param param{};
  param.sched_priority = rt_priority;
  return ::sched_setscheduler(0, policy, &param) == 0 ? 0 : Failure();
}

int RealLinuxSystem::Modprobe(const std::string& module) {
  // The loader the kernel itself uses for on-demand loading, started with a clean environment:
  // the program may run as root, and the user's environment is no business of the loader.
  std::string loader;
  if (ReadFile(kModprobePathFile, loader) == 0) loader = FirstLine(loader);
  if (loader.empty()) loader = kDefaultModprobe;

  std::string arg0 = "modprobe", quiet = "-q", name = module;
  char* argv[] = {arg0.data(), quiet.data(), name.data(), nullptr};
  std::string path_var = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
  char* envp[] = {path_var.data(), nullptr};
  // The loader gets the signals' usual effects, not what this program ignores (the file size
  // signal, so that its own writes fail instead of ending it).
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  sigset_t defaults;
  ::sigemptyset(&defaults);
  ::sigaddset(&defaults, SIGXFSZ);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, loader.c_str(), nullptr, &attributes, argv, envp);
  ::posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return -spawned;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return Failure();
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace win
