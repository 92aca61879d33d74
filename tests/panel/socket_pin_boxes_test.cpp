// SPDX-License-Identifier: GPL-3.0-or-later
// "Sockel 1 Pins": each box drives its own bit of its register through the shadow, whatever
// else that register carries.
#include <QAbstractButton>
#include <string>
#include <vector>

#include "box/panel_controls.h"
#include "manual_panel_fixture.h"

namespace {

// Ticks and unticks the socket boxes and compares the register writes recorded at the port with
// the bytes expected from the shadow. The table test runs once per BoxRow, which names a box, its
// register and its bit mask. The single tests cover registers shared with other users: A19 beside
// a VCC relay, CE and OE beside the DAC lines. One test runs on the simulator, because it needs
// the box's real outputs to differ from the shadow.
struct BoxRow {
  const char* name;
  int control;
  int reg;
  int bit;
};
// GoogleTest finds this overload by argument type and prints the row's name in failures instead of
// its raw bytes.
void PrintTo(const BoxRow& r, std::ostream* os) {
  *os << r.name;
}

class SocketBox : public ManualPanelTest, public ::testing::WithParamInterface<BoxRow> {};

TEST_P(SocketBox, TickSetsAndUntickClearsItsBitAlone) {
  const BoxRow& row = GetParam();
  // Every other bit of the register is set: it must go out as it stands.
  const auto others = static_cast<std::uint8_t>(0xFF & ~row.bit);
  // Set directly, without a click, so the written byte can get these bits from the shadow alone.
  // For A5 (0x20) the shadow starts at 0xDF, the tick sends 0xFF and the untick 0xDF.
  ShadowRegs[row.reg] = others;

  Click(row.control);
  EXPECT_TRUE(Ticked(row.control));
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{std::uint8_t(row.reg), 0xFF}}));
  EXPECT_EQ(ShadowRegs[row.reg], 0xFF);

  Forget();
  Click(row.control);
  EXPECT_FALSE(Ticked(row.control));
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{std::uint8_t(row.reg), others}}));
  EXPECT_EQ(ShadowRegs[row.reg], others);
  EXPECT_FALSE(BusyWindowUp());
  // For the register 0 boxes the preset shadow has the VCC relay bits set too, yet the counter
  // stays 0: a socket box must not count as a route.
  EXPECT_EQ(panel().VccRouteCount, 0);
  EXPECT_TRUE(boxes_.events().empty());
}

// A0 to A7 fill register 6 and A8 to A15 register 2, A16 to A19 take the low half of register 0,
// D0 to D7 fill register 10, and CE and OE are the top two bits of register 4.
INSTANTIATE_TEST_SUITE_P(
    Socket, SocketBox,
    ::testing::Values(
        BoxRow{"A19", panel_id::kSocketA19, 0, 0x08}, BoxRow{"A16", panel_id::kSocketA16, 0, 0x01},
        BoxRow{"A15", panel_id::kSocketA15, 2, 0x80}, BoxRow{"A12", panel_id::kSocketA12, 2, 0x10},
        BoxRow{"A7", panel_id::kSocketA7, 6, 0x80}, BoxRow{"A6", panel_id::kSocketA6, 6, 0x40},
        BoxRow{"A5", panel_id::kSocketA5, 6, 0x20}, BoxRow{"A4", panel_id::kSocketA4, 6, 0x10},
        BoxRow{"A3", panel_id::kSocketA3, 6, 0x08}, BoxRow{"A2", panel_id::kSocketA2, 6, 0x04},
        BoxRow{"A1", panel_id::kSocketA1, 6, 0x02}, BoxRow{"A0", panel_id::kSocketA0, 6, 0x01},
        BoxRow{"D0", panel_id::kSocketD0, 10, 0x01}, BoxRow{"D1", panel_id::kSocketD1, 10, 0x02},
        BoxRow{"D2", panel_id::kSocketD2, 10, 0x04}, BoxRow{"D3", panel_id::kSocketD3, 10, 0x08},
        BoxRow{"D4", panel_id::kSocketD4, 10, 0x10}, BoxRow{"D5", panel_id::kSocketD5, 10, 0x20},
        BoxRow{"D6", panel_id::kSocketD6, 10, 0x40}, BoxRow{"D7", panel_id::kSocketD7, 10, 0x80},
        BoxRow{"CE", panel_id::kSocketCe, 4, 0x40}, BoxRow{"A10", panel_id::kSocketA10, 2, 0x04},
        BoxRow{"OE", panel_id::kSocketOe, 4, 0x80}, BoxRow{"A11", panel_id::kSocketA11, 2, 0x08},
        BoxRow{"A9", panel_id::kSocketA9, 2, 0x02}, BoxRow{"A8", panel_id::kSocketA8, 2, 0x01},
        BoxRow{"A13", panel_id::kSocketA13, 2, 0x20}, BoxRow{"A14", panel_id::kSocketA14, 2, 0x40},
        BoxRow{"A17", panel_id::kSocketA17, 0, 0x02}, BoxRow{"A18", panel_id::kSocketA18, 0, 0x04}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManualPanelTest, A0FromIdleWritesRegister6WithBit0AndClearsItAgain) {
  Click(panel_id::kSocketA0);
  Click(panel_id::kSocketA0);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{6, 0x01}, {6, 0x00}}));
}

TEST_F(ManualPanelTest, A19BesideTheRelayOfPin30GoesOutWithIt) {
  Click(panel_id::kVccPin30);
  Forget();
  Click(panel_id::kSocketA19);
  // Pin 30's relay is 0x80 and A19 is 0x08 in the same register, so one write carries both as
  // 0x88.
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0, 0x88}}));
  EXPECT_EQ(panel().VccRouteCount, 1) << "the relay stays as it was";
  EXPECT_TRUE(BusyWindowUp());
}

TEST_F(ManualPanelTest, OeKeepsCeAndTheDacLines) {
  Click(panel_id::kSocketCe);
  Forget();
  Click(panel_id::kSocketOe);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{4, 0xC0}}));
  // A later DAC load keeps both lines up in all its transfers.
  Forget();
  Click(panel_id::kVcc5V00);
  for (const RegWrite& w : Writes()) EXPECT_EQ(w.value & 0xC0, 0xC0);
}

TEST_F(ManualPanelOnSimulator, UntickingD0AfterACableTestSendsTheShadowWithD0Cleared) {
  Click(panel_id::kSocketD0);
  Click(panel_id::kSocketD3);
  // "Kabeltest" leaves the data lines at 0, the boxes and the shadow as they were.
  Click(panel_id::kKabeltest);
  ASSERT_EQ(boxes_.Texts(), std::vector<std::string>{"Gesendete Bytes 100000\nLesefehler 0"});
  EXPECT_EQ(box().DataBus(), 0x00);
  EXPECT_TRUE(Ticked(panel_id::kSocketD0));

  // The shadow still holds 0x09 for D0 and D3 while the lines are at 0. Clearing D0 leaves 0x08,
  // and sending that whole byte raises D3 again.
  Click(panel_id::kSocketD0);  // D0 off
  EXPECT_EQ(ShadowRegs[10], 0x08);
  EXPECT_EQ(box().Output(10), 0x08) << "D3 comes back with the shadow, D0 stays off";
  EXPECT_TRUE(Ticked(panel_id::kSocketD3));
}

TEST_F(ManualPanelTest, TheSupplyPinBoxesCannotBeClicked) {
  for (const int control : {panel_id::kSocketGnd, panel_id::kSocketVcc}) {
    SCOPED_TRACE(control);
    auto* box = qobject_cast<QAbstractButton*>(Control(control));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isEnabled());
    // Calls the widget itself, since Qt ignores click() on a disabled button; neither the port nor
    // a command handler may notice it.
    box->click();
    EXPECT_FALSE(box->isChecked());
  }
  EXPECT_TRUE(port_->ops().empty());
  EXPECT_TRUE(panel().commands.empty());
}

}  // namespace
