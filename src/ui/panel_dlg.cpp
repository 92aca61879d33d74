// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/panel_dlg.h"
#include "box/panel_controls.h"

#include <array>
#include <utility>
#include <vector>

#include "box/socket_pins.h"

namespace {

using Panel = CPanelDlg;
using win::OnClicked;

// Ties each control number to the member that stands for it, as a pointer to member, so that one
// loop can serve the data exchange and both run control methods. The rows follow the declaration
// order in the class. The size is written out: a row too many does not compile, but a row too few
// leaves an entry with number 0 and a null member pointer, which those loops would then use.
// Change the number together with the rows.
constexpr std::array<CPanelDlg::BoundButton, 63> kBoundButtons{{
    {panel_id::kLightShow, &Panel::LightShowButton},
    {panel_id::kSocketD7, &Panel::D7Box},
    {panel_id::kSocketD6, &Panel::D6Box},
    {panel_id::kSocketD5, &Panel::D5Box},
    {panel_id::kSocketD4, &Panel::D4Box},
    {panel_id::kSocketD3, &Panel::D3Box},
    {panel_id::kSocketD2, &Panel::D2Box},
    {panel_id::kSocketD1, &Panel::D1Box},
    {panel_id::kSocketD0, &Panel::D0Box},
    {panel_id::kSocketCe, &Panel::CeBox},
    {panel_id::kSocketOe, &Panel::OeBox},
    {panel_id::kSocketA0, &Panel::A0Box},
    {panel_id::kSocketA1, &Panel::A1Box},
    {panel_id::kSocketA2, &Panel::A2Box},
    {panel_id::kSocketA3, &Panel::A3Box},
    {panel_id::kSocketA4, &Panel::A4Box},
    {panel_id::kSocketA5, &Panel::A5Box},
    {panel_id::kSocketA6, &Panel::A6Box},
    {panel_id::kSocketA7, &Panel::A7Box},
    {panel_id::kSocketA8, &Panel::A8Box},
    {panel_id::kSocketA9, &Panel::A9Box},
    {panel_id::kSocketA10, &Panel::A10Box},
    {panel_id::kSocketA11, &Panel::A11Box},
    {panel_id::kSocketA13, &Panel::A13Box},
    {panel_id::kSocketA14, &Panel::A14Box},
    {panel_id::kSocketA12, &Panel::A12Box},
    {panel_id::kSocketA15, &Panel::A15Box},
    {panel_id::kSocketA16, &Panel::A16Box},
    {panel_id::kSocketA17, &Panel::A17Box},
    {panel_id::kSocketA18, &Panel::A18Box},
    {panel_id::kSocketA19, &Panel::A19Box},
    {panel_id::kVppPin8, &Panel::VppPin8Button},
    {panel_id::kVppPin6, &Panel::VppPin6Button},
    {panel_id::kVppPin3, &Panel::VppPin3Button},
    {panel_id::kVppPin26, &Panel::VppPin26Button},
    {panel_id::kVppPin24, &Panel::VppPin24Button},
    {panel_id::kVppPin1, &Panel::VppPin1Button},
    {panel_id::kVpp17V0, &Panel::Vpp17V0Button},
    {panel_id::kVpp5V00, &Panel::Vpp5V00Button},
    {panel_id::kVpp8V50, &Panel::Vpp8V50Button},
    {panel_id::kVpp21V0, &Panel::Vpp21V0Button},
    {panel_id::kVcc8V50, &Panel::Vcc8V50Button},
    {panel_id::kVcc5V00, &Panel::Vcc5V00Button},
    {panel_id::kVcc4V25, &Panel::Vcc4V25Button},
    {panel_id::kVccPin32, &Panel::VccPin32Button},
    {panel_id::kVccPin30, &Panel::VccPin30Button},
    {panel_id::kVccPin28, &Panel::VccPin28Button},
    {panel_id::kVccPin26, &Panel::VccPin26Button},
    {panel_id::kVccPin20, &Panel::VccPin20Button},
    {panel_id::kVcc3V30, &Panel::Vcc3V30Button},
    {panel_id::kVppAus, &Panel::VppAusButton},
    {panel_id::kVccAus, &Panel::VccAusButton},
    {panel_id::kOeFast, &Panel::OeFastButton},
    {panel_id::kCe1ms, &Panel::Ce1msButton},
    {panel_id::kCe10ms, &Panel::Ce10msButton},
    {panel_id::kCe100us, &Panel::Ce100usButton},
    {panel_id::kCeFast, &Panel::CeFastButton},
    {panel_id::kAdressen, &Panel::AdressenButton},
    {panel_id::kPrefs, &Panel::PrefsButton},
    {panel_id::kBitToggle, &Panel::BitToggleButton},
    {panel_id::kKabeltest, &Panel::KabeltestButton},
    {panel_id::kReset, &Panel::ResetButton},
    {panel_id::kAbbrechen, &Panel::AbbrechenButton},
}};

// The socket pin boxes that have a handler: every row of the pin table with a register (the
// supply pins GND and VCC have none).
constexpr std::size_t kSocketBoxCount = [] {
  // Counted at compile time, because the result is an array size and the length of the index
  // sequence below.
  std::size_t n = 0;
  for (const SocketPin& p : kSocketPins)
    if (p.reg >= 0) ++n;
  return n;
}();

// Uses the same condition as the count above, so `n` ends exactly at the array's size. If the two
// conditions differed, zeros would be left at the end, or the write past the end would stop the
// compilation.
constexpr std::array<int, kSocketBoxCount> kSocketBoxIds = [] {
  std::array<int, kSocketBoxCount> ids{};
  std::size_t n = 0;
  for (const SocketPin& p : kSocketPins)
    if (p.reg >= 0) ids[n++] = p.control;
  return ids;
}();

// OnSocketBox takes the control number as a template argument, which a loop at run time cannot
// supply. The index pack does it instead: for the indices 0, 1, 2 it expands to three routes, each
// with its own instance of the handler. This is also why kSocketBoxIds must be constexpr.
template <std::size_t... I>
std::array<win::ClickRoute, sizeof...(I)> SocketBoxRoutes(std::index_sequence<I...>) {
  return {OnClicked(kSocketBoxIds[I], &Panel::OnSocketBox<kSocketBoxIds[I]>)...};
}

// The buttons with a handler of their own are listed by hand, while the socket boxes come from the
// pin table. A new button therefore needs a row here as well as in kBoundButtons: without the
// route it is bound but its click finds no handler in this list.
std::vector<win::ClickRoute> MakeClickRoutes() {
  using namespace panel_id;
  std::vector<win::ClickRoute> routes{
      OnClicked(kPrefs, &Panel::OnPrefs),         OnClicked(kKabeltest, &Panel::OnKabeltest),
      OnClicked(kBitToggle, &Panel::OnBitToggle), OnClicked(kAdressen, &Panel::OnAdressen),
      OnClicked(kReset, &Panel::OnReset),         OnClicked(kCeFast, &Panel::OnCeFast),
      OnClicked(kOeFast, &Panel::OnOeFast),       OnClicked(kCe100us, &Panel::OnCe100us),
      OnClicked(kCe1ms, &Panel::OnCe1ms),         OnClicked(kCe10ms, &Panel::OnCe10ms),
      OnClicked(kVcc8V50, &Panel::OnVcc8V50),     OnClicked(kVcc5V00, &Panel::OnVcc5V00),
      OnClicked(kVcc4V25, &Panel::OnVcc4V25),     OnClicked(kVcc3V30, &Panel::OnVcc3V30),
      OnClicked(kVpp21V0, &Panel::OnVpp21V0),     OnClicked(kVpp17V0, &Panel::OnVpp17V0),
      OnClicked(kVpp8V50, &Panel::OnVpp8V50),     OnClicked(kVpp5V00, &Panel::OnVpp5V00),
      OnClicked(kVccPin32, &Panel::OnVccPin32),   OnClicked(kVccPin30, &Panel::OnVccPin30),
      OnClicked(kVccPin28, &Panel::OnVccPin28),   OnClicked(kVccPin26, &Panel::OnVccPin26),
      OnClicked(kVccPin20, &Panel::OnVccPin20),   OnClicked(kVccAus, &Panel::OnVccAus),
      OnClicked(kVppPin1, &Panel::OnVppPin1),     OnClicked(kVppPin3, &Panel::OnVppPin3),
      OnClicked(kVppPin6, &Panel::OnVppPin6),     OnClicked(kVppPin8, &Panel::OnVppPin8),
      OnClicked(kVppPin24, &Panel::OnVppPin24),   OnClicked(kVppPin26, &Panel::OnVppPin26),
      OnClicked(kVppAus, &Panel::OnVppAus),       OnClicked(kAbbrechen, &Panel::OnAbbrechen),
  };
  // A pin that gets a register in the table gains its route here without a change to this
  // function; its member and its row in kBoundButtons still have to be added by hand.
  for (const win::ClickRoute& route : SocketBoxRoutes(std::make_index_sequence<kSocketBoxCount>{}))
    routes.push_back(route);
  routes.push_back(OnClicked(kLightShow, &Panel::OnLightShow));
  return routes;
}

}  // namespace

CPanelDlg::CPanelDlg(win::CWnd* parent) : win::CDialog(kTemplateId, parent) {
  // Without an application object, PanelIcon keeps its null from the class.
  if (win::CWinApp* app = win::AfxGetApp()) PanelIcon = app->LoadIconA(kIconId);
}

CPanelDlg::~CPanelDlg() = default;

// The view refers to a constant with static lifetime, so a caller may keep it, even beyond the
// life of a panel.
std::span<const CPanelDlg::BoundButton> CPanelDlg::BoundButtons() {
  return kBoundButtons;
}

// The progress bar is not a CButton and cannot stand in the table, so it is bound on its own. For
// the same reason the run controls never disable it.
void CPanelDlg::DoDataExchange(win::CDataExchange* dx) {
  win::CDialog::DoDataExchange(dx);
  for (const BoundButton& b : kBoundButtons) win::DDX_Control(dx, b.control_id, this->*b.member);
  win::DDX_Control(dx, panel_id::kProgress, Progress);
}

// The order matters: the base class runs the handler first, and only then do the buttons show the
// relays and levels it left. This happens for an unhandled command too, and the handler's answer
// is kept for the caller.
bool CPanelDlg::OnCommand(int control_id) {
  const bool handled = win::CDialog::OnCommand(control_id);
  ShowSwitchedSupplies();
  return handled;
}

std::span<const win::ClickRoute> CPanelDlg::ClickRoutes() const {
  // Built at the first call and kept for the rest of the program. The span returned only points
  // into the vector, so a plain local one would leave the caller with freed memory. One list
  // serves every panel, since the routes name member functions and no object.
  static const std::vector<win::ClickRoute> routes = MakeClickRoutes();
  return routes;
}

// "Abbrechen" is left out because it must stay usable while a test runs; the run bracket switches
// it separately.
void CPanelDlg::DisableRunControls() {
  for (const BoundButton& b : kBoundButtons)
    if (b.control_id != panel_id::kAbbrechen) (this->*b.member).EnableWindow(false);
}

// Enables every one of them without regard to its state before the run: a control that was
// disabled for another reason comes back enabled.
void CPanelDlg::EnableRunControls() {
  for (const BoundButton& b : kBoundButtons)
    if (b.control_id != panel_id::kAbbrechen) (this->*b.member).EnableWindow(true);
}

// Only leaves a mark. The click arrives while PumpMessages runs inside the test, so the test is
// still on the stack and has to see the flag and return by itself. Further clicks change nothing,
// and the flag is not cleared here.
void CPanelDlg::OnAbbrechen() {
  CancelRequested = 1;
}
