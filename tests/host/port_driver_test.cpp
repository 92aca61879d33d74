// SPDX-License-Identifier: GPL-3.0-or-later
// PreparePortDriver and its steps: which service calls in which order, the service's
// parameters, and the exact messages of every outcome.
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "host_fixture.h"

namespace {

namespace fs = std::filesystem;

// The working directory for a test, put back afterwards.
class WorkingDirectory {
 public:
  // The old directory is saved in the initializer, before the body moves away from it. This
  // overload of current_path throws on failure. The destructor then does not run, and the process
  // is still where it was.
  explicit WorkingDirectory(const fs::path& directory) : previous_(fs::current_path()) {
    fs::current_path(directory);
  }
  // Restores through the error_code overload, because a destructor that throws would end the whole
  // test program. A directory that has vanished meanwhile is therefore ignored.
  ~WorkingDirectory() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
  }
  // A copy would restore the directory a second time, possibly while the first object still needs
  // it.
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  fs::path previous_;
};

// Runs each test in the temporary directory, because the driver path is built from the working
// directory and the expectations compare it in full.
class PortDriver : public HostTest {
 protected:
  // directory_ is initialized before the body runs, so cwd_ is the directory after the change. It
  // is read back from the system, not taken from temp_directory_path, since the two spellings can
  // differ through a symbolic link or a trailing separator.
  PortDriver() : directory_(fs::temp_directory_path()) {
    // Selects the SERVICE_SYSTEM_START side of the start type; StartTypeFollowsOsClass covers the
    // other values.
    OsClass = 7;
    cwd_ = fs::current_path().string();
  }

  WorkingDirectory directory_;
  std::string cwd_;
};

// The device is tried first and again at the end, and only the successful second opening is
// followed by CloseHandle. The service handle is closed twice because creation and start each
// obtain their own. The manager has no closing entry, since it stays open in ServiceManager.
const std::vector<std::string> kFirstInstallCalls = {"CreateFileA " + kDriverDevice,
                                                     "OpenSCManagerA",
                                                     "CreateServiceA giveio",
                                                     "CloseServiceHandle service",
                                                     "OpenServiceA giveio",
                                                     "StartServiceA",
                                                     "CloseServiceHandle service",
                                                     "CreateFileA " + kDriverDevice,
                                                     "CloseHandle"};

TEST_F(PortDriver, ARunningDriverNeedsNoServiceCallAndShowsNothing) {
  host.driver_running = true;
  for (const int debug_nt : {0, 1}) {
    Settings.DebugNT = debug_nt;
    // Drops the calls of the previous pass, so that the list compared below holds those of one run
    // only.
    host.ClearCalls();
    EXPECT_EQ(PreparePortDriver(), 0);
    EXPECT_EQ(host.calls(),
              (std::vector<std::string>{"CreateFileA " + kDriverDevice, "CloseHandle"}));
    EXPECT_EQ(Shown(boxes), Texts{});
    EXPECT_EQ(ServiceManager, nullptr);
  }
}

TEST_F(PortDriver, OpensTheDeviceForReadingUnshared) {
  // With the driver running the first opening succeeds, so exactly one opening is recorded and
  // index 0 is the one to inspect.
  host.driver_running = true;
  PreparePortDriver();
  ASSERT_EQ(host.device_openings().size(), 1u);
  const win::DeviceOpening& o = host.device_openings()[0];
  EXPECT_EQ(o.name, "\\\\.\\giveio");
  EXPECT_EQ(o.desired_access, win::GENERIC_READ);
  EXPECT_EQ(o.share_mode, 0u);
  EXPECT_FALSE(o.security_attributes);
  EXPECT_EQ(o.creation_disposition, win::OPEN_EXISTING);
  EXPECT_EQ(o.flags_and_attributes, win::FILE_ATTRIBUTE_NORMAL);
  EXPECT_FALSE(o.template_file);
  EXPECT_EQ(host.open_devices(), 0);
}

TEST_F(PortDriver, FirstRunAsAdministratorInstallsAndStartsTheDriver) {
  // The installed and started boxes appear only with DebugNT 1; with 0 this same run is silent.
  Settings.DebugNT = 1;
  EXPECT_EQ(PreparePortDriver(), 0);
  EXPECT_EQ(host.calls(), kFirstInstallCalls);
  EXPECT_EQ(Shown(boxes), Texts({kInstalledText, kStartedText}));

  ASSERT_TRUE(host.last_creation().has_value());
  const win::ServiceCreation& c = *host.last_creation();
  EXPECT_EQ(c.name, "giveio");
  EXPECT_EQ(c.display_name, "giveio");
  EXPECT_EQ(c.desired_access, win::SERVICE_ALL_ACCESS);
  EXPECT_EQ(c.service_type, win::SERVICE_KERNEL_DRIVER);
  EXPECT_EQ(c.start_type, win::SERVICE_SYSTEM_START);
  EXPECT_EQ(c.error_control, win::SERVICE_ERROR_NORMAL);
  // The service stores the full path, made of the working directory, a forward slash and the file
  // name.
  EXPECT_EQ(c.binary_path, cwd_ + "/giveio.sys");
  EXPECT_FALSE(c.load_order_group.has_value());
  EXPECT_FALSE(c.tag_requested);
  EXPECT_FALSE(c.dependencies.has_value());
  EXPECT_FALSE(c.account.has_value());
  EXPECT_FALSE(c.password.has_value());

  EXPECT_EQ(host.manager_access(), win::SC_MANAGER_ALL_ACCESS);
  EXPECT_FALSE(host.manager_machine_given());
  EXPECT_FALSE(host.manager_database_given());
  EXPECT_EQ(host.open_service_access(), win::SERVICE_ALL_ACCESS);
  EXPECT_EQ(host.start_argument_count(), 0u);
}

// The manager handle outlives the call, while service and device handles must all be back to zero.
// The count of 1 also shows that the manager was opened once.
TEST_F(PortDriver, KeepsTheServiceManagerAndClosesEverythingElse) {
  PreparePortDriver();
  EXPECT_NE(ServiceManager, nullptr);
  EXPECT_EQ(host.open_managers(), 1);
  EXPECT_EQ(host.open_services(), 0);
  EXPECT_EQ(host.open_devices(), 0);
}

// The boundary lies between 6 and 7: class 6 still gives SERVICE_AUTO_START, class 7 gives
// SERVICE_SYSTEM_START.
TEST_F(PortDriver, StartTypeFollowsOsClass) {
  const struct {
    int os_class;
    std::uint32_t start_type;
  } cases[] = {{0, win::SERVICE_AUTO_START},   {4, win::SERVICE_AUTO_START},
               {5, win::SERVICE_AUTO_START},   {6, win::SERVICE_AUTO_START},
               {7, win::SERVICE_SYSTEM_START}, {8, win::SERVICE_SYSTEM_START}};
  for (const auto& c : cases) {
    OsClass = c.os_class;
    // Both flags go back to a first installation for every case. If the driver were left running
    // by the previous pass, the first device opening would succeed, no service would be created,
    // and last_creation would still describe the earlier case.
    host.service_installed = false;
    host.driver_running = false;
    PreparePortDriver();
    ASSERT_TRUE(host.last_creation().has_value());
    EXPECT_EQ(host.last_creation()->start_type, c.start_type) << "OsClass " << c.os_class;
  }
}

// One outcome of the driver steps: how the fake host is set up, and the boxes shown with
// DebugNT 1 and with DebugNT 0.
struct Outcome {
  const char* name;
  // Applied to a fresh fake host before the run, so an empty function means the default host:
  // administrator, driver file present, nothing installed.
  std::function<void(win::FakeHost&)> setup;
  Texts with_debug;
  Texts without_debug;
  // Stays 0 even for outcomes that end with the device-failed box; of the outcomes listed, only
  // the missing service manager returns something else.
  int result = 0;
};

// Every row runs with DebugNT 1 and 0. Progress texts show up only with 1, while the missing
// manager and the device that does not open are reported either way.
TEST_F(PortDriver, ShowsExactlyTheMessagesOfEachOutcome) {
  const Outcome outcomes[] = {
      {"first installation", [](win::FakeHost&) {}, Texts({kInstalledText, kStartedText}), {}},
      {"installed before but stopped",
       [](win::FakeHost& h) { h.service_installed = true; },
       Texts({kStartedText}),
       {}},
      {"no administrator", [](win::FakeHost& h) { h.administrator = false; },
       Texts({kNoServiceManagerText}), Texts({kNoServiceManagerText}), kNoServiceManager},
      {"driver file missing", [](win::FakeHost& h) { h.driver_file_present = false; },
       Texts({kInstalledText, kDeviceFailedText}), Texts({kDeviceFailedText})},
      {"installed but not started",
       [](win::FakeHost& h) {
         h.service_installed = true;
         // This error from the creation selects a text of its own, and the start is still
         // attempted and succeeds.
         h.create_error = win::ERROR_SERVICE_NOT_ACTIVE;
       },
       Texts({kInstalledNotStartedText, kStartedText}),
       {}},
      {"already running, device still closed",
       [](win::FakeHost& h) {
         h.service_installed = true;
         h.driver_running = true;
         // Scripts the results of the first and second device opening. The first has to fail
         // although the driver is running, or the run would end there without reaching the service
         // calls.
         h.device_opens = {false, false};
       },
       Texts({kAlreadyStartedText, kDeviceFailedText}), Texts({kDeviceFailedText})},
      {"started but not active",
       [](win::FakeHost& h) {
         h.service_installed = true;
         // The start fails with this code, so the driver is not running and the second device
         // opening fails as well.
         h.start_error = win::ERROR_SERVICE_NOT_ACTIVE;
       },
       Texts({kNotStartedText, kDeviceFailedText}), Texts({kDeviceFailedText})},
      {"service cannot be opened",
       [](win::FakeHost& h) {
         // Neither of these two errors has a box, even with DebugNT 1. The user learns of the
         // failure only through the device that does not open.
         h.create_error = win::ERROR_ACCESS_DENIED;
         h.open_service_error = win::ERROR_SERVICE_DOES_NOT_EXIST;
       },
       Texts({kDeviceFailedText}), Texts({kDeviceFailedText})},
      {"already running, device opens the second time",
       [](win::FakeHost& h) {
         h.service_installed = true;
         h.driver_running = true;
         // The second opening succeeds, so the already-started note is the only text and DebugNT 0
         // shows nothing.
         h.device_opens = {false, true};
       },
       Texts({kAlreadyStartedText}),
       {}},
      {"started, device still does not open",
       [](win::FakeHost& h) {
         h.device_opens = {false, false};
       },
       Texts({kInstalledText, kStartedText, kDeviceFailedText}), Texts({kDeviceFailedText})},
  };
  for (const Outcome& o : outcomes) {
    for (const int debug_nt : {1, 0}) {
      SCOPED_TRACE(std::string(o.name) + (debug_nt ? ", DebugNT 1" : ", DebugNT 0"));
      ResetHostState();
      // OsClass and DebugNT are set after the reset, so that it cannot overwrite them.
      OsClass = 7;
      Settings.DebugNT = debug_nt;
      // Each pass has its own fake, so handle counts and installed services do not carry over; the
      // fixture's host plays no part in this loop.
      win::ScopedFakeHost fake;
      o.setup(fake);
      boxes.Clear();
      EXPECT_EQ(PreparePortDriver(), o.result);
      EXPECT_EQ(Shown(boxes), debug_nt ? o.with_debug : o.without_debug);
      // Holds for the failing rows too: no path may leave a service or device handle open.
      EXPECT_EQ(fake.open_services(), 0);
      EXPECT_EQ(fake.open_devices(), 0);
    }
  }
}

// CreateServiceA fails here because the service exists, so it yields no handle. The list thus has
// one CloseServiceHandle where a first installation has two.
TEST_F(PortDriver, TheStartIsTriedWhateverTheInstallationSaid) {
  host.service_installed = true;
  PreparePortDriver();
  EXPECT_EQ(host.calls(),
            (std::vector<std::string>{"CreateFileA " + kDriverDevice, "OpenSCManagerA",
                                      "CreateServiceA giveio", "OpenServiceA giveio",
                                      "StartServiceA", "CloseServiceHandle service",
                                      "CreateFileA " + kDriverDevice, "CloseHandle"}));
}

// Even the second attempt at the device is skipped, and the result is returned right after the
// failed OpenSCManagerA.
TEST_F(PortDriver, WithoutTheServiceManagerNothingElseIsTried) {
  host.administrator = false;
  EXPECT_EQ(PreparePortDriver(), kNoServiceManager);
  EXPECT_EQ(host.calls(),
            (std::vector<std::string>{"CreateFileA " + kDriverDevice, "OpenSCManagerA"}));
  EXPECT_EQ(ServiceManager, nullptr);
}

// Creating the service does not need the file; only the start does. The service therefore stays
// installed after the failed start and keeps the path it was created with.
TEST_F(PortDriver, AMissingDriverFileLeavesTheServiceWithItsPath) {
  Settings.DebugNT = 1;
  host.driver_file_present = false;
  PreparePortDriver();
  EXPECT_TRUE(host.service_installed);
  EXPECT_FALSE(host.driver_running);
  ASSERT_TRUE(host.last_creation().has_value());
  EXPECT_EQ(host.last_creation()->binary_path, cwd_ + "/giveio.sys");
}

TEST_F(PortDriver, InstallAndStartReturnTheLastErrorOfTheCallThatFailed) {
  // The two steps are called directly here, without PreparePortDriver, so the global manager
  // handle they work with has to be opened first.
  ServiceManager = win::OpenSCManagerA(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS);
  EXPECT_EQ(InstallDriverService("/x/giveio.sys", "giveio"), 0u);
  // The same name a second time is a duplicate, and the error is passed on as the return value.
  EXPECT_EQ(InstallDriverService("/x/giveio.sys", "giveio"), win::ERROR_SERVICE_EXISTS);
  // The three starts below depend on their order: without the file the start fails and leaves the
  // driver stopped, with it the start succeeds, and the next one finds it already running.
  host.driver_file_present = false;
  EXPECT_EQ(StartDriverService("giveio"), win::ERROR_FILE_NOT_FOUND);
  host.driver_file_present = true;
  EXPECT_EQ(StartDriverService("giveio"), 0u);
  EXPECT_EQ(StartDriverService("giveio"), win::ERROR_SERVICE_ALREADY_RUNNING);
  host.open_service_error = win::ERROR_SERVICE_DOES_NOT_EXIST;
  // Leaves only the failing call in the log, which proves that nothing follows an unsuccessful
  // OpenServiceA.
  host.ClearCalls();
  EXPECT_EQ(StartDriverService("giveio"), win::ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_EQ(host.calls(), std::vector<std::string>{"OpenServiceA giveio"})
      << "a service that did not open is neither started nor closed";
  // Also covers the earlier installs and starts, whose handles must have been closed whether the
  // start worked or not.
  EXPECT_EQ(host.open_services(), 0);
}

// BuildDriverPath fills both arguments: the path with the .sys extension and the service name
// without it.
TEST(DriverPath, IsTheWorkingDirectoryASeparatorAndTheDriverFile) {
  const fs::path directory = fs::temp_directory_path();
  WorkingDirectory cwd(directory);
  std::string path, name;
  BuildDriverPath(path, name);
  EXPECT_EQ(path, fs::current_path().string() + "/giveio.sys");
  EXPECT_EQ(name, "giveio");
}

// The separator is added without looking at how the directory ends, so "/" plus "/giveio.sys"
// gives "//giveio.sys".
TEST(DriverPath, InTheRootDirectoryHasTwoSeparators) {
  WorkingDirectory cwd("/");
  std::string path, name;
  BuildDriverPath(path, name);
  EXPECT_EQ(path, "//giveio.sys");
  EXPECT_EQ(name, "giveio");
}

}  // namespace
