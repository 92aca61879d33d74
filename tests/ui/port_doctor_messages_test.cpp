// SPDX-License-Identifier: GPL-3.0-or-later
// The link's time-out message with the port doctor behind it: the text and the count as always,
// and in the details what the status port read, which wait ran out, the machine's verdict and
// how many messages of a supply DAC load are still to come.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/fake_machine.h"
#include "host_fixture.h"
#include "link/link.h"
#include "platform/win/linux_host.h"
#include "scoped_link_state.h"
#include "ui/port_doctor_messages.h"

namespace {

using win::FakeMachine;

constexpr std::uint16_t kBase = 0x378;

class TimeoutDetails : public ::testing::Test {
 protected:
  TimeoutDetails() {
    ResetHostState();
    Settings.TimeOut = 3;
    SetLinkPorts(kBase);
  }
  ~TimeoutDetails() override {
    InstallPortDoctorMessages(nullptr);
    host_.Uninstall();
    ResetHostState();
  }
  // One port at 0x378 through ppdev; `in_lp` false: the user is not in group lp.
  void Start(bool in_lp = true) {
    machine_.AddParport(0, kBase);
    machine_.LoadPpdev();
    if (!in_lp) machine_.SetLpMembership(FakeMachine::LpMembership::kOutside);
    host_.Install();
    InstallPortDoctorMessages(&doctor_);
  }

  ScopedLinkState link_state_;
  FakeMachine machine_;
  win::LinuxHost host_{machine_, Settings.PortAdress};
  doctor::PortDoctor doctor_{machine_, Settings.PortAdress};
};

// A supply level against a box that does not answer: 51 time-outs, as always, each telling how
// many more are to come, what the status port read and that the port itself is fine.
TEST_F(TimeoutDetails, ASupplyLevelCountsItsRemainingMessagesDown) {
  Start();
  machine_.AttachStatus(kBase, [](std::uint8_t, std::uint8_t) { return std::uint8_t{0xFF}; });
  ScopedRecordingMessageBoxes boxes;
  VccCode = 100;
  LoadSupplyDac();
  ASSERT_EQ(boxes.BoxCount(), 51);
  for (const std::string& text : boxes.Texts()) EXPECT_EQ(text, kTimeoutMessage);
  const std::vector<std::string> details = boxes.Details();
  EXPECT_EQ(details[0].substr(0, details[0].find('\n')),
            "Der Statusport 0x379 las zuletzt 0xFF: alle Leitungen hoch, so liest ein Brenner "
            "ohne Strom (ausgeschaltet) oder ein Port, der nicht erreichbar ist.");
  EXPECT_NE(details[0].find("zweite Wartephase"), std::string::npos);
  EXPECT_NE(details[0].find("Am Rechner ist alles bereit"), std::string::npos);
  EXPECT_NE(details[0].find("Laden der Versorgungsspannungen (51 Übertragungen): es folgen noch "
                            "50 Übertragungen"),
            std::string::npos)
      << details[0];
  EXPECT_NE(details[49].find("es folgen noch 1 Übertragungen"), std::string::npos);
  EXPECT_NE(details[50].find("dies war die letzte"), std::string::npos);
}

// A single transfer with the cable pulled: the status reads 0x00, the first wait ran out, and
// no count is claimed where the action announced none.
TEST_F(TimeoutDetails, APulledCableReadsZeroInTheFirstWait) {
  Start();
  machine_.AttachStatus(kBase, [](std::uint8_t, std::uint8_t) { return std::uint8_t{0x00}; });
  ScopedRecordingMessageBoxes boxes;
  EXPECT_EQ(WriteReg(10, 0x55), kLinkTimeout);
  ASSERT_EQ(boxes.Details().size(), 1u);
  const std::string details = boxes.Details()[0];
  EXPECT_NE(details.find("las zuletzt 0x00: alle Leitungen tief"), std::string::npos);
  EXPECT_NE(details.find("erste Wartephase"), std::string::npos);
  EXPECT_EQ(details.find("Übertragungen)"), std::string::npos);
}

// Where the port itself is not open, that is the cause, with its command.
TEST_F(TimeoutDetails, AClosedPortIsTheCause) {
  Start(false);
  ScopedRecordingMessageBoxes boxes;
  EXPECT_EQ(WriteReg(10, 0x55), kLinkTimeout);
  ASSERT_EQ(boxes.BoxCount(), 1);
  EXPECT_EQ(boxes.Texts()[0], kTimeoutMessage);
  const std::string details = boxes.Details()[0];
  EXPECT_NE(details.find("Ursache am Rechner: Der Benutzer tech darf /dev/parport0 nicht öffnen"),
            std::string::npos)
      << details;
  EXPECT_NE(details.find("Befehl:\nsudo adduser \"$USER\" lp"), std::string::npos);
}

// The doctor reads the machine once, however many messages it explains.
TEST_F(TimeoutDetails, TheMachineIsSurveyedOncePerStart) {
  Start();
  machine_.AttachStatus(kBase, [](std::uint8_t, std::uint8_t) { return std::uint8_t{0xFF}; });
  ScopedRecordingMessageBoxes boxes;
  LoadSupplyDac();
  LoadSupplyDac();
  EXPECT_EQ(boxes.BoxCount(), 102);
  EXPECT_EQ(machine_.Calls("read /proc/self/status").size(), 1u);
}

// Without a doctor (the simulation) the message has no details.
TEST_F(TimeoutDetails, WithoutADoctorTheMessageHasNoDetails) {
  Start();
  InstallPortDoctorMessages(nullptr);
  ScopedRecordingMessageBoxes boxes;
  EXPECT_EQ(WriteReg(10, 0x55), kLinkTimeout);
  EXPECT_EQ(boxes.Details(), std::vector<std::string>{""});
}

}  // namespace
