// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux stand-ins of the host set-up over a fake machine: the version they report, the
// scheduling the priorities become, the service manager and driver start, the driver's device,
// and DetectOs from end to end on machines of several kinds.
#include <cerrno>
#include <string>
#include <vector>

#include "doubles/fake_machine.h"
#include "host_fixture.h"
#include "platform/win/linux_host.h"

namespace {

using win::FakeMachine;
using win::HardwarePort;
using win::LinuxHost;

// Runs the host set-up's functions, and the win:: calls beneath them, against a LinuxHost that
// acts on a FakeMachine, then compares return codes, last errors, message boxes and the machine's
// recorded calls. The fixture installs the host so that free functions such as GetVersionExA,
// OpenSCManagerA and CreateFileA reach it; a test shapes the machine first and calls afterwards.
// Settings, OsClass and ServiceManager are shared by the whole process, so the fixture calls
// ResetHostState on both sides of a test and puts Settings back to its defaults at the end. Within
// one test that state carries over from call to call, which the tests with repeated steps rely on.
class LinuxHostTest : public ::testing::Test {
 protected:
  LinuxHostTest() {
    ResetHostState();
    linux_host.Install();
  }
  // The body runs before the members are destroyed, so the host is uninstalled while it and its
  // machine still exist.
  ~LinuxHostTest() override {
    linux_host.Uninstall();
    ResetHostState();
    Settings = {};
  }

  // Matches a whole recorded line, where machine.Calls() is given just the beginning of one.
  bool Called(const std::string& call) const {
    for (const std::string& c : machine.calls())
      if (c == call) return true;
    return false;
  }

  FakeMachine machine;
  // Declared after the machine it works on, so it is built later and destroyed earlier. The port
  // setting is followed, not copied once: a test may change Settings.PortAdress afterwards and the
  // next open uses the new base.
  LinuxHost linux_host{machine, Settings.PortAdress};
  ScopedRecordingMessageBoxes boxes;
};

// The size field has to be filled in before the call, as the query is refused without the right
// one. A failed query is recorded as a test failure but still returns the record, zeroed apart
// from its size.
win::OSVERSIONINFOA QueryVersion() {
  win::OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  EXPECT_TRUE(win::GetVersionExA(&info));
  return info;
}

// ---- Version ----

TEST_F(LinuxHostTest, ReportsNt10WithTheKernelReleaseAsServicePack) {
  // Kernel 5.1 must not pass for Windows XP, nor 4.0 for NT 4.0.
  for (const std::string release : {"6.1.0-18-amd64", "5.1.0", "4.0.0-rc1", ""}) {
    machine.SetKernelRelease(release);
    const win::OSVERSIONINFOA info = QueryVersion();
    EXPECT_EQ(info.dwPlatformId, win::VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(info.dwMajorVersion, 10u);
    EXPECT_EQ(info.dwMinorVersion, 0u);
    // The release is carried over whole, suffix included, and an empty release gives an empty text
    // rather than a failed query.
    EXPECT_EQ(std::string(info.szCSDVersion), release);
  }
}

TEST_F(LinuxHostTest, CutsALongReleaseTo127Characters) {
  machine.SetKernelRelease(std::string(200, 'r'));
  // Reading the field as a C string also proves that it is terminated: 200 characters go in, 127
  // come out, and the 128th place holds the null.
  EXPECT_EQ(std::string(QueryVersion().szCSDVersion), std::string(127, 'r'));
}

TEST_F(LinuxHostTest, WithoutUnameTheServicePackTextIsEmpty) {
  // The second argument makes the release query fail although a release is set, so an empty text
  // below shows that nothing of "6.1.0" gets through. The version query itself still succeeds with
  // version 10.
  machine.SetKernelRelease("6.1.0", EPERM);
  const win::OSVERSIONINFOA info = QueryVersion();
  EXPECT_EQ(info.dwMajorVersion, 10u);
  EXPECT_EQ(std::string(info.szCSDVersion), "");
}

TEST_F(LinuxHostTest, TheQueryWantsTheRecordSize) {
  win::OSVERSIONINFOA info{};
  // The Windows ANSI record is 148 bytes, five 32-bit fields and 128 characters, so this size is
  // four short.
  info.dwOSVersionInfoSize = 144;
  EXPECT_FALSE(win::GetVersionExA(&info));
  EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
  // Still the zero from the initialiser: a refused query leaves the version unwritten.
  EXPECT_EQ(info.dwMajorVersion, 0u);
}

// ---- Priority ----

TEST(LinuxScheduling, MapsEachClassAndThreadPriorityToTheNearestSetting) {
  // One pair of Windows priorities and the setting expected for it: whether it is real-time, the
  // real-time priority, and the nice value.
  struct Case {
    std::uint32_t priority_class;
    int thread_priority;
    win::LinuxScheduling expected;
  };
  // The values fit the Windows base priorities. Real-time bases 24, 26 and 31 less 15 give 9, 11
  // and 16. Below real time, base 8 is nice 0 and base 15 is nice -20, with the steps between
  // spread evenly: base 10 gives -2 * 20 / 7, rounded to -6, and base 13 gives -5 * 20 / 7,
  // rounded to -14.
  const Case cases[] = {
      {win::REALTIME_PRIORITY_CLASS, win::THREAD_PRIORITY_TIME_CRITICAL, {true, 16, 0}},
      {win::REALTIME_PRIORITY_CLASS, win::THREAD_PRIORITY_HIGHEST, {true, 11, 0}},
      {win::REALTIME_PRIORITY_CLASS, win::THREAD_PRIORITY_NORMAL, {true, 9, 0}},
      {win::HIGH_PRIORITY_CLASS, win::THREAD_PRIORITY_TIME_CRITICAL, {false, 0, -20}},
      {win::HIGH_PRIORITY_CLASS, win::THREAD_PRIORITY_HIGHEST, {false, 0, -20}},
      {win::HIGH_PRIORITY_CLASS, win::THREAD_PRIORITY_NORMAL, {false, 0, -14}},
      {win::NORMAL_PRIORITY_CLASS, win::THREAD_PRIORITY_TIME_CRITICAL, {false, 0, -20}},
      {win::NORMAL_PRIORITY_CLASS, win::THREAD_PRIORITY_HIGHEST, {false, 0, -6}},
      {win::NORMAL_PRIORITY_CLASS, win::THREAD_PRIORITY_NORMAL, {false, 0, 0}},
  };
  for (const Case& c : cases) {
    win::LinuxScheduling s;
    ASSERT_TRUE(win::SchedulingFor(c.priority_class, c.thread_priority, s));
    EXPECT_EQ(s, c.expected) << std::hex << c.priority_class << " " << std::dec
                             << c.thread_priority;
  }
  win::LinuxScheduling unused;
  // Either argument alone is enough for a refusal, and there is no rounding to a neighbour: thread
  // priority 1 lies between normal (0) and highest (2) and still gets no setting.
  EXPECT_FALSE(win::SchedulingFor(0x40, win::THREAD_PRIORITY_NORMAL, unused));
  EXPECT_FALSE(win::SchedulingFor(win::NORMAL_PRIORITY_CLASS, 1, unused));
}

TEST_F(LinuxHostTest, UnrecognisedSystemsRaiseToRoundRobinRealTime) {
  machine.SetSchedulingAllowed(true);
  OsClass = 0;
  EXPECT_TRUE(RaisePriority());
  // The class is raised before the thread, and each step is applied at once: the real-time class
  // with a normal thread is 9, then the time-critical thread makes it 16. The reset-on-fork flag
  // keeps child processes from inheriting the real-time policy.
  EXPECT_EQ(machine.Calls("sched"),
            (std::vector<std::string>{"sched_setscheduler SCHED_RR|SCHED_RESET_ON_FORK 9",
                                      "sched_setscheduler SCHED_RR|SCHED_RESET_ON_FORK 16"}));
  EXPECT_TRUE(machine.real_time());
  EXPECT_EQ(machine.rt_priority(), 16);

  machine.ClearCalls();
  EXPECT_TRUE(NormalPriority());
  // The normal class with the thread still time-critical is the top of the normal range; the
  // thread priority then brings it down.
  EXPECT_EQ(machine.calls(),
            (std::vector<std::string>{"sched_setscheduler SCHED_OTHER|SCHED_RESET_ON_FORK 0",
                                      "setpriority -20", "setpriority 0"}));
  EXPECT_FALSE(machine.real_time());
}

TEST_F(LinuxHostTest, RecognisedNtRaisesTheNiceValue) {
  machine.SetSchedulingAllowed(true);
  OsClass = 7;
  RaisePriority();
  // Two steps again, class then thread: the high class with a normal thread is -14, and the
  // time-critical thread takes it to -20. The scheduling policy is not touched, as the process
  // never left the normal one.
  EXPECT_EQ(machine.calls(), (std::vector<std::string>{"setpriority -14", "setpriority -20"}));
  EXPECT_EQ(machine.nice(), -20);
  NormalPriority();
  EXPECT_EQ(machine.nice(), 0);
}

// The machine refuses scheduling changes unless SetSchedulingAllowed(true) is called, so both ways
// of raising, real-time for class 0 and nice for class 7, fail here.
TEST_F(LinuxHostTest, ARefusedPriorityKeepsTheCurrentOneSilently) {
  for (const int os_class : {0, 7}) {
    OsClass = os_class;
    EXPECT_FALSE(RaisePriority());
    EXPECT_FALSE(machine.real_time());
    EXPECT_EQ(machine.nice(), 0);
    EXPECT_TRUE(NormalPriority()) << "normal is always granted";
  }
  EXPECT_EQ(Shown(boxes), Texts{});
}

// ---- Service control ----

TEST_F(LinuxHostTest, TheServiceManagerOpensForRootOnly) {
  machine.SetEuid(1000);
  EXPECT_EQ(win::OpenSCManagerA(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS), nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
  // The same installed host now answers differently, so the user is looked up at each open and not
  // remembered from the first.
  machine.SetEuid(0);
  EXPECT_NE(win::OpenSCManagerA(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS), nullptr);
}

TEST_F(LinuxHostTest, StartingTheServiceLoadsPpdevOnlyWhereItIsNotLoaded) {
  machine.SetEuid(0);
  // Both driver functions work through this global instead of taking a handle, so it has to be
  // opened before either is called.
  ServiceManager = win::OpenSCManagerA(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS);
  EXPECT_EQ(InstallDriverService("/opt/qs/giveio.sys", "giveio"), 0u);
  // The driver's path is merely recorded; what the start loads is the ppdev module, whatever the
  // path says.
  EXPECT_EQ(linux_host.service_control().recorded_driver_path(), "/opt/qs/giveio.sys");
  EXPECT_EQ(InstallDriverService("/opt/qs/giveio.sys", "giveio"), win::ERROR_SERVICE_EXISTS);
  EXPECT_EQ(StartDriverService("giveio"), 0u);
  EXPECT_EQ(machine.Calls("modprobe"), std::vector<std::string>{"modprobe ppdev"});
  EXPECT_TRUE(machine.ppdev_loaded());
  EXPECT_EQ(StartDriverService("giveio"), win::ERROR_SERVICE_ALREADY_RUNNING);
  // Still the one call from the first start: a service that already runs is not loaded again.
  EXPECT_EQ(machine.Calls("modprobe").size(), 1u);
}

// Loaded ppdev counts as a service that is both created and running, even though nothing was
// installed through this host.
TEST_F(LinuxHostTest, WithPpdevLoadedTheServiceExistsAndRuns) {
  machine.SetEuid(0);
  machine.LoadPpdev();
  ServiceManager = win::OpenSCManagerA(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS);
  EXPECT_EQ(InstallDriverService("/x/giveio.sys", "giveio"), win::ERROR_SERVICE_EXISTS);
  EXPECT_EQ(StartDriverService("giveio"), win::ERROR_SERVICE_ALREADY_RUNNING);
  EXPECT_TRUE(machine.Calls("modprobe").empty());
}

TEST_F(LinuxHostTest, ALoaderThatCannotLoadPpdevIsAMissingDriverFile) {
  machine.SetEuid(0);
  machine.SetModprobeStatus(1);
  ServiceManager = win::OpenSCManagerA(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS);
  // Needed before the start: without it the error would be that the service does not exist, which
  // would hide the loader's failure.
  InstallDriverService("/x/giveio.sys", "giveio");
  EXPECT_EQ(StartDriverService("giveio"), win::ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(machine.ppdev_loaded());
}

TEST_F(LinuxHostTest, KnowsNoOtherService) {
  machine.SetEuid(0);
  ServiceManager = win::OpenSCManagerA(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS);
  EXPECT_EQ(InstallDriverService("/x/lp.sys", "lp"), win::ERROR_INVALID_NAME);
  EXPECT_EQ(StartDriverService("lp"), win::ERROR_SERVICE_DOES_NOT_EXIST);
  // The order matters here: "giveio" is a known name, but it has neither been installed in this
  // test nor is ppdev loaded, so starting it fails just as for an unknown service.
  EXPECT_EQ(StartDriverService("giveio"), win::ERROR_SERVICE_DOES_NOT_EXIST)
      << "not created and ppdev not loaded";
  EXPECT_FALSE(win::CloseServiceHandle(win::ServiceHandleFromNumber(0x1234)));
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
}

// ---- The driver's device ----

win::HANDLE OpenDriverDevice(const char* name = "\\\\.\\giveio") {
  return win::CreateFileA(name, win::GENERIC_READ, 0, nullptr, win::OPEN_EXISTING,
                          win::FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST_F(LinuxHostTest, TheDeviceOpensWhenThePrinterPortCanBeUsedAndKeepsItOpen) {
  machine.AddParport(0, 0x378);
  machine.LoadPpdev();
  const win::HANDLE device = OpenDriverDevice();
  ASSERT_NE(device, win::INVALID_HANDLE_VALUE);
  EXPECT_TRUE(win::CloseHandle(device));
  EXPECT_TRUE(machine.claimed(0)) << "the access outlives the handle";
  EXPECT_EQ(linux_host.port().backend(), HardwarePort::Backend::kPpdev);
  // The second close fails, so the first one really retired the handle; the claim checked above
  // belongs to the host's port and not to the handle.
  EXPECT_FALSE(win::CloseHandle(device));
}

TEST_F(LinuxHostTest, ARefusedPortIsTheDevicesLastError) {
  // A machine state that makes the port unusable and the error that opening the device must then
  // leave. The set-up is a plain function pointer, so the lambdas capture nothing.
  struct Case {
    const char* name;
    void (*setup)(FakeMachine&);
    std::uint32_t error;
  };
  // Several refusals share an error: missing permission and registers owned by another device are
  // both access denied, while a port in use is a sharing violation, whether a kernel driver or
  // another process has it.
  const Case cases[] = {
      {"a free standard base without port instructions", [](FakeMachine&) {},
       win::ERROR_ACCESS_DENIED},
      {"device not ours",
       [](FakeMachine& m) {
         m.AddParport(0, 0x378);
         m.LoadPpdev();
         m.DenyDevice(0);
       },
       win::ERROR_ACCESS_DENIED},
      {"busy",
       [](FakeMachine& m) {
         m.AddParport(0, 0x378);
         m.LoadPpdev();
         m.RegisterForeignDriver(0);
       },
       win::ERROR_SHARING_VIOLATION},
      {"a base another process drives by direct I/O",
       [](FakeMachine& m) {
         m.SetRawIo(true);
         m.LockFile("/run/lock/quandelscope-port-378.lock");  // held for the machine's life
       },
       win::ERROR_SHARING_VIOLATION},
      {"another device's registers",
       [](FakeMachine& m) {
         m.SetRawIo(true);
         m.AddIoPortClaim(0x378, 0x37F, "pnp 00:07");
       },
       win::ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    // A fresh machine and host for each case, so no claim or lock is left over from the one
    // before. The host is declared second and therefore goes before its machine.
    FakeMachine m;
    c.setup(m);
    LinuxHost h(m, Settings.PortAdress);
    h.Install();
    EXPECT_EQ(OpenDriverDevice(), win::INVALID_HANDLE_VALUE) << c.name;
    EXPECT_EQ(win::GetLastError(), c.error) << c.name;
  }
  // The loop's hosts took the place of the fixture's one and are gone by now, so it has to be
  // installed again before the device is opened.
  linux_host.Install();
  Settings.PortAdress = 0x300;
  EXPECT_EQ(OpenDriverDevice(), win::INVALID_HANDLE_VALUE);
  EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND) << "nothing at 0x300";
  // An unknown device name gives the same error as a base without a printer port.
  EXPECT_EQ(OpenDriverDevice("\\\\.\\other"), win::INVALID_HANDLE_VALUE);
  EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
}

// ---- DetectOs from end to end ----

TEST_F(LinuxHostTest, AUserWithAUsablePortSeesNothing) {
  machine.AddParport(0, 0x378);
  machine.LoadPpdev();
  // The device opens at the first attempt, so DetectOs skips the service manager and the driver
  // start altogether.
  EXPECT_EQ(DetectOs(), 0);
  EXPECT_EQ(OsClass, 0);
  EXPECT_EQ(Shown(boxes), Texts{});
  EXPECT_FALSE(Called("geteuid")) << "no service step was needed";
  EXPECT_EQ(linux_host.port().backend(), HardwarePort::Backend::kPpdev);
}

TEST_F(LinuxHostTest, DebugNtShowsTheEmptyDescriptionOfAnUnknownNtVersion) {
  Settings.DebugNT = 1;
  machine.AddParport(0, 0x378);
  machine.LoadPpdev();
  DetectOs();
  // Version 10 is not one that DetectOs recognises, so its description is empty, and DebugNT shows
  // it all the same as one box without text.
  EXPECT_EQ(Shown(boxes), Texts({""}));
}

TEST_F(LinuxHostTest, AUserWithoutAPortIsToldToStartAsAdministrator) {
  Settings.DebugNT = 1;
  // The device fails to open, then the service manager does, and DetectOs ends there: even with
  // DebugNT set, the description box does not follow.
  EXPECT_EQ(DetectOs(), kNoServiceManager);
  EXPECT_EQ(Shown(boxes), Texts({kNoServiceManagerText}));
  EXPECT_TRUE(machine.Calls("modprobe").empty());
}

TEST_F(LinuxHostTest, RootLoadsPpdevAndThenGetsThePort) {
  Settings.DebugNT = 1;
  machine.SetEuid(0);  // in a locked-down kernel: no port instructions even for root
  machine.AddParport(0, 0x378);
  EXPECT_EQ(DetectOs(), 0);
  // The first open fails, the service is installed and started, which loads ppdev, and the second
  // open finds the port. The first two boxes appear because of DebugNT, and the empty last one is
  // the version's description.
  EXPECT_EQ(Shown(boxes), Texts({kInstalledText, kStartedText, ""}));
  EXPECT_EQ(machine.Calls("modprobe"), std::vector<std::string>{"modprobe ppdev"});
  EXPECT_EQ(linux_host.port().backend(), HardwarePort::Backend::kPpdev);
  EXPECT_TRUE(machine.claimed(0));
}

TEST_F(LinuxHostTest, RootWithPpdevButNoPortAtTheBaseIsToldTheDeviceFailed) {
  Settings.DebugNT = 1;
  machine.SetEuid(0);
  machine.AddParport(0, 0x278);
  machine.LoadPpdev();
  // A device that fails to open is reported in a box, not in the result, which stays 0; a refused
  // service manager does change it.
  EXPECT_EQ(DetectOs(), 0);
  EXPECT_EQ(Shown(boxes), Texts({kAlreadyStartedText, kDeviceFailedText, ""}));
  EXPECT_TRUE(machine.Calls("modprobe").empty());
}

TEST_F(LinuxHostTest, RootWithoutPpdevModuleIsToldTheDeviceFailed) {
  machine.SetEuid(0);
  machine.SetModprobeStatus(1);
  EXPECT_EQ(DetectOs(), 0);
  EXPECT_EQ(Shown(boxes), Texts({kDeviceFailedText}));
  Settings.DebugNT = 1;
  boxes.Clear();
  // Run again on the same state, this time with DebugNT, to show which further boxes appear.
  DetectOs();
  // The service was created in the first run; the failed start has no message of its own.
  EXPECT_EQ(Shown(boxes), Texts({kDeviceFailedText, ""}));
}

TEST_F(LinuxHostTest, RootWithPortInstructionsUsesAFreeStandardPortAtOnce) {
  machine.SetEuid(0);
  machine.SetRawIo(true);
  EXPECT_EQ(DetectOs(), 0);
  // Port 0x378 is free and the port instructions are allowed, so direct I/O opens at once and
  // ppdev is neither needed nor loaded.
  EXPECT_EQ(Shown(boxes), Texts{});
  EXPECT_EQ(linux_host.port().backend(), HardwarePort::Backend::kDirectIo);
  EXPECT_FALSE(Called("geteuid"));
}

// Another program drives the port by direct I/O; ppdev is not loaded. Root's service steps load
// it, and the port then has a ppdev device, but the base is still claimed: the second open of
// the driver's device fails as busy and the port is never touched.
TEST_F(LinuxHostTest, RootBesideAProgramOnThePortIsToldTheDeviceFailedAndTouchesNothing) {
  machine.SetEuid(0);
  machine.SetRawIo(true);
  machine.AddParport(0, 0x378);
  // The lock's name carries the base in hexadecimal and not the backend, so it shuts out direct
  // I/O at the first open and ppdev at the second.
  machine.LockFile("/run/lock/quandelscope-port-378.lock");
  EXPECT_EQ(DetectOs(), 0);
  EXPECT_EQ(Shown(boxes), Texts({kDeviceFailedText}));
  EXPECT_EQ(machine.Calls("modprobe"), std::vector<std::string>{"modprobe ppdev"});
  // Empty even though ppdev is loaded by now: the lock is tried before the parport device is
  // opened or the ports are requested.
  EXPECT_TRUE(machine.Calls("open").empty());
  EXPECT_TRUE(machine.Calls("ioperm").empty());
  EXPECT_EQ(machine.PortInstructions(), 0u);
  EXPECT_EQ(linux_host.port().refusal(), win::PortRefusal::kBusy);
}

}  // namespace
