// SPDX-License-Identifier: GPL-3.0-or-later
// One register transfer through the hardware port: the exact ioctl sequence on ppdev, the
// exact port instructions on direct I/O, and the time-out of a refused port.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doubles/fake_machine.h"
#include "link/link.h"
#include "platform/port/hardware_port.h"
#include "recording_message_boxes.h"
#include "scoped_link_state.h"
#include "settings/settings.h"

namespace {

using win::FakeMachine;
using win::HardwarePort;
using Calls = std::vector<std::string>;

constexpr std::uint32_t kTestTimeOut = 50;

class TransferOnHardware : public ::testing::Test {
 protected:
  TransferOnHardware() {
    Settings.TimeOut = kTestTimeOut;
    SetLinkPorts(Settings.PortAdress);
  }

  ScopedLinkState link_state_;
  FakeMachine machine;
  HardwarePort port{machine, Settings.PortAdress};
  win::ScopedPort installed{port};
  ScopedRecordingMessageBoxes boxes;
};

class OnBothBackends : public TransferOnHardware, public ::testing::WithParamInterface<bool> {
 protected:
  OnBothBackends() {
    if (ppdev()) {
      machine.AddParport(0, 0x378);
      machine.LoadPpdev();
    } else {
      machine.SetRawIo(true);
    }
    machine.AttachStatus(0x378, FakeMachine::InstantPic(0x48));
    EXPECT_EQ(port.Acquire(), win::PortRefusal::kNone);
    machine.ClearCalls();
  }
  bool ppdev() const { return GetParam(); }
};

TEST_P(OnBothBackends, OneWriteRegIsThreeWritesAndTwoReads) {
  EXPECT_EQ(WriteReg(10, 0xA5), kLinkOk);
  const Calls expected =
      ppdev() ? Calls{"ioctl PPWDATA 0xa5", "ioctl PPWCONTROL 0x0a", "ioctl PPRSTATUS -> 0x80",
                      "ioctl PPWCONTROL 0x0b", "ioctl PPRSTATUS -> 0x48"}
              : Calls{"outb 0xa5 0x378", "outb 0x0a 0x37a", "inb 0x379 -> 0x80", "outb 0x0b 0x37a",
                      "inb 0x379 -> 0x48"};
  EXPECT_EQ(machine.calls(), expected);
  EXPECT_EQ(StatusCapture, 0x48);
  EXPECT_EQ(machine.Latch(0x37A), 0x0B);
  EXPECT_TRUE(boxes.events().empty());
}

TEST_P(OnBothBackends, ReadBackAssemblesTheBusFromTheRawStatusBits) {
  // Status 0x48 after each transfer: bit 6 and bit 3 give D0/D1 and D4/D5.
  EXPECT_EQ(ReadBack(), 0x33);
  EXPECT_EQ(machine.port_faults(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, OnBothBackends, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Ppdev" : "DirectIo");
                         });

TEST_F(TransferOnHardware, ARefusedPortTimesOutWithTheUsualMessage) {
  // No printer port at all: the status floats at 0xFF, so the first wait ends at once and the
  // second runs out.
  EXPECT_EQ(WriteReg(10, 0xA5), kLinkTimeout);
  EXPECT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(port.backend(), HardwarePort::Backend::kNone);
  EXPECT_TRUE(machine.Calls("ioctl").empty());
  EXPECT_TRUE(machine.Calls("inb").empty());
  EXPECT_EQ(machine.port_faults(), 0);
}

}  // namespace
