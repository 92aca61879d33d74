// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/port_driver.h"

#include <filesystem>
#include <system_error>

#include "host/os_detect.h"
#include "host/port_doctor.h"
#include "platform/win/device_file.h"
#include "platform/win/last_error.h"
#include "settings/notice.h"
#include "settings/settings.h"

// Gets port access at start-up by opening the driver's device, and turns to the service control
// manager only when that first open fails. PreparePortDriver then fills ServiceManager, through
// which InstallDriverService and StartDriverService work, so it must be open before either is
// called. BuildDriverPath supplies the file path and service name they take, and a second open of
// the device decides whether the failure box appears.
win::SC_HANDLE ServiceManager = nullptr;

namespace {

constexpr char kDriverFileName[] = "giveio.sys";
constexpr char kDriverDevice[] = "\\\\.\\giveio";
constexpr char kPathSeparator = '/';

constexpr char kNoServiceManagerMessage[] =
    "Keine Verbindung zum ServiceControlManager möglich.\n\nDer 'giveio.sys' Treiber kann nicht "
    "von Usern installiert werden.\n\nDas kann nur der Administrator !\n\nDieses Programm bitte "
    "einmal als Administrator starten.\nDanach ist der Treiber installiert und das Programm\n"
    "kann auch von Usern benutzt werden.\n";
constexpr char kInstalledMessage[] = "'giveio.sys' Driver installed !";
constexpr char kInstalledNotStartedMessage[] =
    "Driver installed but not started !\nWe will try to do this now.";
constexpr char kAlreadyStartedMessage[] = "'giveio.sys' Driver already started !";
constexpr char kNotStartedMessage[] = "'giveio.sys' Driver has not been started !";
constexpr char kStartedMessage[] = "'giveio.sys' Driver started !";
constexpr char kDeviceFailedMessage[] = "'giveio.sys' Devicetreiber konnte nicht geladen werden\n";

// XP and Server 2003 start the driver with the system, the earlier ones automatically.
constexpr int kFirstSystemStartClass = 7;

// Opens the driver's device for reading, unshared, and closes it again at once: the access it
// grants stays. True when it opened.
bool OpenDriverDevice() {
  // Share mode 0 makes this an exclusive open, and OPEN_EXISTING is required for a device.
  const win::HANDLE device =
      win::CreateFileA(kDriverDevice, win::GENERIC_READ, 0, nullptr, win::OPEN_EXISTING,
                       win::FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFileA reports failure with INVALID_HANDLE_VALUE, not null, so a null test would miss it.
  if (device == win::INVALID_HANDLE_VALUE) return false;
  win::CloseHandle(device);
  return true;
}

bool Debugging() {
  return Settings.DebugNT == 1;
}

}  // namespace

int PreparePortDriver() {
  // On a machine where the driver already runs this is the whole job, and no administrator right
  // is needed.
  if (OpenDriverDevice()) return 0;

  // Full access includes the right to create services, which Windows normally refuses to ordinary
  // users; the open then gives null.
  ServiceManager = win::OpenSCManagerA(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS);
  if (ServiceManager == nullptr) {
    // The text stays; where the port doctor knows what really stands in the way, it says so
    // in the box's details.
    PlainMessage(kNoServiceManagerMessage, doctor::InstalledPortSetupDetails());
    return kNoServiceManager;
  }

  std::string path;
  std::string name;
  BuildDriverPath(path, name);

  // Whatever the installation says, the start is tried: a service that exists already is what
  // every later run of a stopped driver finds.
  const std::uint32_t installed = InstallDriverService(path, name);
  if (Debugging()) {
    if (installed == 0) PlainMessage(kInstalledMessage);
    if (installed == win::ERROR_SERVICE_NOT_ACTIVE) PlainMessage(kInstalledNotStartedMessage);
  }

  const std::uint32_t started = StartDriverService(name);
  if (Debugging()) {
    if (started == win::ERROR_SERVICE_ALREADY_RUNNING) PlainMessage(kAlreadyStartedMessage);
    if (started == win::ERROR_SERVICE_NOT_ACTIVE) PlainMessage(kNotStartedMessage);
    if (started == 0) PlainMessage(kStartedMessage);
  }

  // This open is the real test of success: the codes in `installed` and `started` only choose
  // debug boxes and never change the return value.
  if (!OpenDriverDevice()) PlainMessage(kDeviceFailedMessage, doctor::InstalledPortSetupDetails());
  return 0;
}

void BuildDriverPath(std::string& path, std::string& name) {
  std::error_code error;
  // The error_code overload doesn't throw; on failure the directory is empty and the path becomes
  // "/giveio.sys".
  const std::string directory = std::filesystem::current_path(error).string();
  path = directory + kPathSeparator + kDriverFileName;
  const std::string file = kDriverFileName;
  // The last dot of "giveio.sys" is at index 6, so the first six characters, "giveio", remain.
  name = file.substr(0, file.rfind('.'));
}

std::uint32_t InstallDriverService(const std::string& path, const std::string& name) {
  // An OsClass of 6 gives the automatic start, 7 the system start.
  const std::uint32_t start_type =
      OsClass < kFirstSystemStartClass ? win::SERVICE_AUTO_START : win::SERVICE_SYSTEM_START;
  const win::SC_HANDLE service =
      win::CreateServiceA(ServiceManager, name.c_str(), name.c_str(), win::SERVICE_ALL_ACCESS,
                          win::SERVICE_KERNEL_DRIVER, start_type, win::SERVICE_ERROR_NORMAL,
                          path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  // An existing service also ends here, with its error code; its stored path and start type stay
  // unchanged.
  if (service == nullptr) return win::GetLastError();
  // Closing the handle leaves the service installed; StartDriverService opens it again by name.
  win::CloseServiceHandle(service);
  return 0;
}

std::uint32_t StartDriverService(const std::string& name) {
  const win::SC_HANDLE service =
      win::OpenServiceA(ServiceManager, name.c_str(), win::SERVICE_ALL_ACCESS);
  if (service == nullptr) return win::GetLastError();
  std::uint32_t result = 0;
  // The error code is taken before the handle is closed, because a later call may overwrite it.
  if (!win::StartServiceA(service, 0, nullptr)) result = win::GetLastError();
  win::CloseServiceHandle(service);
  return result;
}
