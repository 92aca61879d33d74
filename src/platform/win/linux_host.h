// SPDX-License-Identifier: GPL-3.0-or-later
// The host stand-ins on Linux: what the program's operating-system detection, priority and
// port-access driver code meet on this system.
//
// Version query. The NT family, version 10.0, with the kernel release as the service-pack
// text. No row of the program's table holds 10.0, as no row holds a current NT-family system,
// so Linux is an NT-family version the program does not recognise and it prepares the driver.
// The kernel's own numbers are never reported: kernel 5.1 would read as Windows XP.
//
// Priority. Classes and thread priorities are combined into the base priority level they make
// (1-31) and mapped onto the calling thread's scheduling: the real-time class onto SCHED_RR
// (levels 16-31 as real-time priorities 1-16, far below the kernel's own interrupt threads at
// 50), the others onto nice values (level 8, normal, is nice 0; level 15 is nice -20).
// Children never inherit a raised priority (SCHED_RESET_ON_FORK). A refused request keeps the
// current setting and returns false; nobody is told.
//
// The port-access driver. Its part is played by the kernel's own printer-port access; there is
// no giveio.sys on Linux. The driver's device "\\.\giveio" opens when the printer port at the
// configured base can be used now: the hardware port is opened (ppdev, else direct I/O) and
// stays open, as the driver's grant outlived its handle. The service control manager opens
// for root only. The "giveio" service exists once the kernel has ppdev, or once it was created
// in this run (the entry keeps the driver path it was given, which nothing reads); starting it
// loads ppdev with the kernel's module loader where ppdev is not loaded yet, and reports
// "already running" where it is. A missing driver file is the loader not finding ppdev
// (ERROR_FILE_NOT_FOUND).
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "platform/port/hardware_port.h"
#include "platform/port/linux_system.h"
#include "platform/win/device_file.h"
#include "platform/win/os_version.h"
#include "platform/win/priority.h"
#include "platform/win/service_control.h"

namespace win {

class LinuxVersion final : public VersionService {
 public:
  explicit LinuxVersion(LinuxSystem& system) : system_(system) {}
  bool Query(OSVERSIONINFOA& info) override;

 private:
  LinuxSystem& system_;
};

// The scheduling a class and thread priority come to on Linux.
struct LinuxScheduling {
  bool real_time = false;
  int rt_priority = 0;  // SCHED_RR priority when real_time
  int nice = 0;         // otherwise
  bool operator==(const LinuxScheduling&) const = default;
};
// False for a class or thread priority the program never uses.
bool SchedulingFor(std::uint32_t priority_class, int thread_priority, LinuxScheduling& out);

class LinuxPriority final : public PriorityService {
 public:
  explicit LinuxPriority(LinuxSystem& system) : system_(system) {}
  bool SetProcessClass(std::uint32_t priority_class) override;
  bool SetThreadPriority(int priority) override;

 private:
  bool Apply(std::uint32_t priority_class, int thread_priority);

  LinuxSystem& system_;
  std::uint32_t class_ = NORMAL_PRIORITY_CLASS;
  int thread_priority_ = THREAD_PRIORITY_NORMAL;
  bool real_time_applied_ = false;
};

class LinuxServiceControl final : public ServiceControlService {
 public:
  explicit LinuxServiceControl(LinuxSystem& system) : system_(system) {}
  SC_HANDLE OpenManager(const std::optional<std::string>& machine,
                        const std::optional<std::string>& database,
                        std::uint32_t desired_access) override;
  SC_HANDLE CreateService(SC_HANDLE manager, const ServiceCreation& creation) override;
  SC_HANDLE OpenService(SC_HANDLE manager, const std::string& name,
                        std::uint32_t desired_access) override;
  bool StartService(SC_HANDLE service, std::uint32_t argument_count) override;
  bool CloseServiceHandle(SC_HANDLE handle) override;

  // The driver path the service was created with in this run (empty when it was not).
  const std::string& recorded_driver_path() const { return driver_path_; }

 private:
  bool PpdevLoaded();
  SC_HANDLE NewHandle(std::set<std::uintptr_t>& into);

  LinuxSystem& system_;
  std::set<std::uintptr_t> managers_;
  std::set<std::uintptr_t> services_;
  std::uintptr_t next_handle_ = 0x100;
  bool created_ = false;
  std::string driver_path_;
};

class LinuxDevices final : public DeviceService {
 public:
  explicit LinuxDevices(HardwarePort& port) : port_(port) {}
  HANDLE OpenDevice(const DeviceOpening& opening) override;
  bool CloseDevice(HANDLE handle) override;

 private:
  HardwarePort& port_;
  std::set<std::uintptr_t> open_;
  std::uintptr_t next_handle_ = 0x100;
};

// The last error a refused printer port gives the device open.
std::uint32_t ErrorForRefusal(PortRefusal refusal);

// All of it over one LinuxSystem: the hardware port at `base_address` and the four services.
class LinuxHost {
 public:
  LinuxHost(LinuxSystem& system, const std::int32_t& base_address);
  // Puts back the fallbacks where this host's services are still installed.
  ~LinuxHost();
  LinuxHost(const LinuxHost&) = delete;
  LinuxHost& operator=(const LinuxHost&) = delete;

  // Installs the hardware port behind the port seam and the four services.
  void Install();
  void Uninstall();

  HardwarePort& port() { return port_; }
  LinuxServiceControl& service_control() { return service_control_; }

 private:
  HardwarePort port_;
  LinuxVersion version_;
  LinuxPriority priority_;
  LinuxServiceControl service_control_;
  LinuxDevices devices_;
};

// For the program's main: installs the real printer port (at the base `port_base` refers to,
// followed at every transfer, so the configured base of the settings is handed in) and the real
// Linux host stand-ins, once, for the rest of the process. Returns the host, whose port() tells
// which backend is in use or why the port was refused.
LinuxHost& InstallLinuxHost(const std::int32_t& port_base);

// For the program on the simulated programmer: the real version query and priorities, and a
// driver device that always opens, since the simulation needs no port access and the driver
// preparation has nothing to do. The port seam is the simulator's to fill.
void InstallLinuxHostForSimulation();

}  // namespace win
