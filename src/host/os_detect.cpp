// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/os_detect.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include "host/port_driver.h"
#include "platform/win/os_version.h"
#include "platform/win/priority.h"
#include "settings/notice.h"
#include "settings/settings.h"

// Finds out which Windows runs and sets the scheduling priority to match. DetectOs resets OsClass,
// asks for the version, lets Classify look it up in kOsRows and, on the NT platform, prepares the
// port driver. RaisePriority reads the class left in OsClass, so DetectOs has to run first: a
// class of 0 counts as not NT and gets the real-time priorities.
int OsClass = 0;

namespace {

constexpr char kOsNotRecognisedMessage[] = "Operating System nicht erkannt !";

struct OsRow {
  int os_class;
  std::uint32_t platform_id;
  std::uint32_t major_version;
  std::uint32_t minor_version;
  const char* prefix;  // every prefix ends in one space; the service-pack text follows
};

// Tested in this order; the build number is not looked at.
constexpr OsRow kOsRows[] = {
    {1, win::VER_PLATFORM_WIN32_WINDOWS, 4, 0, "Microsoft® Windows 95(TM) "},
    {2, win::VER_PLATFORM_WIN32_WINDOWS, 4, 10, "Microsoft® Windows 98(TM) "},
    {3, win::VER_PLATFORM_WIN32_WINDOWS, 4, 90, "Microsoft® Windows ME(TM) "},
    {4, win::VER_PLATFORM_WIN32_NT, 3, 51, "Microsoft® Windows NT3.51(TM) "},
    {5, win::VER_PLATFORM_WIN32_NT, 4, 0, "Microsoft® Windows NT4.00(TM) "},
    {6, win::VER_PLATFORM_WIN32_NT, 5, 0, "Microsoft® Windows 2000(TM) "},
    {7, win::VER_PLATFORM_WIN32_NT, 5, 1, "Microsoft® Windows XP(TM) "},
    {8, win::VER_PLATFORM_WIN32_NT, 5, 2, "Microsoft® Windows Server 2003(TM) "},
};

// Two service-pack texts of the Windows 95 family stand for the release's proper name.
struct ServicePackName {
  int os_class;
  const char* text;  // compared exactly, case and spaces included
  const char* name;
};
constexpr ServicePackName kServicePackNames[] = {
    {1, " C ", "OSR2"},
    {2, " A ", "Second Edition"},
};

// " C " on class 1 gives "OSR2", so the description reads "Microsoft® Windows 95(TM) OSR2"; the
// same text on class 2 comes back unchanged.
std::string ServicePackText(int os_class, const std::string& text) {
  for (const ServicePackName& s : kServicePackNames)
    if (s.os_class == os_class && text == s.text) return s.name;
  return text;
}

// Sets OsClass and `description` from the row that matches; leaves both alone otherwise.
void Classify(const win::OSVERSIONINFOA& info, const std::string& service_pack,
              std::string& description) {
  // All three numbers must be equal, with no "or later": NT 5.1 gives class 7, while NT 6.1
  // matches no row and leaves OsClass at 0.
  for (const OsRow& row : kOsRows) {
    if (row.platform_id == info.dwPlatformId && row.major_version == info.dwMajorVersion &&
        row.minor_version == info.dwMinorVersion) {
      description = row.prefix + ServicePackText(row.os_class, service_pack);
      OsClass = row.os_class;
      return;
    }
  }
}

bool RecognisedNt(int os_class) {
  // These bounds are the NT classes of kOsRows; a row added there with a new class needs them
  // moved too.
  return os_class >= 4 && os_class <= 8;
}

}  // namespace

int DetectOs() {
  OsClass = 0;
  std::string description;

  win::OSVERSIONINFOA info{};
  // GetVersionExA takes the structure's version from this size and fails when it is not set
  // beforehand.
  info.dwOSVersionInfoSize = sizeof(win::OSVERSIONINFOA);
  if (!win::GetVersionExA(&info)) return 0;
  // Stops at the first NUL or at the array's end, so a text that fills the array is not read past
  // it.
  const char* const text_end =
      std::find(std::begin(info.szCSDVersion), std::end(info.szCSDVersion), '\0');
  const std::string service_pack(static_cast<const char*>(info.szCSDVersion), text_end);

  if (info.dwPlatformId == win::VER_PLATFORM_WIN32_WINDOWS) {
    Classify(info, service_pack, description);
  } else if (info.dwPlatformId == win::VER_PLATFORM_WIN32_NT) {
    Classify(info, service_pack, description);
    // Every NT-family version needs the driver, also one the table does not know.
    if (PreparePortDriver() == kNoServiceManager) return kNoServiceManager;
  } else {
    PlainMessage(kOsNotRecognisedMessage);
  }

  if (Settings.DebugNT == 1) PlainMessage(description);
  return 0;
}

bool RaisePriority() {
  const bool nt = RecognisedNt(OsClass);
  // The class goes first because a thread's priority is relative to its process's class.
  win::SetPriorityClass(win::GetCurrentProcess(),
                        nt ? win::HIGH_PRIORITY_CLASS : win::REALTIME_PRIORITY_CLASS);
  return win::SetThreadPriority(win::GetCurrentThread(), nt ? win::THREAD_PRIORITY_HIGHEST
                                                            : win::THREAD_PRIORITY_TIME_CRITICAL);
}

bool NormalPriority() {
  win::SetPriorityClass(win::GetCurrentProcess(), win::NORMAL_PRIORITY_CLASS);
  return win::SetThreadPriority(win::GetCurrentThread(), win::THREAD_PRIORITY_NORMAL);
}
