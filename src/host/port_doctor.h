// SPDX-License-Identifier: GPL-3.0-or-later
// The port doctor: what stands between the program and the programmer box on this machine, and
// the one thing to do first.
//
// It reads the machine as it is, through the LinuxSystem seam and never changing anything:
//
//   the kernel's parports    /proc/sys/dev/parport/parportN: base-addr, modes, the drivers
//                            registered on the port (devices/: lp, ppdevN) and the active one;
//                            the port's hardware driver from /sys/class/parport/parportN/device
//   ppdev                    /proc/devices, and the device files /dev/parportN (group, mode)
//   this process             /proc/self/status: pid, effective user and group, the groups of
//                            this login, CAP_SYS_RAWIO; the account's groups from /etc/passwd
//                            and /etc/group (a group added since the login is not active yet)
//   direct I/O               CAP_SYS_RAWIO and no kernel lockdown
//                            (/sys/kernel/security/lockdown)
//   port claims              the lock files of the program's port claims and /proc/locks: the
//                            pid (and /proc/PID/comm) of another Quandelscope holding a base
//   USB printer adapters     /dev/usb/lp*
//   PCI parallel-port cards  class 0x0701xx under /sys/bus/pci/devices, with or without driver
//
// Reading it all is a few dozen small file reads: the survey is made once per start (the
// program's PortDoctor takes it when it is first needed) and every verdict is worked out from
// it. `Diagnose` ends in one verdict for a base: ready (through ppdev or direct I/O), or the one
// thing to do first with the exact command to copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/port/linux_system.h"

namespace doctor {

struct ParportFacts {
  int number = 0;
  std::uint16_t base = 0;
  std::string modes;                 // "PCSPP,TRISTATE,EPP"
  std::string hardware;              // the port's driver ("parport_pc"), empty when unknown
  std::vector<std::string> drivers;  // registered on the port: "lp", "ppdev0", ...
  std::string active;                // the driver working on it now ("none" when idle)
  bool device = false;               // /dev/parportN exists
  win::FileStatus device_status;
  // Another process's claim of this base (the program's lock file): its pid and program.
  int claim_pid = 0;
  std::string claim_program;
};

struct PciParportCard {
  std::string slot;    // "0000:03:00.0"
  std::string vendor;  // "1415", four hexadecimal digits
  std::string device;  // "c118"
  bool driver = false;
};

struct MachineSurvey {
  std::vector<ParportFacts> ports;
  bool ppdev_loaded = false;
  bool parport_pc_loaded = false;
  // This process.
  int pid = 0;
  unsigned uid = 0;
  std::string user;                       // the account name, empty when unknown
  std::vector<unsigned> login_groups;     // effective group and supplementary groups
  std::vector<unsigned> account_groups;   // from /etc/passwd and /etc/group
  bool raw_io = false;                    // CAP_SYS_RAWIO in effect
  bool lockdown = false;                  // the kernel refuses port instructions to all
  std::vector<std::string> usb_printers;  // "/dev/usb/lp0"
  std::vector<PciParportCard> pci_cards;
  // Group names for the gids the survey met (for the table and the commands).
  std::vector<std::pair<unsigned, std::string>> group_names;

  std::string GroupName(unsigned gid) const;
  const ParportFacts* PortAt(std::uint16_t base) const;
};

// Reads the machine. Only reads.
MachineSurvey SurveyMachine(win::LinuxSystem& system);

enum class Verdict {
  kReadyPpdev,
  kReadyDirectIo,
  kNoPort,
  kPpdevNotLoaded,
  kNotInGroup,
  kGroupNotActive,
  kDeviceForRootOnly,
  kHeldByLp,
  kHeldByQuandelscope,
  kHeldByOtherProgram,
  kWrongBase,
  kUsbAdapterOnly,
  kPciCardWithoutDriver,
};

struct Diagnosis {
  Verdict verdict = Verdict::kNoPort;
  bool ready = false;
  std::string line;     // English, one line: "Ready: ..." or "Not ready: ..."
  std::string command;  // the command to copy first; empty when there is none
  std::string then;     // English: what follows the command, empty when nothing
  std::string cause;    // German, for the panel's message details
  std::string todo;     // German: what to do, beside the command
};

// The verdict for the port at `base`.
Diagnosis Diagnose(const MachineSurvey& survey, std::uint16_t base);

// The answer of `quandelscope --ports`: the table of the machine's ports and what else was
// found, then the verdict for `base` with its command. English, lines ending in "\n".
std::string PortsReport(const MachineSurvey& survey, std::uint16_t base);

// "0x378".
std::string HexBase(std::uint16_t base);

// The machine's port bases for the preferences' port field, one line each ("0x378 (parport0)");
// a line that says there is none where there is none. German.
std::string PortBasesTooltip(const MachineSurvey& survey);

// ---- The detailed texts of the panel's messages (German) ----

// The port set-up's two failure messages: the cause and the command.
std::string PortSetupDetails(const Diagnosis& diagnosis);

// What the status port read, told as the box's state: 0xFF and 0x00 read differently.
std::string StatusReading(bool status_read, std::uint8_t status, std::uint16_t status_port);

// What the link knew when a transfer timed out.
struct TimeoutReading {
  bool first_wait = true;  // the box never took the byte (else it never finished it)
  bool status_read = false;
  std::uint8_t status = 0;  // the last status byte read
  std::uint16_t status_port = 0;
  std::string run;  // the run of transfers under way that goes on after a failure, or empty
  std::uint32_t run_transfers = 0;
  std::uint32_t more_in_run = 0;  // its transfers after the failed one
};
// The link's time-out message's details: the status read, the machine's verdict (the cause and
// command where the port is not ready), and the messages still to come in the run.
std::string TimeoutDetails(const Diagnosis& diagnosis, const TimeoutReading& reading);

// ---- The program's doctor ----

// The doctor of a running program: the machine is surveyed once, when first needed, and the
// base is followed (the preferences may change it). Installed, it gives the detailed texts of
// the port set-up's messages and of the link's time-out message.
class PortDoctor {
 public:
  PortDoctor(win::LinuxSystem& system, const std::int32_t& base_address);
  const MachineSurvey& Survey();
  Diagnosis DiagnoseNow();
  bool surveyed() const { return survey_.has_value(); }

 private:
  win::LinuxSystem& system_;
  const std::int32_t& base_address_;
  std::optional<MachineSurvey> survey_;
};

// Installs `doctor` for the port set-up's messages (nullptr: none, they have no details). The
// program hands it to the link's time-out as well (ui/port_doctor_messages.h).
void InstallPortDoctor(PortDoctor* doctor);
PortDoctor* CurrentPortDoctor();

// The details for the port set-up's messages from the installed doctor; empty without one.
std::string InstalledPortSetupDetails();

// The machine whose files stand under `root` (a copy of /proc, /sys, /dev, /etc, /run taken
// elsewhere, or a test's tree): files, listings and file status only; everything else is
// refused.
class MachineTree final : public win::LinuxSystem {
 public:
  explicit MachineTree(std::string root) : root_(std::move(root)) {}
  int ReadFile(const std::string& path, std::string& contents) override;
  std::vector<std::string> ListDirectory(const std::string& path) override;
  int Stat(const std::string& path, win::FileStatus& status) override;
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
  std::string root_;
  win::RealLinuxSystem real_;
};

}  // namespace doctor
