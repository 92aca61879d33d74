// SPDX-License-Identifier: GPL-3.0-or-later
// The real machine, for reading only: /proc and /sys entries, /etc/passwd and /etc/group,
// listings of /dev, file status, the kernel release and the user id pass through; every call that
// could change something (opening a device, ioctl, ioperm, the port instructions, scheduling, the
// module loader) is refused and noted.
#pragma once

#include <cerrno>
#include <string>
#include <vector>

#include "platform/port/linux_system.h"

class ReadOnlySystem final : public win::LinuxSystem {
 public:
  explicit ReadOnlySystem(win::LinuxSystem& real) : real_(real) {}

  // What the stand-ins tried and were refused, in order.
  const std::vector<std::string>& refused() const { return refused_; }

  int ReadFile(const std::string& path, std::string& contents) override {
    if (!Readable(path)) return Refuse("read " + path, -EACCES);
    return real_.ReadFile(path, contents);
  }
  std::vector<std::string> ListDirectory(const std::string& path) override {
    if (!Readable(path) && path.rfind("/dev/", 0) != 0) {
      Refuse("list " + path, 0);
      return {};
    }
    return real_.ListDirectory(path);
  }
  // A file's status changes nothing, wherever it is.
  int Stat(const std::string& path, win::FileStatus& status) override {
    return real_.Stat(path, status);
  }
  int Open(const std::string& path, int) override { return Refuse("open " + path, -EACCES); }
  int Ioctl(int, unsigned long, void*) override { return Refuse("ioctl", -EPERM); }
  int Close(int) override { return Refuse("close", -EBADF); }
  int LockFile(const std::string& path) override { return Refuse("lock " + path, -EACCES); }
  int Ioperm(unsigned long from, unsigned long, bool) override {
    return Refuse("ioperm " + std::to_string(from), -EPERM);
  }
  std::uint8_t Inb(std::uint16_t port) override {
    Refuse("inb " + std::to_string(port), 0);
    return 0xFF;
  }
  void Outb(std::uint8_t, std::uint16_t port) override {
    Refuse("outb " + std::to_string(port), 0);
  }
  int Uname(std::string& release) override { return real_.Uname(release); }
  unsigned Geteuid() override { return real_.Geteuid(); }
  int Setpriority(int nice) override {
    return Refuse("setpriority " + std::to_string(nice), -EPERM);
  }
  int SchedSetscheduler(int, int rt_priority) override {
    return Refuse("sched_setscheduler " + std::to_string(rt_priority), -EPERM);
  }
  int Modprobe(const std::string& module) override { return Refuse("modprobe " + module, -EPERM); }

 private:
  // The kernel's entries, and the account files the port doctor reads for the user's groups.
  static bool Readable(const std::string& path) {
    return path.rfind("/proc/", 0) == 0 || path.rfind("/sys/", 0) == 0 || path == "/etc/passwd" ||
           path == "/etc/group";
  }
  int Refuse(std::string call, int result) {
    refused_.push_back(std::move(call));
    return result;
  }

  win::LinuxSystem& real_;
  std::vector<std::string> refused_;
};
