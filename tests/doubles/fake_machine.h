// SPDX-License-Identifier: GPL-3.0-or-later
// A fake Linux machine for tests and benchmarks of the printer-port backends and the host
// stand-ins.
//
// Files are real files in a fresh temporary directory that stands for the machine's root
// (/proc/ioports, /proc/devices, /proc/sys/dev/parport/..., /dev/parportN, the lock directory
// /run/lock); the directory goes with the object. Advisory locks are the kernel's own, taken
// on the real files there, so processes forked from a test contend for them as programs do
// (a child keeps the machine's files, and its copy of the rest). The system calls are played by the
// fake: ppdev as the kernel's driver behaves (deferred registration, exclusive registration, claim,
// the control value a first claim writes, register ioctls only while claimed), ioperm with the port
// instructions it grants, identity, scheduling and the module loader. Every call is logged in
// order, spelled out ("ioctl PPWDATA 0xa5", "inb 0x379 -> 0x80", "open /dev/parport0 -> EACCES")
// and counted.
//
//   FakeMachine machine;                  // a user's machine without printer ports
//   machine.AddParport(0, 0x378);         // parport_pc found a port at 0x378
//   machine.LoadPpdev();                  // ... and ppdev gives it /dev/parport0
//   machine.AttachStatus(0x378, FakeMachine::InstantPic());
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/port/linux_system.h"

namespace win {

class FakeMachine final : public LinuxSystem {
 public:
  // What the programmer on a port answers on the status register, from the data and control
  // registers as they are now.
  using StatusAnswer = std::function<std::uint8_t(std::uint8_t data, std::uint8_t control)>;

  // A machine with the PC's usual I/O claims and no printer port; the caller is user 1000
  // without CAP_SYS_RAWIO or the right to raise its priority.
  FakeMachine();
  ~FakeMachine() override;
  FakeMachine(const FakeMachine&) = delete;
  FakeMachine& operator=(const FakeMachine&) = delete;

  // ---- Building the machine ----
  const std::filesystem::path& root() const { return root_; }
  // Writes (or replaces) a file at the absolute `path` inside the machine.
  void WriteFile(const std::string& path, const std::string& contents);
  void RemoveFile(const std::string& path);
  // A parport the kernel registered at `base`: its /proc/sys entry (ECR at base + 0x400, no
  // device active), its /proc/ioports claim and, once ppdev is loaded, /dev/parport<number>.
  void AddParport(int number, std::uint16_t base);
  // One more line of /proc/ioports.
  void AddIoPortClaim(std::uint16_t first, std::uint16_t last, const std::string& owner);
  // ppdev in the kernel: its entry in /proc/devices and a device node for every parport.
  void LoadPpdev();
  bool ppdev_loaded() const { return ppdev_loaded_; }
  // The device node of parport `number` may be opened by root only (stat says root:root 0600).
  void DenyDevice(int number);
  // A kernel driver (such as lp) registered on parport `number`: exclusive registration fails.
  void RegisterForeignDriver(int number);
  // What /proc/sys/dev/parport/parport<number>/devices/active shows ("none" when idle).
  void SetActiveDevice(int number, const std::string& name);

  // The caller's effective user (and /proc/self/status with it).
  void SetEuid(unsigned euid);
  // CAP_SYS_RAWIO: whether ioperm grants (and CapEff in /proc/self/status).
  void SetRawIo(bool allowed);

  // ---- What the port doctor reads beside ----
  // The caller is user "tech" (1000, pid 4000) and, by default, a member of group lp (7) in
  // its account and in this login. Outside lp a device node opens for root only.
  enum class LpMembership { kMember, kAddedSinceLogin, kOutside };
  void SetLpMembership(LpMembership membership);
  // What stat says of `path` (a file of the machine): mode (type and permission bits), owner
  // and group. Device nodes of parports are root:lp 0660 character devices.
  void SetFileStatus(const std::string& path, unsigned mode, unsigned uid, unsigned gid);
  // The kernel's printer driver lp on parport `number`: registered there (as
  // RegisterForeignDriver) and listed in the port's devices/.
  void LoadLp(int number);
  // Another process (`pid`, running `program`) holds this program's claim of `base`: the lock
  // file is locked, and /proc/locks and /proc/PID/comm say by whom.
  void HoldPortClaim(std::uint16_t base, int pid, const std::string& program);
  // A USB printer adapter, /dev/usb/lp<number>.
  void AddUsbPrinter(int number);
  // A PCI parallel-port controller (class 0x070102) in `slot`, with or without a driver bound.
  void AddPciParportCard(const std::string& slot, const std::string& vendor,
                         const std::string& device, bool driver);
  // parport_pc in the kernel (AddParport implies it).
  void LoadParportPc();
  // CAP_SYS_NICE: whether a higher priority or a real-time policy is granted.
  void SetSchedulingAllowed(bool allowed) { scheduling_allowed_ = allowed; }
  // What uname reports; a non-zero `error` (an errno value) makes it fail.
  void SetKernelRelease(const std::string& release, int error = 0);
  // The module loader's exit status; a successful load of "ppdev" calls LoadPpdev.
  void SetModprobeStatus(int status) { modprobe_status_ = status; }
  // The programmer on the port at `base`. Without one the status register reads 0xFF.
  void AttachStatus(std::uint16_t base, StatusAnswer answer);
  // A PIC that completes every handshake at once: status bit 7 is 1 while a request is
  // pending (control bit 0 = 0) and `final_status` with bit 7 at 0 after the release.
  static StatusAnswer InstantPic(std::uint8_t final_status = 0x00);

  // ---- Observation ----
  const std::vector<std::string>& calls() const { return calls_; }
  // The calls whose text starts with `prefix` ("ioctl", "open", "inb").
  std::vector<std::string> Calls(std::string_view prefix) const;
  // Every call but the port instructions (file reads and directory listings included).
  std::size_t SystemCalls() const { return system_calls_; }
  std::size_t PortInstructions() const { return port_instructions_; }
  void ClearCalls();
  // Without the log the calls are only counted (for benchmarks of many transfers).
  void KeepLog(bool keep) { keep_log_ = keep; }
  // The last value written to an I/O port (the kernel's writes through ppdev included); 0
  // before any.
  std::uint8_t Latch(std::uint16_t port) const;
  // Port instructions on ports no ioperm granted; the real machine would kill the process.
  int port_faults() const { return port_faults_; }
  int open_descriptors() const { return static_cast<int>(descriptors_.size()); }
  bool claimed(int number) const;
  int nice() const { return nice_; }
  // Whether the calling thread runs under a real-time policy, and its real-time priority.
  bool real_time() const { return real_time_; }
  int rt_priority() const { return rt_priority_; }

  // ---- LinuxSystem ----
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

 private:
  struct Parport {
    std::uint16_t base = 0;
    bool denied = false;
    bool foreign_driver = false;
    bool held_exclusively = false;
    int registered = 0;  // descriptors registered on the port
    int claimed_by = -1;
  };
  struct Descriptor {
    int number = -1;  // parport number of the device node
    bool exclusive = false;
    bool registered = false;
    bool claimed = false;
    int lock_fd = -1;  // a lock file's real descriptor, holding its lock
    std::string lock_path;
  };

  std::filesystem::path InMachine(const std::string& path) const;
  void Log(std::string text, bool port_instruction = false);
  std::uint8_t StatusOf(std::uint16_t base);
  bool Granted(std::uint16_t port) const;
  int PpdevIoctl(int fd, Descriptor& d, unsigned long request, void* argument);
  void AppendFile(const std::string& path, const std::string& line);
  void WriteIdentity();
  bool MayOpenDevices() const;

  std::filesystem::path root_;
  std::vector<std::string> calls_;
  bool keep_log_ = true;
  std::size_t system_calls_ = 0;
  std::size_t port_instructions_ = 0;
  int port_faults_ = 0;

  std::map<int, Parport> parports_;
  std::map<int, Descriptor> descriptors_;
  int next_fd_ = 3;
  bool ppdev_loaded_ = false;

  std::map<std::uint16_t, std::uint8_t> latches_;
  std::map<std::uint16_t, StatusAnswer> answers_;
  std::set<std::uint16_t> granted_;

  struct StatusOverride {
    unsigned mode = 0;
    unsigned uid = 0;
    unsigned gid = 0;
  };
  std::map<std::string, StatusOverride> file_status_;
  LpMembership lp_membership_ = LpMembership::kMember;
  std::vector<int> held_claims_;  // real descriptors holding other processes' claims

  unsigned euid_ = 1000;
  bool raw_io_ = false;
  bool scheduling_allowed_ = false;
  std::string kernel_release_ = "6.1.0-18-amd64";
  int uname_error_ = 0;
  int modprobe_status_ = 0;
  int nice_ = 0;
  bool real_time_ = false;
  int rt_priority_ = 0;
};

}  // namespace win
