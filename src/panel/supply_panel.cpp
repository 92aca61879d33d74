// SPDX-License-Identifier: GPL-3.0-or-later
// The "VCC" and "VPP" groups: four level buttons per supply, a column of relay buttons that
// route the supply to socket pins, and a switch-off button per supply.
//
// A level button loads a fixed code into the supply DAC; it touches no relay, so a routed pin
// follows the new level at once. A relay button toggles one relay through the shadow of its
// register and counts it in its supply's route counter. While either counter is not 0 the
// busy window stays up, so the family's programs keep their hands off the programmer and the
// panel cannot be closed with a supply on the socket.
//
// Pin 26 can be reached by both supplies: a relay button for pin 26 refuses to switch its
// relay on while the other supply's pin-26 relay is on. Switching one's own pin 26 off is never
// refused.
#include <array>
#include <cstddef>
#include <cstdint>

#include "box/register_map.h"
#include "link/link.h"
#include "panel/manual_panel.h"
#include "settings/notice.h"
#include "ui/panel_dlg.h"

namespace {

// One relay button: the relay's bit in its register, the counter of its supply, and for the
// two pin-26 buttons the other supply's pin-26 relay that keeps this one off.
struct RelayButton {
  int control;
  std::uint8_t reg;
  std::uint8_t bit;
  std::int32_t CPanelDlg::*counter;
  std::uint8_t blocking_reg = 0;
  std::uint8_t blocking_bit = 0;  // 0: no interlock
  const char* refusal = nullptr;
};

constexpr auto kVcc = &CPanelDlg::VccRouteCount;
constexpr auto kVpp = &CPanelDlg::VppRouteCount;
constexpr std::uint8_t kReg0 = reg::kHighAddressVccRelays;
constexpr std::uint8_t kReg8 = reg::kVppRelays;

// Top to bottom in each group.
constexpr std::array<RelayButton, 11> kRelayButtons{{
    {panel_id::kVccPin32, kReg8, reg::kVccPin32, kVcc},
    {panel_id::kVccPin30, kReg0, reg::kVccPin30, kVcc},
    {panel_id::kVccPin28, kReg0, reg::kVccPin28, kVcc},
    {panel_id::kVccPin26, kReg0, reg::kVccPin26, kVcc, kReg8, reg::kVppPin26,
     kVppStillOnPin26Message},
    {panel_id::kVccPin20, kReg0, reg::kVccPin20, kVcc},
    {panel_id::kVppPin1, kReg8, reg::kVppPin1, kVpp},
    {panel_id::kVppPin3, kReg8, reg::kVppPin3, kVpp},
    {panel_id::kVppPin6, kReg8, reg::kVppPin6, kVpp},
    {panel_id::kVppPin8, kReg8, reg::kVppPin8, kVpp},
    {panel_id::kVppPin24, kReg8, reg::kVppPin24, kVpp},
    {panel_id::kVppPin26, kReg8, reg::kVppPin26, kVpp, kReg0, reg::kVccPin26,
     kVccStillOnPin26Message},
}};

// One level button: the code its click loads into its supply's level.
struct LevelButton {
  int control;
  std::uint8_t* code;
  std::uint8_t value;
};

const std::array<LevelButton, 8> kLevelButtons{{
    {panel_id::kVcc8V50, &VccCode, level_code::kVcc8V50},
    {panel_id::kVcc5V00, &VccCode, level_code::kVcc5V00},
    {panel_id::kVcc4V25, &VccCode, level_code::kVcc4V25},
    {panel_id::kVcc3V30, &VccCode, level_code::kVcc3V30},
    {panel_id::kVpp21V0, &VppCode, level_code::kVpp21V0},
    {panel_id::kVpp17V0, &VppCode, level_code::kVpp17V0},
    {panel_id::kVpp8V50, &VppCode, level_code::kVpp8V50},
    {panel_id::kVpp5V00, &VppCode, level_code::kVpp5V00},
}};

win::CButton* ButtonOf(CPanelDlg& panel, int control) {
  for (const CPanelDlg::BoundButton& b : CPanelDlg::BoundButtons())
    if (b.control_id == control) return &(panel.*b.member);
  return nullptr;
}

constexpr std::size_t RelayButtonIndex(int control) {
  std::size_t i = 0;
  while (i < kRelayButtons.size() && kRelayButtons[i].control != control) ++i;
  return i;
}

void SetLevel(std::uint8_t& code, std::uint8_t value) {
  code = value;
  // Both codes go into the DAC on every load; the other supply's level is sent again as it is.
  static_cast<void>(LoadSupplyDac());
}

void ToggleRelay(CPanelDlg& panel, const RelayButton& button) {
  panel.WithBusyWindow([&] {
    std::uint8_t& shadow = ShadowRegs[button.reg];
    std::int32_t& counter = panel.*button.counter;
    if (shadow & button.bit) {
      --counter;
      shadow = static_cast<std::uint8_t>(shadow & ~button.bit);
    } else if (button.blocking_bit != 0 &&
               (ShadowRegs[button.blocking_reg] & button.blocking_bit)) {
      // Both supplies on one pin: nothing changes and nothing is sent.
      Notice(button.refusal);
      return;
    } else {
      ++counter;
      shadow = static_cast<std::uint8_t>(shadow | button.bit);
    }
    // Counter and shadow stay as they are now whatever the transfer does; a time-out has shown
    // its own message.
    static_cast<void>(WriteReg(button.reg, shadow));
  });
}

template <int Control>
void ToggleRelay(CPanelDlg& panel) {
  constexpr std::size_t index = RelayButtonIndex(Control);
  static_assert(index < kRelayButtons.size(), "no relay button with this control number");
  ToggleRelay(panel, kRelayButtons[index]);
}

}  // namespace

void OpenVccRelays() {
  std::uint8_t& reg0 = ShadowRegs[kReg0];
  reg0 &= reg::kHighAddressMask;  // pins 20, 26, 28, 30 off; A16-A19 kept
  static_cast<void>(WriteReg(kReg0, reg0));
  std::uint8_t& reg8 = ShadowRegs[kReg8];
  reg8 = static_cast<std::uint8_t>(reg8 & ~reg::kVccPin32);  // the VPP relays and bit 6 kept
  static_cast<void>(WriteReg(kReg8, reg8));
}

void OpenVppRelays() {
  std::uint8_t& reg8 = ShadowRegs[kReg8];
  reg8 = static_cast<std::uint8_t>(reg8 & ~reg::kVppRelaysMask);  // bit 6 and pin 32 kept
  static_cast<void>(WriteReg(kReg8, reg8));
}

// ---- What is switched ----

void CPanelDlg::ShowSwitchedSupplies() {
  // The shadows and codes are what the program has sent (or, after a time-out, meant to send):
  // with a real box there is nothing else to look at.
  for (const RelayButton& relay : kRelayButtons)
    if (win::CButton* button = ButtonOf(*this, relay.control))
      button->SetState((ShadowRegs[relay.reg] & relay.bit) != 0);
  // A code that no button loads (0 for off, or a level set elsewhere) holds none in.
  for (const LevelButton& level : kLevelButtons)
    if (win::CButton* button = ButtonOf(*this, level.control))
      button->SetState(*level.code == level.value);
}

// ---- Levels ----

void CPanelDlg::OnVcc8V50() {
  SetLevel(VccCode, level_code::kVcc8V50);
}
void CPanelDlg::OnVcc5V00() {
  SetLevel(VccCode, level_code::kVcc5V00);
}
void CPanelDlg::OnVcc4V25() {
  SetLevel(VccCode, level_code::kVcc4V25);
}
void CPanelDlg::OnVcc3V30() {
  SetLevel(VccCode, level_code::kVcc3V30);
}
void CPanelDlg::OnVpp21V0() {
  SetLevel(VppCode, level_code::kVpp21V0);
}
void CPanelDlg::OnVpp17V0() {
  SetLevel(VppCode, level_code::kVpp17V0);
}
void CPanelDlg::OnVpp8V50() {
  SetLevel(VppCode, level_code::kVpp8V50);
}
void CPanelDlg::OnVpp5V00() {
  SetLevel(VppCode, level_code::kVpp5V00);
}

// ---- Relays ----

void CPanelDlg::OnVccPin32() {
  ToggleRelay<panel_id::kVccPin32>(*this);
}
void CPanelDlg::OnVccPin30() {
  ToggleRelay<panel_id::kVccPin30>(*this);
}
void CPanelDlg::OnVccPin28() {
  ToggleRelay<panel_id::kVccPin28>(*this);
}
void CPanelDlg::OnVccPin26() {
  ToggleRelay<panel_id::kVccPin26>(*this);
}
void CPanelDlg::OnVccPin20() {
  ToggleRelay<panel_id::kVccPin20>(*this);
}
void CPanelDlg::OnVppPin1() {
  ToggleRelay<panel_id::kVppPin1>(*this);
}
void CPanelDlg::OnVppPin3() {
  ToggleRelay<panel_id::kVppPin3>(*this);
}
void CPanelDlg::OnVppPin6() {
  ToggleRelay<panel_id::kVppPin6>(*this);
}
void CPanelDlg::OnVppPin8() {
  ToggleRelay<panel_id::kVppPin8>(*this);
}
void CPanelDlg::OnVppPin24() {
  ToggleRelay<panel_id::kVppPin24>(*this);
}
void CPanelDlg::OnVppPin26() {
  ToggleRelay<panel_id::kVppPin26>(*this);
}

// ---- Switch-off ----

void CPanelDlg::OnVccAus() {
  VccRouteCount = 0;
  OpenVccRelays();
  // The level goes to 0 only once the relays are open.
  VccCode = 0;
  static_cast<void>(LoadSupplyDac());
  // Never shows the busy window; removes it when VPP is not routed either (nothing happens
  // when none is up).
  RemoveBusyWindowUnlessRouted();
}

void CPanelDlg::OnVppAus() {
  VppRouteCount = 0;
  OpenVppRelays();
  VppCode = 0;
  static_cast<void>(LoadSupplyDac());
  RemoveBusyWindowUnlessRouted();
}
