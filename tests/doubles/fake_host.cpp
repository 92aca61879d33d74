// SPDX-License-Identifier: GPL-3.0-or-later
#include "doubles/fake_host.h"

#include <cstdio>
#include <cstring>

#include "platform/win/last_error.h"

namespace win {
namespace {

// The digits are unpadded and lower case, so a test that compares the call log must write 256 as
// "0x100", not "0x00000100".
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

}  // namespace

// Playing a version also lifts an earlier FailVersionQuery, so whichever of the two was called
// last decides what Query does.
void FakeHost::PlayVersion(std::uint32_t platform_id, std::uint32_t major, std::uint32_t minor,
                           const std::string& service_pack, std::uint32_t build) {
  version_ = {};
  version_.dwPlatformId = platform_id;
  version_.dwMajorVersion = major;
  version_.dwMinorVersion = minor;
  version_.dwBuildNumber = build;
  // At most size - 1 characters are copied into the zeroed structure, so the last byte stays 0 and
  // an overlong service pack is cut but still terminated.
  std::strncpy(version_.szCSDVersion, service_pack.c_str(), sizeof version_.szCSDVersion - 1);
  version_set_ = true;
  version_fails_ = false;
}

bool FakeHost::Query(OSVERSIONINFOA& info) {
  // The call is logged before its outcome is decided, here and in the other services, so failed
  // calls show in the log too.
  calls_.push_back("GetVersionExA");
  if (version_fails_) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return false;
  }
  // With no version played, the first query plays the default one; the build number 2600 comes
  // from the default argument in the header.
  if (!version_set_) PlayVersion(VER_PLATFORM_WIN32_NT, 5, 1, "");
  info = version_;
  return true;
}

bool FakeHost::SetProcessClass(std::uint32_t priority_class) {
  calls_.push_back("SetPriorityClass " + Hex(priority_class));
  // A refusal returns before the assignment, so priority_class() still reports the last class that
  // was granted.
  if (refuse_priority) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  priority_class_ = priority_class;
  return true;
}

bool FakeHost::SetThreadPriority(int priority) {
  calls_.push_back("SetThreadPriority " + std::to_string(priority));
  if (refuse_priority) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  thread_priority_ = priority;
  return true;
}

// Managers, services and devices draw their numbers from one counter that only goes up. A number
// therefore belongs to one kind at most, and a closed handle is never mistaken for a newer one.
SC_HANDLE FakeHost::NewHandle(std::set<std::uintptr_t>& into) {
  const std::uintptr_t number = next_handle_++;
  into.insert(number);
  return ServiceHandleFromNumber(number);
}

bool FakeHost::IsManager(SC_HANDLE handle) const {
  return managers_.count(ServiceHandleNumber(handle)) != 0;
}

SC_HANDLE FakeHost::OpenManager(const std::optional<std::string>& machine,
                                const std::optional<std::string>& database,
                                std::uint32_t desired_access) {
  calls_.push_back("OpenSCManagerA");
  // The arguments are recorded ahead of the administrator check, so a test can inspect them after
  // a refused open as well.
  manager_access_ = desired_access;
  manager_machine_given_ = machine.has_value();
  manager_database_given_ = database.has_value();
  if (!administrator) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return NewHandle(managers_);
}

SC_HANDLE FakeHost::CreateService(SC_HANDLE manager, const ServiceCreation& creation) {
  calls_.push_back("CreateServiceA " + creation.name);
  last_creation_ = creation;
  // The order of the checks decides which error wins: a bad manager handle, then the forced error,
  // then the service that already exists.
  if (!IsManager(manager)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (create_error != 0) {
    SetLastError(create_error);
    return nullptr;
  }
  if (service_installed) {
    SetLastError(ERROR_SERVICE_EXISTS);
    return nullptr;
  }
  // The flag outlives the returned handle: closing the handle does not remove the service, so a
  // second creation fails.
  service_installed = true;
  return NewHandle(services_);
}

SC_HANDLE FakeHost::OpenService(SC_HANDLE manager, const std::string& name,
                                std::uint32_t desired_access) {
  calls_.push_back("OpenServiceA " + name);
  open_service_access_ = desired_access;
  if (!IsManager(manager)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (open_service_error != 0) {
    SetLastError(open_service_error);
    return nullptr;
  }
  if (!service_installed) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  return NewHandle(services_);
}

bool FakeHost::StartService(SC_HANDLE service, std::uint32_t argument_count) {
  calls_.push_back("StartServiceA");
  start_argument_count_ = argument_count;
  if (services_.count(ServiceHandleNumber(service)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // The forced error takes precedence over the model, and a running driver is reported before a
  // missing file. The driver is marked as running only if none of the three applies.
  std::uint32_t error = start_error;
  if (error == 0 && driver_running) error = ERROR_SERVICE_ALREADY_RUNNING;
  if (error == 0 && !driver_file_present) error = ERROR_FILE_NOT_FOUND;
  if (error != 0) {
    SetLastError(error);
    return false;
  }
  driver_running = true;
  return true;
}

bool FakeHost::CloseServiceHandle(SC_HANDLE handle) {
  const std::uintptr_t number = ServiceHandleNumber(handle);
  // The count returned by erase both tests and removes the handle, so closing the same one twice
  // ends in ERROR_INVALID_HANDLE.
  if (managers_.erase(number) != 0) {
    calls_.push_back("CloseServiceHandle manager");
    return true;
  }
  if (services_.erase(number) != 0) {
    calls_.push_back("CloseServiceHandle service");
    return true;
  }
  calls_.push_back("CloseServiceHandle ?");
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

HANDLE FakeHost::OpenDevice(const DeviceOpening& opening) {
  calls_.push_back("CreateFileA " + opening.name);
  device_openings_.push_back(opening);
  bool opens = driver_running;
  // Each opening uses up one scripted answer. With {false, true}, the first opening fails, the
  // second succeeds and the third follows driver_running again.
  if (!device_opens.empty()) {
    opens = device_opens.front();
    device_opens.pop_front();
  }
  if (!opens) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    // A failed device opening is reported by INVALID_HANDLE_VALUE, not by the null pointer that
    // the service calls return.
    return INVALID_HANDLE_VALUE;
  }
  const std::uintptr_t number = next_handle_++;
  devices_.insert(number);
  return reinterpret_cast<HANDLE>(number);
}

bool FakeHost::CloseDevice(HANDLE handle) {
  calls_.push_back("CloseHandle");
  if (devices_.erase(reinterpret_cast<std::uintptr_t>(handle)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

}  // namespace win
