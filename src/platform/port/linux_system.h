// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux calls behind the printer-port backends and the host stand-ins, as one seam.
//
// Every file the backends read (/proc, /sys, /dev) and every system call they make goes
// through a `LinuxSystem`: the real one below in the programs, a fake machine in the tests
// (tests/doubles/fake_machine.h). Results follow the kernel's own convention: a value >= 0 is
// success, a failure is the negated errno value (-ENOENT, -EACCES, ...).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win {

// What stat(2) says of a file, as far as the port doctor asks.
struct FileStatus {
  unsigned mode = 0;  // st_mode: type and permission bits
  unsigned uid = 0;
  unsigned gid = 0;
  unsigned device_major = 0;  // of the file system the file is on (st_dev)
  unsigned device_minor = 0;
  unsigned long inode = 0;
};

class LinuxSystem {
 public:
  virtual ~LinuxSystem() = default;

  // ---- Files ----
  // The whole contents of a small text file (a /proc or /sys entry). 0 or -errno.
  virtual int ReadFile(const std::string& path, std::string& contents) = 0;
  // The names in a directory, without "." and "..", sorted. Empty when it cannot be read.
  virtual std::vector<std::string> ListDirectory(const std::string& path) = 0;
  // stat(2), links followed: 0, or -errno.
  virtual int Stat(const std::string& path, FileStatus& status) = 0;

  // ---- Device files ----
  // open(2) with `flags` (O_RDWR, ...): a descriptor, or -errno.
  virtual int Open(const std::string& path, int flags) = 0;
  // ioctl(2) with a pointer argument: 0, or -errno.
  virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;
  virtual int Close(int fd) = 0;

  // ---- Advisory locks ----
  // The exclusive advisory lock (flock) of the lock file `path`, made as a regular file where
  // it does not exist yet, taken without waiting: a descriptor that holds the lock until it is
  // closed (Close), -EWOULDBLOCK when another process holds it, or -errno. The kernel drops the
  // lock when its holder ends, however it ends.
  virtual int LockFile(const std::string& path) = 0;

  // ---- Port instructions ----
  // ioperm(2) for `count` ports from `from`: 0, or -errno.
  virtual int Ioperm(unsigned long from, unsigned long count, bool enable) = 0;
  // The processor's port instructions. Only valid on ports granted by Ioperm.
  virtual std::uint8_t Inb(std::uint16_t port) = 0;
  virtual void Outb(std::uint8_t value, std::uint16_t port) = 0;

  // ---- Identity and scheduling of the calling thread ----
  // The kernel release (uname(2) field `release`): 0, or -errno.
  virtual int Uname(std::string& release) = 0;
  virtual unsigned Geteuid() = 0;
  // setpriority(PRIO_PROCESS, 0, nice): 0, or -errno.
  virtual int Setpriority(int nice) = 0;
  // sched_setscheduler(0, policy, {rt_priority}): 0, or -errno. `policy` may carry
  // SCHED_RESET_ON_FORK.
  virtual int SchedSetscheduler(int policy, int rt_priority) = 0;

  // ---- Kernel modules ----
  // Runs the kernel's module loader for `module` and waits for it: its exit status (0 =
  // loaded), or -errno when it could not be started.
  virtual int Modprobe(const std::string& module) = 0;
};

// The machine the program runs on.
class RealLinuxSystem final : public LinuxSystem {
 public:
  int ReadFile(const std::string& path, std::string& contents) override;
  std::vector<std::string> ListDirectory(const std::string& path) override;
  int Stat(const std::string& path, FileStatus& status) override;
  int Open(const std::string& path, int flags) override;
  int Ioctl(int fd, unsigned long request, void* argument) override;
  int Close(int fd) override;
  int LockFile(const std::string& path) override;
  int Ioperm(unsigned long from, unsigned long count, bool enable) override;
  std::uint8_t Inb(std::uint16_t port) override;
  void Outb(std::uint8_t value, std::uint16_t port) override;
  int Uname(std::string& release) override;
  unsigned Geteuid() override;
  int Setpriority(int nice) override;
  int SchedSetscheduler(int policy, int rt_priority) override;
  int Modprobe(const std::string& module) override;
};

}  // namespace win
