// SPDX-License-Identifier: GPL-3.0-or-later
// A fake host for tests: the version query, the priority calls, the service control manager
// and the driver's device, with every outcome the program must handle, and a log of the calls.
//
//   ScopedFakeHost host;                            // installed for the scope
//   host.PlayVersion(VER_PLATFORM_WIN32_NT, 5, 1, "Service Pack 2");
//   host.service_installed = true;                  // installed before, but stopped
//   DetectOs();
//   EXPECT_EQ(host.calls(), (std::vector<std::string>{"CreateFileA \\\\.\\giveio", ...}));
//
// The driver is a small model of a service database: the device opens while the driver runs;
// creating the service fails with ERROR_SERVICE_EXISTS once it exists; starting it fails with
// ERROR_SERVICE_ALREADY_RUNNING while it runs and with ERROR_FILE_NOT_FOUND when the driver
// file is missing. Forced errors and a script of device opens play anything else.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/win/device_file.h"
#include "platform/win/os_version.h"
#include "platform/win/priority.h"
#include "platform/win/service_control.h"

namespace win {

class FakeHost : public VersionService,
                 public PriorityService,
                 public ServiceControlService,
                 public DeviceService {
 public:
  // ---- Version ----
  // The version the query reports (by default: Windows XP, no service pack).
  void PlayVersion(std::uint32_t platform_id, std::uint32_t major, std::uint32_t minor,
                   const std::string& service_pack, std::uint32_t build = 2600);
  // The query fails (ERROR_CALL_NOT_IMPLEMENTED).
  void FailVersionQuery() { version_fails_ = true; }

  // ---- The driver ----
  bool administrator = true;        // the service control manager opens
  bool service_installed = false;   // the driver service exists
  bool driver_running = false;      // the driver runs: its device opens
  bool driver_file_present = true;  // starting the service finds the driver file
  // Errors forced over the model, 0 for none.
  std::uint32_t create_error = 0;        // CreateServiceA fails with this
  std::uint32_t open_service_error = 0;  // OpenServiceA fails with this
  std::uint32_t start_error = 0;         // StartServiceA fails with this
  // Whether each device open succeeds, front first; when empty it follows `driver_running`.
  std::deque<bool> device_opens;

  // ---- Priority ----
  bool refuse_priority = false;  // every priority request fails (ERROR_ACCESS_DENIED)

  // ---- Observation ----
  // Every call in order: "GetVersionExA", "CreateFileA <name>", "CloseHandle",
  // "OpenSCManagerA", "CreateServiceA <name>", "OpenServiceA <name>", "StartServiceA",
  // "CloseServiceHandle manager" / "CloseServiceHandle service", "SetPriorityClass 0x100",
  // "SetThreadPriority 15".
  const std::vector<std::string>& calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  // The arguments of the last CreateServiceA, OpenSCManagerA, OpenServiceA and CreateFileA.
  const std::optional<ServiceCreation>& last_creation() const { return last_creation_; }
  std::uint32_t manager_access() const { return manager_access_; }
  bool manager_machine_given() const { return manager_machine_given_; }
  bool manager_database_given() const { return manager_database_given_; }
  std::uint32_t open_service_access() const { return open_service_access_; }
  std::uint32_t start_argument_count() const { return start_argument_count_; }
  const std::vector<DeviceOpening>& device_openings() const { return device_openings_; }
  // Handles handed out and not closed yet.
  int open_managers() const { return static_cast<int>(managers_.size()); }
  int open_services() const { return static_cast<int>(services_.size()); }
  int open_devices() const { return static_cast<int>(devices_.size()); }
  std::uint32_t priority_class() const { return priority_class_; }
  int thread_priority() const { return thread_priority_; }

  // ---- The services ----
  bool Query(OSVERSIONINFOA& info) override;
  bool SetProcessClass(std::uint32_t priority_class) override;
  bool SetThreadPriority(int priority) override;
  SC_HANDLE OpenManager(const std::optional<std::string>& machine,
                        const std::optional<std::string>& database,
                        std::uint32_t desired_access) override;
  SC_HANDLE CreateService(SC_HANDLE manager, const ServiceCreation& creation) override;
  SC_HANDLE OpenService(SC_HANDLE manager, const std::string& name,
                        std::uint32_t desired_access) override;
  bool StartService(SC_HANDLE service, std::uint32_t argument_count) override;
  bool CloseServiceHandle(SC_HANDLE handle) override;
  HANDLE OpenDevice(const DeviceOpening& opening) override;
  bool CloseDevice(HANDLE handle) override;

 private:
  SC_HANDLE NewHandle(std::set<std::uintptr_t>& into);
  bool IsManager(SC_HANDLE handle) const;

  OSVERSIONINFOA version_{};
  bool version_set_ = false;
  bool version_fails_ = false;

  std::vector<std::string> calls_;
  std::optional<ServiceCreation> last_creation_;
  std::uint32_t manager_access_ = 0;
  bool manager_machine_given_ = false;
  bool manager_database_given_ = false;
  std::uint32_t open_service_access_ = 0;
  std::uint32_t start_argument_count_ = 0;
  std::vector<DeviceOpening> device_openings_;
  std::set<std::uintptr_t> managers_;
  std::set<std::uintptr_t> services_;
  std::set<std::uintptr_t> devices_;
  std::uintptr_t next_handle_ = 0x100;
  std::uint32_t priority_class_ = NORMAL_PRIORITY_CLASS;
  int thread_priority_ = THREAD_PRIORITY_NORMAL;
};

// A fake host installed as the process's version, priority, service-control and device
// services for the life of a scope.
class ScopedFakeHost : public FakeHost {
 public:
  ScopedFakeHost()
      : version_scope_(*this),
        priority_scope_(*this),
        service_scope_(*this),
        device_scope_(*this) {}

 private:
  ScopedVersionService version_scope_;
  ScopedPriorityService priority_scope_;
  ScopedServiceControl service_scope_;
  ScopedDeviceService device_scope_;
};

}  // namespace win
