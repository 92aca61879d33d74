// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/service_control.h"

#include "platform/win/last_error.h"

namespace win {
namespace {

// Turns the C-style service calls into calls on one process-wide ServiceControlService. The free
// functions convert null text to empty optionals, refuse a null service name themselves, and pass
// everything else to whatever CurrentServiceControl returns at that moment. Handles go through
// unchecked, so their meaning belongs to the installed service, and one obtained before another
// service is installed reaches the new one afterwards.
std::optional<std::string> Text(const char* text) {
  // Null and "" stay distinct: null gives no value, "" gives an optional that holds an empty
  // string.
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

// The service in force until another is installed. It never gives out a handle, so whatever handle
// the other calls receive, null included, is answered with ERROR_INVALID_HANDLE.
class NoServiceControl final : public ServiceControlService {
 public:
  SC_HANDLE OpenManager(const std::optional<std::string>&, const std::optional<std::string>&,
                        std::uint32_t) override {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  SC_HANDLE CreateService(SC_HANDLE, const ServiceCreation&) override { return BadHandle(); }
  SC_HANDLE OpenService(SC_HANDLE, const std::string&, std::uint32_t) override {
    return BadHandle();
  }
  // BadHandle is called for the last error it sets; the comparison turns its null into false.
  bool StartService(SC_HANDLE, std::uint32_t) override { return BadHandle() != nullptr; }
  bool CloseServiceHandle(SC_HANDLE) override { return BadHandle() != nullptr; }

 private:
  static SC_HANDLE BadHandle() {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
};

NoServiceControl no_service_control;
// The slot takes the refusing service at construction, so CurrentServiceControl has an object to
// return before any InstallServiceControl.
ServiceSlot<ServiceControlService> service_control_slot{no_service_control};

}  // namespace

void InstallServiceControl(ServiceControlService* service) {
  service_control_slot.Install(service);
}

ServiceControlService& CurrentServiceControl() {
  return service_control_slot.Current();
}

SC_HANDLE OpenSCManagerA(const char* machine_name, const char* database_name,
                         std::uint32_t desired_access) {
  return CurrentServiceControl().OpenManager(Text(machine_name), Text(database_name),
                                             desired_access);
}

SC_HANDLE CreateServiceA(SC_HANDLE manager, const char* service_name, const char* display_name,
                         std::uint32_t desired_access, std::uint32_t service_type,
                         std::uint32_t start_type, std::uint32_t error_control,
                         const char* binary_path_name, const char* load_order_group,
                         std::uint32_t* tag_id, const char* dependencies,
                         const char* service_start_name, const char* password) {
  // Refused before the assignment to creation.name, since a std::string must not be built from a
  // null pointer. The service therefore always receives a name, though it may be empty.
  if (service_name == nullptr) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  ServiceCreation creation;
  creation.name = service_name;
  creation.display_name = Text(display_name);
  creation.desired_access = desired_access;
  creation.service_type = service_type;
  creation.start_type = start_type;
  creation.error_control = error_control;
  creation.binary_path = Text(binary_path_name);
  creation.load_order_group = Text(load_order_group);
  // Only whether a tag is wanted is passed on; the pointer itself does not reach the service.
  creation.tag_requested = tag_id != nullptr;
  creation.dependencies = Text(dependencies);
  creation.account = Text(service_start_name);
  creation.password = Text(password);
  return CurrentServiceControl().CreateService(manager, creation);
}

SC_HANDLE OpenServiceA(SC_HANDLE manager, const char* service_name, std::uint32_t desired_access) {
  // The call below converts the name to std::string implicitly, which null would break.
  if (service_name == nullptr) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  return CurrentServiceControl().OpenService(manager, service_name, desired_access);
}

bool StartServiceA(SC_HANDLE service, std::uint32_t argument_count, const char**) {
  // Kernel drivers take no start arguments; only their number is passed on.
  return CurrentServiceControl().StartService(service, argument_count);
}

bool CloseServiceHandle(SC_HANDLE handle) {
  return CurrentServiceControl().CloseServiceHandle(handle);
}

SC_HANDLE ServiceHandleFromNumber(std::uintptr_t number) {
  // The number becomes the pointer's value and is never dereferenced here. 0 gives the null
  // handle, which callers read as failure, so a service should number its handles from 1.
  return reinterpret_cast<SC_HANDLE>(number);
}

std::uintptr_t ServiceHandleNumber(SC_HANDLE handle) {
  return reinterpret_cast<std::uintptr_t>(handle);
}

}  // namespace win
