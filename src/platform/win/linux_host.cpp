// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/linux_host.h"

#include <sched.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <sstream>

#include "platform/port/port_io.h"
#include "platform/win/last_error.h"

namespace win {
namespace {

// Answers the Windows-style version, priority, service and device calls through a LinuxSystem.
// LinuxHost owns the hardware port and one service of each kind, and Install puts them behind the
// process-wide slots that the free functions read. A refused request leaves its reason in the
// thread's last error. The device service borrows the host's port, so opening the device is what
// acquires the printer port. The simulation setup uses a device that needs no port.
constexpr std::uint32_t kReportedMajorVersion = 10;
constexpr std::uint32_t kReportedMinorVersion = 0;

constexpr char kDriverServiceName[] = "giveio";
constexpr char kDriverDeviceName[] = "\\\\.\\giveio";
constexpr char kPpdevModule[] = "ppdev";
constexpr char kDevicesFile[] = "/proc/devices";

// Windows base priority levels: the class gives the base, the thread priority moves it.
constexpr int kNormalClassBase = 8;
constexpr int kHighClassBase = 13;
constexpr int kRealtimeClassBase = 24;
constexpr int kHighestNonRealtimeLevel = 15;
constexpr int kHighestRealtimeLevel = 31;
constexpr int kLowestRealtimeLevel = 16;
// Nice values run from 19 (lowest) to -20 (highest).
constexpr int kHighestNice = -20;

bool EqualNoCase(const std::string& a, const char* b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    // tolower is undefined for negative values other than EOF, so a char with its high bit set
    // must pass through unsigned char.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

// ---- Version ----

bool LinuxVersion::Query(OSVERSIONINFOA& info) {
  info.dwMajorVersion = kReportedMajorVersion;
  info.dwMinorVersion = kReportedMinorVersion;
  info.dwBuildNumber = 0;
  info.dwPlatformId = VER_PLATFORM_WIN32_NT;
  // Without a kernel release the service-pack text is empty; the version is ours either way.
  std::string release;
  if (system_.Uname(release) != 0) release.clear();
  const std::size_t length = std::min(release.size(), sizeof info.szCSDVersion - 1);
  std::memcpy(info.szCSDVersion, release.data(), length);
  info.szCSDVersion[length] = '\0';
  return true;
}

// ---- Priority ----

bool SchedulingFor(std::uint32_t priority_class, int thread_priority, LinuxScheduling& out) {
  int base = 0;
  switch (priority_class) {
    case NORMAL_PRIORITY_CLASS:
      base = kNormalClassBase;
      break;
    case HIGH_PRIORITY_CLASS:
      base = kHighClassBase;
      break;
    case REALTIME_PRIORITY_CLASS:
      base = kRealtimeClassBase;
      break;
    default:
      return false;
  }
  const bool real_time = priority_class == REALTIME_PRIORITY_CLASS;
  int level = 0;
  switch (thread_priority) {
    case THREAD_PRIORITY_NORMAL:
      level = base;
      break;
    case THREAD_PRIORITY_HIGHEST:
      // The high class gives 13 + 2 = 15, the same level as time-critical; the real-time class
      // gives 24 + 2 = 26.
      level = base + 2;
      break;
    // Time-critical is the top of the class's range, whatever its base.
    case THREAD_PRIORITY_TIME_CRITICAL:
      level = real_time ? kHighestRealtimeLevel : kHighestNonRealtimeLevel;
      break;
    default:
      return false;
  }
  // Written only after both switches accept their value, so a rejected pair leaves the caller's
  // struct as it was.
  out = {};
  out.real_time = real_time;
  if (real_time) {
    // Level 16 becomes 1, so the real-time base 24 gives 9 and time-critical, level 31, gives 16.
    out.rt_priority = level - kLowestRealtimeLevel + 1;
  } else {
    // Level 8 is nice 0 and level 15 nice -20, in even steps.
    const double steps = level - kNormalClassBase;
    const double span = kHighestNonRealtimeLevel - kNormalClassBase;
    // The high class at normal thread priority is level 13: 5 * -20 / 7 is -14.29, which rounds to
    // nice -14.
    out.nice = static_cast<int>(std::lround(steps * kHighestNice / span));
  }
  return true;
}

bool LinuxPriority::SetProcessClass(std::uint32_t priority_class) {
  return Apply(priority_class, thread_priority_);
}

bool LinuxPriority::SetThreadPriority(int priority) {
  return Apply(class_, priority);
}

// Both setters come here with the remembered other half, so each change maps the whole pair again.
// Real-time class followed by time-critical thread asks for SCHED_RR priority 9, then 16. An
// unknown value fails before it is stored, so the remembered pair can always be mapped.
bool LinuxPriority::Apply(std::uint32_t priority_class, int thread_priority) {
  LinuxScheduling target;
  if (!SchedulingFor(priority_class, thread_priority, target)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // What was asked for is remembered even when refused: the other half of the pair combines
  // with it, as the class and the thread priority do on Windows.
  class_ = priority_class;
  thread_priority_ = thread_priority;
  bool granted = false;
  if (target.real_time) {
    granted = system_.SchedSetscheduler(SCHED_RR | SCHED_RESET_ON_FORK, target.rt_priority) == 0;
    // A later refusal leaves the earlier real-time grant in force, so the flag must stay set for
    // the way back.
    real_time_applied_ = real_time_applied_ || granted;
  } else {
    granted = true;
    // Linux ignores the nice value of a SCHED_RR thread, so the policy goes back first. If that
    // fails, the flag stays set and the next ordinary request tries again.
    if (real_time_applied_) {
      granted = system_.SchedSetscheduler(SCHED_OTHER | SCHED_RESET_ON_FORK, 0) == 0;
      real_time_applied_ = !granted;
    }
    granted = granted && system_.Setpriority(target.nice) == 0;
  }
  if (!granted) SetLastError(ERROR_ACCESS_DENIED);
  return granted;
}

// ---- Service control ----

SC_HANDLE LinuxServiceControl::NewHandle(std::set<std::uintptr_t>& into) {
  // Managers and services draw from one counter, so a number is in at most one set and a manager
  // handle does not pass as a service.
  const std::uintptr_t number = next_handle_++;
  into.insert(number);
  return ServiceHandleFromNumber(number);
}

bool LinuxServiceControl::PpdevLoaded() {
  // ppdev registers its character major under its own name, as a module or built in.
  std::string devices;
  if (system_.ReadFile(kDevicesFile, devices) != 0) return false;
  std::istringstream lines(devices);
  std::string line;
  while (std::getline(lines, line)) {
    // Block majors are listed in the same number-and-name form, so the scan must stop at their
    // heading to match character devices only.
    if (line.rfind("Block devices:", 0) == 0) break;
    std::istringstream fields(line);
    std::string major, name;
    if (fields >> major >> name && name == kPpdevModule) return true;
  }
  return false;
}

SC_HANDLE LinuxServiceControl::OpenManager(const std::optional<std::string>&,
                                           const std::optional<std::string>&, std::uint32_t) {
  if (system_.Geteuid() != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return NewHandle(managers_);
}

SC_HANDLE LinuxServiceControl::CreateService(SC_HANDLE manager, const ServiceCreation& creation) {
  if (managers_.count(ServiceHandleNumber(manager)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The port-access driver is the only service there is.
  if (!EqualNoCase(creation.name, kDriverServiceName) ||
      creation.service_type != SERVICE_KERNEL_DRIVER) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  // With ppdev present the service counts as existing although nothing created it here;
  // OpenService accepts the name under the same condition.
  if (created_ || PpdevLoaded()) {
    SetLastError(ERROR_SERVICE_EXISTS);
    return nullptr;
  }
  // Closing the handle does not clear this, so OpenService still finds the entry afterwards.
  created_ = true;
  driver_path_ = creation.binary_path.value_or("");
  return NewHandle(services_);
}

SC_HANDLE LinuxServiceControl::OpenService(SC_HANDLE manager, const std::string& name,
                                           std::uint32_t) {
  if (managers_.count(ServiceHandleNumber(manager)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!EqualNoCase(name, kDriverServiceName) || !(created_ || PpdevLoaded())) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  return NewHandle(services_);
}

bool LinuxServiceControl::StartService(SC_HANDLE service, std::uint32_t) {
  if (services_.count(ServiceHandleNumber(service)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // Looked up at each start instead of remembered, because the module can be loaded or unloaded
  // from outside.
  if (PpdevLoaded()) {
    SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
    return false;
  }
  if (system_.Modprobe(kPpdevModule) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  return true;
}

bool LinuxServiceControl::CloseServiceHandle(SC_HANDLE handle) {
  const std::uintptr_t number = ServiceHandleNumber(handle);
  // erase returns the number of entries removed, and services are tried only when no manager
  // matched. Closing the same handle twice finds neither and fails.
  if (managers_.erase(number) == 0 && services_.erase(number) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

// ---- The driver's device ----

std::uint32_t ErrorForRefusal(PortRefusal refusal) {
  switch (refusal) {
    case PortRefusal::kNone:
      return ERROR_SUCCESS;
    case PortRefusal::kNoPrinterPort:
      return ERROR_FILE_NOT_FOUND;
    case PortRefusal::kOtherDevice:
      return ERROR_ACCESS_DENIED;
    case PortRefusal::kNoPermission:
      return ERROR_ACCESS_DENIED;
    case PortRefusal::kBusy:
      return ERROR_SHARING_VIOLATION;
  }
  return ERROR_FILE_NOT_FOUND;
}

HANDLE LinuxDevices::OpenDevice(const DeviceOpening& opening) {
  if (!EqualNoCase(opening.name, kDriverDeviceName)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // The port is acquired before a number is issued, so a refused opening adds no handle.
  const PortRefusal refusal = port_.Acquire();
  if (refusal != PortRefusal::kNone) {
    SetLastError(ErrorForRefusal(refusal));
    return INVALID_HANDLE_VALUE;
  }
  const std::uintptr_t number = next_handle_++;
  open_.insert(number);
  // The handle is a plain number, not a file descriptor, so only CloseDevice can make sense of it.
  return reinterpret_cast<HANDLE>(number);
}

bool LinuxDevices::CloseDevice(HANDLE handle) {
  // The port stays open: access granted by the device outlives its handle.
  if (open_.erase(reinterpret_cast<std::uintptr_t>(handle)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

// ---- All of it ----

LinuxHost::LinuxHost(LinuxSystem& system, const std::int32_t& base_address)
    : port_(system, base_address),
      version_(system),
      priority_(system),
      service_control_(system),
      devices_(port_) {}

// The body runs before the members are destroyed, so slots still pointing at them are reset while
// the services exist.
LinuxHost::~LinuxHost() {
  Uninstall();
}

void LinuxHost::Install() {
  InstallPort(&port_);
  InstallVersionService(&version_);
  InstallPriorityService(&priority_);
  InstallServiceControl(&service_control_);
  InstallDeviceService(&devices_);
}

void LinuxHost::Uninstall() {
  // Each slot is compared on its own, so a service that someone else installed after this host
  // stays in place. A second call finds nothing of ours and changes nothing.
  if (&CurrentPort() == &port_) InstallPort(nullptr);
  if (&CurrentVersionService() == &version_) InstallVersionService(nullptr);
  if (&CurrentPriorityService() == &priority_) InstallPriorityService(nullptr);
  if (&CurrentServiceControl() == &service_control_) InstallServiceControl(nullptr);
  if (&CurrentDeviceService() == &devices_) InstallDeviceService(nullptr);
}

namespace {

// The driver's device of a program without a real port: it is always there.
class AlwaysOpenDevice final : public DeviceService {
 public:
  HANDLE OpenDevice(const DeviceOpening& opening) override {
    if (!EqualNoCase(opening.name, kDriverDeviceName)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    // One fixed handle serves every opening and no count is kept, so closing it repeatedly also
    // succeeds.
    return reinterpret_cast<HANDLE>(kHandle);
  }
  bool CloseDevice(HANDLE handle) override {
    if (handle == reinterpret_cast<HANDLE>(kHandle)) return true;
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }

 private:
  static constexpr std::uintptr_t kHandle = 0x100;
};

}  // namespace

void InstallLinuxHostForSimulation() {
  // Statics are destroyed in reverse order of construction, so the system must come first to
  // outlive the services that refer to it. The service control slot is left as it is.
  static RealLinuxSystem system;
  static LinuxVersion version(system);
  static LinuxPriority priority(system);
  static AlwaysOpenDevice devices;
  InstallVersionService(&version);
  InstallPriorityService(&priority);
  InstallDeviceService(&devices);
}

LinuxHost& InstallLinuxHost(const std::int32_t& port_base) {
  static RealLinuxSystem system;
  // Built on the first call only: a later call with another variable reinstalls the same host,
  // still bound to the first one. That variable must live as long as the host.
  static LinuxHost host(system, port_base);
  host.Install();
  return host;
}

}  // namespace win
