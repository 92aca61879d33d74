// SPDX-License-Identifier: GPL-3.0-or-later
// The service control manager and driver services.
//
// The functions forward to the process's current `ServiceControlService`: on Linux the
// printer-port access that stands in for the port-access driver (linux_host.h), in tests a
// fake that plays every outcome. Until one is installed the manager cannot be opened
// (ERROR_ACCESS_DENIED).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/win/service_slot.h"

namespace win {

struct ScHandleTag;
// A handle of the manager or of a service; null when a call failed.
using SC_HANDLE = ScHandleTag*;

inline constexpr std::uint32_t SC_MANAGER_ALL_ACCESS = 0x000F003F;
inline constexpr std::uint32_t SERVICE_ALL_ACCESS = 0x000F01FF;
inline constexpr std::uint32_t SERVICE_KERNEL_DRIVER = 0x00000001;
inline constexpr std::uint32_t SERVICE_SYSTEM_START = 0x00000001;
inline constexpr std::uint32_t SERVICE_AUTO_START = 0x00000002;
inline constexpr std::uint32_t SERVICE_ERROR_NORMAL = 0x00000001;

// The arguments of CreateServiceA; a null text argument is an empty optional.
struct ServiceCreation {
  std::string name;
  std::optional<std::string> display_name;
  std::uint32_t desired_access = 0;
  std::uint32_t service_type = 0;
  std::uint32_t start_type = 0;
  std::uint32_t error_control = 0;
  std::optional<std::string> binary_path;
  std::optional<std::string> load_order_group;
  bool tag_requested = false;
  std::optional<std::string> dependencies;
  std::optional<std::string> account;
  std::optional<std::string> password;
};

class ServiceControlService {
 public:
  virtual ~ServiceControlService() = default;
  // Each returns null or false with the last error set when it fails.
  virtual SC_HANDLE OpenManager(const std::optional<std::string>& machine,
                                const std::optional<std::string>& database,
                                std::uint32_t desired_access) = 0;
  virtual SC_HANDLE CreateService(SC_HANDLE manager, const ServiceCreation& creation) = 0;
  virtual SC_HANDLE OpenService(SC_HANDLE manager, const std::string& name,
                                std::uint32_t desired_access) = 0;
  virtual bool StartService(SC_HANDLE service, std::uint32_t argument_count) = 0;
  virtual bool CloseServiceHandle(SC_HANDLE handle) = 0;
};

void InstallServiceControl(ServiceControlService* service);
ServiceControlService& CurrentServiceControl();
using ScopedServiceControl =
    ScopedService<ServiceControlService, InstallServiceControl, CurrentServiceControl>;

SC_HANDLE OpenSCManagerA(const char* machine_name, const char* database_name,
                         std::uint32_t desired_access);
SC_HANDLE CreateServiceA(SC_HANDLE manager, const char* service_name, const char* display_name,
                         std::uint32_t desired_access, std::uint32_t service_type,
                         std::uint32_t start_type, std::uint32_t error_control,
                         const char* binary_path_name, const char* load_order_group,
                         std::uint32_t* tag_id, const char* dependencies,
                         const char* service_start_name, const char* password);
SC_HANDLE OpenServiceA(SC_HANDLE manager, const char* service_name, std::uint32_t desired_access);
bool StartServiceA(SC_HANDLE service, std::uint32_t argument_count, const char** arguments);
bool CloseServiceHandle(SC_HANDLE handle);

// Handles are small numbers behind the pointer type; these convert both ways.
SC_HANDLE ServiceHandleFromNumber(std::uintptr_t number);
std::uintptr_t ServiceHandleNumber(SC_HANDLE handle);

}  // namespace win
