// SPDX-License-Identifier: GPL-3.0-or-later
// "Sockel 1 Pins": one check box per socket line, each driving the bit the socket pin table
// gives it (box/socket_pins.h). A click sets or clears that bit in the register's shadow and
// sends the whole register, so every other bit of it goes out as the shadow holds it: the VCC
// relays beside A16-A19 in register 0, the DAC and timing lines beside CE and OE in register 4.
//
// The box shows what the user last asked for; the line's true state is the shadow bit, which
// the automatic tests may have changed since. The next click still applies the box's new state
// to its own bit alone. "GND" and "VCC" are disabled and have no handler.
#include <cstdint>

#include "box/socket_pins.h"
#include "link/link.h"
#include "panel/manual_panel.h"
#include "ui/panel_dlg.h"

namespace {

const SocketPin* SocketLineOfBox(int control) {
  for (const SocketPin& p : kSocketPins)
    if (p.control == control && p.reg >= 0) return &p;
  return nullptr;
}

win::CButton* BoundBox(CPanelDlg& panel, int control) {
  for (const CPanelDlg::BoundButton& b : CPanelDlg::BoundButtons())
    if (b.control_id == control) return &(panel.*b.member);
  return nullptr;
}

}  // namespace

void CPanelDlg::SocketBoxClicked(int control) {
  const SocketPin* line = SocketLineOfBox(control);
  win::CButton* box = BoundBox(*this, control);
  if (line == nullptr || box == nullptr) return;
  const auto reg = static_cast<std::uint8_t>(line->reg);
  std::uint8_t& shadow = ShadowRegs[reg];
  // The box has toggled itself before its click arrives; anything but unticked counts as ticked.
  if (box->GetCheck() != win::BST_UNCHECKED)
    shadow = static_cast<std::uint8_t>(shadow | line->mask);
  else
    shadow = static_cast<std::uint8_t>(shadow & ~line->mask);
  // A time-out has shown its message; the shadow keeps the new value for the next transfer.
  static_cast<void>(WriteReg(reg, shadow));
}

void UntickSocketBoxes(CPanelDlg& panel) {
  // The pin table runs in ascending control numbers; the supply pins are not touched.
  for (const SocketPin& p : kSocketPins)
    if (p.reg >= 0)
      if (win::CButton* box = BoundBox(panel, p.control)) box->SetCheck(win::BST_UNCHECKED);
}
