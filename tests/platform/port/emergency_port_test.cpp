// SPDX-License-Identifier: GPL-3.0-or-later
// The emergency switch-off on its own, against the recording port armed as the process's port:
// the fixed transfers in order, the first failed wait ending it, and a record that a stray
// write has changed writing nothing at all.
#include "platform/port/emergency_port.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "box/register_map.h"
#include "doubles/fake_machine.h"
#include "platform/port/hardware_port.h"
#include "recording_port.h"

namespace {

class EmergencySwitchOff : public ::testing::Test {
 protected:
  EmergencySwitchOff() {
    port.AnswerAsPic();
    win::SetEmergencyWaitReads(1000);
    win::ArmEmergencyPortObject(port, kTestPortBase);
  }
  ~EmergencySwitchOff() override { win::DisarmEmergencyPortObject(port); }

  // Lets `change` write into the record as a stray pointer would if the page were writable.
  template <typename Change>
  static void StrayWrite(Change&& change) {
    auto* record = const_cast<win::EmergencyPortRecord*>(&win::ArmedEmergencyPort());
    const long page = ::sysconf(_SC_PAGESIZE);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(record) % static_cast<std::uintptr_t>(page), 0u);
    ASSERT_EQ(::mprotect(record, static_cast<std::size_t>(page), PROT_READ | PROT_WRITE), 0);
    change(*record);
    ASSERT_EQ(::mprotect(record, static_cast<std::size_t>(page), PROT_READ), 0);
  }

  RecordingPort port;  // not installed: the emergency path finds it through its own record
};

TEST_F(EmergencySwitchOff, FinishesACutTransferThenWritesTheFixedValuesInOrder) {
  EXPECT_EQ(win::EmergencySwitchOff(), win::EmergencyResult::kSwitchedOff);

  // The request line released, the idle PIC seen, then one whole transfer per fixed value.
  PortOps expected = {OutOp(port.control_port(), lpt::kRequestReleased),
                      InOp(port.status_port(), 0x00)};
  std::vector<RegWrite> writes;
  for (const win::EmergencyWrite& w : win::kEmergencyWrites) {
    const PortOps transfer = TransferOps(w.reg, w.value);
    expected.insert(expected.end(), transfer.begin(), transfer.end());
    writes.push_back({w.reg, w.value});
  }
  EXPECT_EQ(port.ops(), expected);

  // What the box is told: every line low first, then both levels to 0, then the last relays.
  std::vector<RegWrite> lines = {{reg::kData, 0},
                                 {reg::kHighAddressVccRelays, 0},
                                 {reg::kLowAddress, 0},
                                 {reg::kMidAddress, 0}};
  std::vector<RegWrite> dac;
  for (int bit = 0; bit < 16; ++bit) {
    dac.push_back({reg::kStrobeDac, 0});
    dac.push_back({reg::kStrobeDac, reg::kDacClock});
    dac.push_back({reg::kStrobeDac, 0});
  }
  dac.push_back({reg::kStrobeDac, reg::kDacLatch});
  dac.push_back({reg::kStrobeDac, 0});
  dac.push_back({reg::kStrobeDac, 0});
  std::vector<RegWrite> all = lines;
  all.insert(all.end(), dac.begin(), dac.end());
  all.push_back({reg::kVppRelays, 0});
  EXPECT_EQ(RegWrites(port.ops()), all);
  EXPECT_EQ(writes, all);
}

TEST_F(EmergencySwitchOff, EndsAtTheFirstWaitThatRunsOutAfterTheRecordedNumberOfReads) {
  win::SetEmergencyWaitReads(40);
  PicScript gone;
  gone.gone_from = 3;  // takes the data and register-0 writes, then no more
  port.AnswerAsPic(gone);
  EXPECT_EQ(win::EmergencySwitchOff(), win::EmergencyResult::kTimedOut);
  EXPECT_EQ(RegWrites(port.ops()),
            (std::vector<RegWrite>{
                {reg::kData, 0}, {reg::kHighAddressVccRelays, 0}, {reg::kLowAddress, 0}}));
  // Prologue 1 read, two transfers of 2 reads each, then the one wait of 40 that ran out.
  EXPECT_EQ(port.StatusReads(), 1u + 2u * 2u + 40u);

  // A PIC that never goes idle: nothing but the release and the wait.
  port.ClearOps();
  port.StatusAlways(0xFF);
  EXPECT_EQ(win::EmergencySwitchOff(), win::EmergencyResult::kTimedOut);
  EXPECT_EQ(RegWrites(port.ops()), std::vector<RegWrite>{});
  EXPECT_EQ(port.StatusReads(), 40u);
}

TEST_F(EmergencySwitchOff, ARecordChangedBehindItsCheckWritesNothing) {
  struct Corruption {
    const char* what;
    void (*change)(win::EmergencyPortRecord&);
  };
  const Corruption corruptions[] = {
      {"base", [](win::EmergencyPortRecord& r) { r.base ^= 0x0100; }},
      {"kind", [](win::EmergencyPortRecord& r) { r.kind = win::EmergencyPortKind::kDirectIo; }},
      {"wait", [](win::EmergencyPortRecord& r) { r.wait_reads = 0xFFFFFFFF; }},
      {"object", [](win::EmergencyPortRecord& r) { r.object = nullptr; }},
      {"check", [](win::EmergencyPortRecord& r) { r.check ^= 1; }},
  };
  for (const Corruption& c : corruptions) {
    SCOPED_TRACE(c.what);
    win::ArmEmergencyPortObject(port, kTestPortBase);
    ASSERT_TRUE(win::EmergencyPortIntact());
    StrayWrite(c.change);
    EXPECT_FALSE(win::EmergencyPortIntact());
    port.ClearOps();
    EXPECT_EQ(win::EmergencySwitchOff(), win::EmergencyResult::kCheckFailed);
    EXPECT_EQ(port.ops(), PortOps{});
  }
}

TEST_F(EmergencySwitchOff, AStrayWriteToTheRecordFaultsInsteadOfChangingIt) {
  EXPECT_DEATH(
      {
        auto* record = const_cast<win::EmergencyPortRecord*>(&win::ArmedEmergencyPort());
        *const_cast<volatile std::uint16_t*>(&record->base) = 0x60;  // the keyboard controller
      },
      "");
  EXPECT_TRUE(win::EmergencyPortIntact());
  EXPECT_EQ(win::ArmedEmergencyPort().base, kTestPortBase);
}

TEST_F(EmergencySwitchOff, NothingArmedNothingWritten) {
  win::DisarmEmergencyPortObject(port);
  EXPECT_EQ(win::EmergencySwitchOff(), win::EmergencyResult::kNoPort);
  EXPECT_EQ(port.ops(), PortOps{});
  // Another port armed since is not disarmed by this one.
  RecordingPort other;
  win::ArmEmergencyPortObject(other, kTestPortBase);
  win::DisarmEmergencyPortObject(port);
  EXPECT_EQ(win::ArmedEmergencyPort().object, &other);
  win::DisarmEmergencyPortObject(other);
}

// The ppdev kind makes its ioctls on the held descriptor itself. One that is no port (a plain
// file here: no test may reach a real port) answers none of them: the first wait runs out after
// its reads and nothing more is tried.
TEST(EmergencyPpdev, ADescriptorThatIsNoPortEndsAtTheFirstWait) {
  char name[] = "/tmp/qs-emergency-XXXXXX";
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ::unlink(name);
  win::SetEmergencyWaitReads(50);
  win::ArmEmergencyPpdev(fd);
  EXPECT_EQ(win::EmergencySwitchOff(), win::EmergencyResult::kTimedOut);
  struct stat info {};
  ASSERT_EQ(::fstat(fd, &info), 0);
  EXPECT_EQ(info.st_size, 0);
  win::DisarmEmergencyPpdev(fd);
  EXPECT_EQ(win::ArmedEmergencyPort().kind, win::EmergencyPortKind::kNone);
  ::close(fd);
}

TEST(EmergencyPortOfTheHardwarePort, IsTheHeldDescriptorOrGrantAndGoesWithIt) {
  win::FakeMachine machine;
  machine.AddParport(0, 0x378);
  machine.LoadPpdev();
  std::int32_t base = 0x378;
  {
    win::HardwarePort hardware(machine, base);
    ASSERT_EQ(hardware.Acquire(), win::PortRefusal::kNone);
    ASSERT_EQ(hardware.backend(), win::HardwarePort::Backend::kPpdev);
    EXPECT_EQ(win::ArmedEmergencyPort().kind, win::EmergencyPortKind::kPpdev);
    EXPECT_GE(win::ArmedEmergencyPort().descriptor, 0);
    EXPECT_TRUE(win::EmergencyPortIntact());
  }
  EXPECT_EQ(win::ArmedEmergencyPort().kind, win::EmergencyPortKind::kNone);
}

}  // namespace
