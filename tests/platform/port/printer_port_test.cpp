// SPDX-License-Identifier: GPL-3.0-or-later
// The printer-port backends over a fake machine: which device a base finds, what is refused
// and why, the exact calls of opening and giving back a port, and the hardware port that
// follows the configured base.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doubles/fake_machine.h"
#include "platform/port/hardware_port.h"
#include "platform/port/printer_port.h"

namespace {

using win::FakeMachine;
using win::HardwarePort;
using win::PortRefusal;
using Calls = std::vector<std::string>;

class PrinterPort : public ::testing::Test {
 protected:
  // The calls to the ppdev device, without the reads that found it.
  Calls DeviceCalls() const {
    Calls calls;
    for (const std::string& c : machine.calls())
      if (c.rfind("open", 0) == 0 || c.rfind("ioctl", 0) == 0 || c.rfind("close", 0) == 0)
        calls.push_back(c);
    return calls;
  }

  FakeMachine machine;
  std::int32_t base = 0x378;
  HardwarePort port{machine, base};
};

const Calls kPpdevOpening = {"open /dev/parport1", "ioctl PPEXCL", "ioctl PPCLAIM",
                             "ioctl PPWCONTROL 0x01", "ioctl PPDATADIR 0"};

// ---- ppdev ----

TEST_F(PrinterPort, FindsTheDeviceByItsBaseAddress) {
  machine.AddParport(0, 0x278);
  machine.AddParport(1, 0x378);
  machine.LoadPpdev();
  EXPECT_EQ(port.Acquire(), PortRefusal::kNone);
  EXPECT_EQ(port.backend(), HardwarePort::Backend::kPpdev);
  EXPECT_EQ(DeviceCalls(), kPpdevOpening);
  EXPECT_TRUE(machine.claimed(1));
  EXPECT_FALSE(machine.claimed(0));
}

TEST_F(PrinterPort, PutsTheControlLinesIdleAfterTheClaimAndNeverNegotiates) {
  machine.AddParport(1, 0x378);
  machine.LoadPpdev();
  port.Acquire();
  // The claim wrote the kernel's 0x0C (a request for register 6); the port is left released.
  EXPECT_EQ(machine.Latch(0x37A), 0x01);
  EXPECT_TRUE(machine.Calls("ioctl PPSETMODE").empty());
  EXPECT_TRUE(machine.Calls("ioctl PPNEGOT").empty());
  EXPECT_TRUE(machine.Calls("ioctl PPWDATA").empty()) << "the data lines are left alone";
}

TEST_F(PrinterPort, ABaseWithNoParportAndNoStandardBaseIsRefused) {
  machine.AddParport(0, 0x378);
  machine.LoadPpdev();
  machine.SetRawIo(true);
  base = 0x3E8;
  EXPECT_EQ(port.Acquire(), PortRefusal::kNoPrinterPort);
  EXPECT_EQ(port.backend(), HardwarePort::Backend::kNone);
  EXPECT_TRUE(machine.Calls("open").empty());
  EXPECT_TRUE(machine.Calls("ioperm").empty());
}

TEST_F(PrinterPort, ADeviceThatIsNotOursIsRefusedWithoutFallingBackToDirectIo) {
  machine.AddParport(1, 0x378);
  machine.LoadPpdev();
  machine.DenyDevice(1);
  machine.SetRawIo(true);
  EXPECT_EQ(port.Acquire(), PortRefusal::kNoPermission);
  EXPECT_EQ(machine.Calls("open"), Calls{"open /dev/parport1 -> EACCES"});
  EXPECT_TRUE(machine.Calls("ioperm").empty());
  EXPECT_EQ(machine.open_descriptors(), 0);
}

TEST_F(PrinterPort, APortAKernelDriverIsRegisteredOnIsBusy) {
  machine.AddParport(1, 0x378);
  machine.LoadPpdev();
  machine.RegisterForeignDriver(1);
  EXPECT_EQ(port.Acquire(), PortRefusal::kBusy);
  EXPECT_EQ(machine.open_descriptors(), 0);
}

TEST_F(PrinterPort, GivesThePortBackOnRelease) {
  machine.AddParport(1, 0x378);
  machine.LoadPpdev();
  port.Acquire();
  machine.ClearCalls();
  port.Release();
  EXPECT_EQ(machine.calls(),
            (Calls{"ioctl PPRELEASE", "close", "unlock /run/lock/quandelscope-port-378.lock"}));
  EXPECT_FALSE(machine.claimed(1));
}

// ---- Direct I/O ----

TEST_F(PrinterPort, UsesDirectIoOnAFreeStandardBase) {
  machine.SetRawIo(true);
  for (const std::int32_t standard : {0x3BC, 0x378, 0x278}) {
    base = standard;
    EXPECT_EQ(port.Acquire(), PortRefusal::kNone) << standard;
    EXPECT_EQ(port.backend(), HardwarePort::Backend::kDirectIo);
  }
  EXPECT_EQ(machine.Calls("ioperm"),
            (Calls{"ioperm 0x3bc 3 on", "ioperm 0x3bc 3 off", "ioperm 0x378 3 on",
                   "ioperm 0x378 3 off", "ioperm 0x278 3 on"}));
  EXPECT_TRUE(machine.Calls("outb").empty()) << "nothing is written when the port opens";
}

TEST_F(PrinterPort, DirectIoIsRefusedForABaseAnotherDriverOwns) {
  machine.SetRawIo(true);
  machine.AddIoPortClaim(0x278, 0x27F, "pnp 00:0b");
  base = 0x278;
  EXPECT_EQ(port.Acquire(), PortRefusal::kOtherDevice);
  EXPECT_TRUE(machine.Calls("ioperm").empty());
}

TEST_F(PrinterPort, DirectIoIsRefusedForEveryBaseThatIsNotAPrinterPort) {
  machine.SetRawIo(true);
  // 0: the DMA controller; 0x60: the keyboard; 0x1F0: the disk; 0x3F8: the serial port; the
  // neighbours of standard bases; the highest ports.
  for (const std::int32_t other :
       {0x000, 0x020, 0x060, 0x1F0, 0x3F8, 0x377, 0x379, 0x37A, 0x2F8, 0xFFFE, 0xFFFF}) {
    base = other;
    EXPECT_NE(port.Acquire(), PortRefusal::kNone) << std::hex << other;
  }
  EXPECT_TRUE(machine.Calls("ioperm").empty());
}

TEST_F(PrinterPort, DirectIoNeedsThePortInstructions) {
  EXPECT_EQ(port.Acquire(), PortRefusal::kNoPermission);
  EXPECT_EQ(machine.Calls("ioperm"), Calls{"ioperm 0x378 3 on -> EPERM"});
}

TEST_F(PrinterPort, HiddenIoPortAddressesTellNothingSoDirectIoIsRefused) {
  machine.SetRawIo(true);
  machine.WriteFile("/proc/ioports",
                    "0000-0000 : PCI Bus 0000:00\n  0000-0000 : dma1\n  0000-0000 : serial\n");
  EXPECT_EQ(port.Acquire(), PortRefusal::kNoPermission);
  machine.RemoveFile("/proc/ioports");
  EXPECT_EQ(port.Acquire(), PortRefusal::kNoPermission);
  EXPECT_TRUE(machine.Calls("ioperm").empty());
}

TEST_F(PrinterPort, AKernelParportWithoutPpdevIsUsedDirectlyWhileNoDriverWorksOnIt) {
  machine.SetRawIo(true);
  machine.AddParport(0, 0xD010);  // a PCI card's port, off the standard bases
  base = 0xD010;
  EXPECT_EQ(port.Acquire(), PortRefusal::kNone);
  EXPECT_EQ(port.backend(), HardwarePort::Backend::kDirectIo);
  port.Release();
  machine.SetActiveDevice(0, "lp0");
  EXPECT_EQ(port.Acquire(), PortRefusal::kBusy);
}

// ---- The hardware port ----

TEST_F(PrinterPort, OpensAtTheFirstOperationAndFollowsTheBaseAtTheNext) {
  machine.AddParport(0, 0x278);
  machine.AddParport(1, 0x378);
  machine.LoadPpdev();
  port.Out(0x378, 0x11);
  EXPECT_TRUE(machine.claimed(1));
  EXPECT_EQ(machine.Latch(0x378), 0x11);

  base = 0x278;  // the preferences were confirmed
  machine.ClearCalls();
  port.Out(0x278, 0x22);
  EXPECT_EQ(DeviceCalls(), (Calls{"ioctl PPRELEASE", "close", "open /dev/parport0", "ioctl PPEXCL",
                                  "ioctl PPCLAIM", "ioctl PPWCONTROL 0x01", "ioctl PPDATADIR 0",
                                  "ioctl PPWDATA 0x22"}));
  EXPECT_FALSE(machine.claimed(1));
  EXPECT_TRUE(machine.claimed(0));
  EXPECT_EQ(port.base(), 0x278);
}

TEST_F(PrinterPort, TakesTheBaseAsTheSixteenBitPortNumberTheLinkUses) {
  machine.AddParport(1, 0x378);
  machine.LoadPpdev();
  base = 0x10378;
  port.Out(0x378, 0x33);
  EXPECT_EQ(port.base(), 0x378);
  EXPECT_EQ(machine.Latch(0x378), 0x33);
}

TEST_F(PrinterPort, ARefusedPortReadsIdleDropsWritesAndCostsNothingMore) {
  port.Out(0x378, 0x55);  // the one attempt: no port instructions for this user
  machine.ClearCalls();
  for (int i = 0; i < 1000; ++i) {
    port.Out(0x378, 0xAA);
    port.Out(0x37A, 0x0A);
    EXPECT_EQ(port.In(0x379), 0xFF);
  }
  EXPECT_TRUE(machine.calls().empty());
  EXPECT_EQ(machine.port_faults(), 0);
  EXPECT_EQ(port.refusal(), PortRefusal::kNoPermission);
}

TEST_F(PrinterPort, AcquireTriesARefusedPortAgain) {
  machine.AddParport(1, 0x378);
  EXPECT_NE(port.Acquire(), PortRefusal::kNone);  // ppdev not loaded, no port instructions
  machine.LoadPpdev();
  EXPECT_EQ(port.Acquire(), PortRefusal::kNone);
  EXPECT_EQ(port.backend(), HardwarePort::Backend::kPpdev);
}

// The same operations on both backends: only the three registers of the handshake, control
// bits 4-7 held at 0.
class BothBackends : public PrinterPort, public ::testing::WithParamInterface<bool> {
 protected:
  BothBackends() {
    if (GetParam()) {
      machine.AddParport(1, 0x378);
      machine.LoadPpdev();
    } else {
      machine.SetRawIo(true);
    }
    machine.AttachStatus(0x378, [](std::uint8_t, std::uint8_t) -> std::uint8_t { return 0x48; });
    EXPECT_EQ(port.Acquire(), PortRefusal::kNone);
    machine.ClearCalls();
  }
  bool ppdev() const { return GetParam(); }
};

TEST_P(BothBackends, PassesTheThreeRegisterOperationsWithRawBits) {
  port.Out(0x378, 0xA5);
  port.Out(0x37A, 0x0B);
  EXPECT_EQ(port.In(0x379), 0x48);
  const Calls expected =
      ppdev() ? Calls{"ioctl PPWDATA 0xa5", "ioctl PPWCONTROL 0x0b", "ioctl PPRSTATUS -> 0x48"}
              : Calls{"outb 0xa5 0x378", "outb 0x0b 0x37a", "inb 0x379 -> 0x48"};
  EXPECT_EQ(machine.calls(), expected);
  EXPECT_EQ(machine.Latch(0x378), 0xA5);
  EXPECT_EQ(machine.Latch(0x37A), 0x0B);
}

TEST_P(BothBackends, KeepsControlBitsFourToSevenAtZero) {
  // Bit 5 would turn the data lines round and bit 4 enable the interrupt.
  port.Out(0x37A, 0xFF);
  EXPECT_EQ(machine.Latch(0x37A), 0x0F);
}

TEST_P(BothBackends, TouchesNothingButTheThreeOperations) {
  EXPECT_EQ(port.In(0x378), 0xFF);  // the data register is not read back
  EXPECT_EQ(port.In(0x37A), 0xFF);
  EXPECT_EQ(port.In(0x37B), 0xFF);
  port.Out(0x379, 0x12);
  port.Out(0x37B, 0x34);
  port.Out(0x377, 0x56);
  port.Out(0x278, 0x78);
  EXPECT_TRUE(machine.calls().empty());
  EXPECT_EQ(machine.port_faults(), 0);
}

// Two programs on one base: the first, in a child process, holds the port; the second is
// refused as busy before it touches the port at all, and the first goes on driving it. When
// the first ends (killed, as by a crash), the base is free.
TEST_P(BothBackends, ASecondProcessOnTheBaseIsBusyUntilTheFirstEnds) {
  port.Release();
  ::alarm(20);  // the deadline of every wait below
  int to_parent[2], to_child[2];
  ASSERT_EQ(::pipe(to_parent), 0);
  ASSERT_EQ(::pipe(to_child), 0);
  const pid_t first = ::fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    HardwarePort own(machine, base);
    char byte = own.Acquire() == PortRefusal::kNone ? 'c' : 'r';
    static_cast<void>(::write(to_parent[1], &byte, 1));
    if (::read(to_child[0], &byte, 1) != 1) ::_exit(1);
    own.Out(0x378, 0x5A);
    const bool drives =
        own.In(0x379) == 0x48 && machine.Latch(0x378) == 0x5A && machine.port_faults() == 0;
    byte = drives ? 'd' : 'x';
    static_cast<void>(::write(to_parent[1], &byte, 1));
    for (;;) ::pause();
  }
  ::close(to_parent[1]);
  ::close(to_child[0]);
  char byte = 0;
  ASSERT_EQ(::read(to_parent[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'c') << "the first program did not get the port";

  machine.ClearCalls();
  std::int32_t second_base = 0x378;
  HardwarePort second(machine, second_base);
  EXPECT_EQ(second.Acquire(), PortRefusal::kBusy);
  EXPECT_EQ(second.backend(), HardwarePort::Backend::kNone);
  EXPECT_EQ(machine.Calls("lock"),
            Calls{"lock /run/lock/quandelscope-port-378.lock -> EWOULDBLOCK"});
  EXPECT_TRUE(DeviceCalls().empty()) << "the second opened the device";
  EXPECT_TRUE(machine.Calls("ioperm").empty()) << "the second asked for the ports";
  EXPECT_EQ(machine.PortInstructions(), 0u);

  ASSERT_EQ(::write(to_child[1], "g", 1), 1);
  ASSERT_EQ(::read(to_parent[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'd') << "the first program lost the port";

  ::kill(first, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  ::alarm(0);
  ::close(to_parent[0]);
  ::close(to_child[1]);
  EXPECT_EQ(second.Acquire(), PortRefusal::kNone) << "the ended program's claim outlived it";
  EXPECT_EQ(second.backend(),
            ppdev() ? HardwarePort::Backend::kPpdev : HardwarePort::Backend::kDirectIo);
}

// Without a lock directory no claim can be made: ppdev still has the kernel's exclusive claim,
// direct I/O has nothing and is refused.
TEST_P(BothBackends, WithoutALockDirectoryOnlyPpdevOpens) {
  port.Release();
  std::filesystem::remove_all(machine.root() / "run/lock");
  machine.ClearCalls();
  EXPECT_EQ(port.Acquire(), ppdev() ? PortRefusal::kNone : PortRefusal::kNoPermission);
  EXPECT_EQ(machine.Calls("lock"), (Calls{"lock /run/lock/quandelscope-port-378.lock -> ENOENT",
                                          "lock /var/lock/quandelscope-port-378.lock -> ENOENT"}));
  if (!ppdev()) {
    EXPECT_TRUE(machine.Calls("ioperm").empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, BothBackends, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Ppdev" : "DirectIo");
                         });

}  // namespace
