// SPDX-License-Identifier: GPL-3.0-or-later
// How many time-out messages each button shows when the programmer does not answer: one per
// failed transfer, as docs/panel.md tells the technician. A test that stops on a failed transfer
// shows one (the timed strobes and the address walk two), a switch-off or a supply level one for
// each transfer it makes regardless, the light show one for each transfer that its steps still
// make.
#include <string>
#include <vector>

#include "manual_panel_fixture.h"
#include "modal_answerer.h"

namespace {

struct Action {
  const char* name;
  int control;
  int time_outs;
  std::vector<std::string> then;  // the messages after the last time-out
};
void PrintTo(const Action& a, std::ostream* os) {
  *os << a.name;
}

class TimeOutCount : public ManualPanelTest, public ::testing::WithParamInterface<Action> {};

TEST_P(TimeOutCount, OneMessagePerFailedTransfer) {
  const Action& action = GetParam();
  Settings.TimeOut = 3;
  Settings.MessageBeap = 0;
  port_->StatusAlways(0xFF);  // nothing on the cable: the status lines float high
  ModalAnswerer answerer;
  if (action.control == 1002)
    answerer.ExpectDialog("Einstellungen",
                          [](win::CDialog& prefs) { ClickControl(prefs, win::IDCANCEL); });
  Click(action.control);
  answerer.Verify();

  std::vector<std::string> expected(action.time_outs, kTimeoutMessage);
  expected.insert(expected.end(), action.then.begin(), action.then.end());
  EXPECT_EQ(boxes_.Texts(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfButton, TimeOutCount,
    ::testing::Values(Action{"Kabeltest", 1000, 1, {}}, Action{"BitToggle", 1001, 1, {}},
                      // The walk ends at its first failed address, and puts address 0 out after it.
                      Action{"Adressen", 1003, 2, {}}, Action{"CeFast", 1006, 1, {}},
                      Action{"OeFast", 1008, 1, {}}, Action{"Ce100us", 1004, 2, {}},
                      Action{"Ce1ms", 1005, 2, {}}, Action{"Ce10ms", 1009, 2, {}},
                      // Each of the 31 steps: the line on, the first transfer of its wait, the line
                      // off; and the two loads of the supply DAC.
                      Action{"LightShow", 1057, 2 * kDacLoadTransfers + 31 * 3, {}},
                      Action{"VccLevel", 1010, kDacLoadTransfers, {}},
                      Action{"VppLevel", 1016, kDacLoadTransfers, {}},
                      Action{"VccRelay", 1018, 1, {}}, Action{"VppRelay", 1020, 1, {}},
                      Action{"VccAus", 1025, 2 + kDacLoadTransfers, {}},
                      Action{"VppAus", 1031, 1 + kDacLoadTransfers, {}},
                      Action{"SocketBox", 1044, 1, {}},
                      // Three relay writes and two DAC loads; then the search finds no idle PIC.
                      Action{"Reset",
                             1002,
                             3 + 2 * kDacLoadTransfers,
                             {"Der Pic reagiert nicht !!", "Brenner nicht gefunden !\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
