// "Sockel 1 Pins": each box drives its own bit of its register through the shadow, whatever
// else that register carries.
#include <QAbstractButton>
#include <string>
#include <vector>

#include "manual_panel_fixture.h"

namespace {

struct BoxRow {
  const char* name;
  int control;
  int reg;
  int bit;
};
void PrintTo(const BoxRow& r, std::ostream* os) {
  *os << r.name;
}

class SocketBox : public ManualPanelTest, public ::testing::WithParamInterface<BoxRow> {};

TEST_P(SocketBox, TickSetsAndUntickClearsItsBitAlone) {
  const BoxRow& row = GetParam();
  // Every other bit of the register is set: it must go out as it stands.
  const auto others = static_cast<std::uint8_t>(0xFF & ~row.bit);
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
  EXPECT_EQ(panel().VccRouteCount, 0);
  EXPECT_TRUE(boxes_.events().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Socket, SocketBox,
    ::testing::Values(
        BoxRow{"A19", 1033, 0, 0x08}, BoxRow{"A16", 1034, 0, 0x01}, BoxRow{"A15", 1035, 2, 0x80},
        BoxRow{"A12", 1036, 2, 0x10}, BoxRow{"A7", 1037, 6, 0x80}, BoxRow{"A6", 1038, 6, 0x40},
        BoxRow{"A5", 1039, 6, 0x20}, BoxRow{"A4", 1040, 6, 0x10}, BoxRow{"A3", 1041, 6, 0x08},
        BoxRow{"A2", 1042, 6, 0x04}, BoxRow{"A1", 1043, 6, 0x02}, BoxRow{"A0", 1044, 6, 0x01},
        BoxRow{"D0", 1045, 10, 0x01}, BoxRow{"D1", 1046, 10, 0x02}, BoxRow{"D2", 1047, 10, 0x04},
        BoxRow{"D3", 1049, 10, 0x08}, BoxRow{"D4", 1050, 10, 0x10}, BoxRow{"D5", 1051, 10, 0x20},
        BoxRow{"D6", 1052, 10, 0x40}, BoxRow{"D7", 1053, 10, 0x80}, BoxRow{"CE", 1054, 4, 0x40},
        BoxRow{"A10", 1055, 2, 0x04}, BoxRow{"OE", 1056, 4, 0x80}, BoxRow{"A11", 1059, 2, 0x08},
        BoxRow{"A9", 1060, 2, 0x02}, BoxRow{"A8", 1061, 2, 0x01}, BoxRow{"A13", 1062, 2, 0x20},
        BoxRow{"A14", 1063, 2, 0x40}, BoxRow{"A17", 1064, 0, 0x02}, BoxRow{"A18", 1065, 0, 0x04}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManualPanelTest, A0FromIdleWritesRegister6WithBit0AndClearsItAgain) {
  Click(1044);
  Click(1044);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{6, 0x01}, {6, 0x00}}));
}

TEST_F(ManualPanelTest, A19BesideTheRelayOfPin30GoesOutWithIt) {
  Click(1021);  // VCC Pin 30
  Forget();
  Click(1033);  // A19
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0, 0x88}}));
  EXPECT_EQ(panel().VccRouteCount, 1) << "the relay stays as it was";
  EXPECT_TRUE(BusyWindowUp());
}

TEST_F(ManualPanelTest, OeKeepsCeAndTheDacLines) {
  Click(1054);  // CE
  Forget();
  Click(1056);  // OE
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{4, 0xC0}}));
  // A later DAC load keeps both lines up in all its transfers.
  Forget();
  Click(1012);  // VCC 5.00V
  for (const RegWrite& w : Writes()) EXPECT_EQ(w.value & 0xC0, 0xC0);
}

TEST_F(ManualPanelOnSimulator, UntickingD0AfterACableTestSendsTheShadowWithD0Cleared) {
  Click(1045);  // D0
  Click(1049);  // D3
  Click(1000);  // "Kabeltest": leaves the data lines at 0, the boxes and the shadow as they were
  ASSERT_EQ(boxes_.Texts(), std::vector<std::string>{"Gesendete Bytes 100000\nLesefehler 0"});
  EXPECT_EQ(box().DataBus(), 0x00);
  EXPECT_TRUE(Ticked(1045));

  Click(1045);  // D0 off
  EXPECT_EQ(ShadowRegs[10], 0x08);
  EXPECT_EQ(box().Output(10), 0x08) << "D3 comes back with the shadow, D0 stays off";
  EXPECT_TRUE(Ticked(1049));
}

TEST_F(ManualPanelTest, TheSupplyPinBoxesCannotBeClicked) {
  for (const int control : {1048, 1066}) {
    SCOPED_TRACE(control);
    auto* box = qobject_cast<QAbstractButton*>(Control(control));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isEnabled());
    box->click();
    EXPECT_FALSE(box->isChecked());
  }
  EXPECT_TRUE(port_->ops().empty());
  EXPECT_TRUE(panel().commands.empty());
}

}  // namespace
