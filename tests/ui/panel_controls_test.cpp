// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's member objects and their bindings, the run controls, the message map and the
// caption.
#include <QAbstractButton>
#include <algorithm>
#include <map>
#include <set>

#include "box/panel_controls.h"
#include "box/socket_pins.h"
#include "panel_fixture.h"

namespace {

using namespace win;

// Control numbers of the 63 bound buttons, in the order of their member objects.
constexpr int kDeclarationOrder[] = {
    panel_id::kLightShow, panel_id::kSocketD7,  panel_id::kSocketD6,  panel_id::kSocketD5,
    panel_id::kSocketD4,  panel_id::kSocketD3,  panel_id::kSocketD2,  panel_id::kSocketD1,
    panel_id::kSocketD0,  panel_id::kSocketCe,  panel_id::kSocketOe,  panel_id::kSocketA0,
    panel_id::kSocketA1,  panel_id::kSocketA2,  panel_id::kSocketA3,  panel_id::kSocketA4,
    panel_id::kSocketA5,  panel_id::kSocketA6,  panel_id::kSocketA7,  panel_id::kSocketA8,
    panel_id::kSocketA9,  panel_id::kSocketA10, panel_id::kSocketA11, panel_id::kSocketA13,
    panel_id::kSocketA14, panel_id::kSocketA12, panel_id::kSocketA15, panel_id::kSocketA16,
    panel_id::kSocketA17, panel_id::kSocketA18, panel_id::kSocketA19, panel_id::kVppPin8,
    panel_id::kVppPin6,   panel_id::kVppPin3,   panel_id::kVppPin26,  panel_id::kVppPin24,
    panel_id::kVppPin1,   panel_id::kVpp17V0,   panel_id::kVpp5V00,   panel_id::kVpp8V50,
    panel_id::kVpp21V0,   panel_id::kVcc8V50,   panel_id::kVcc5V00,   panel_id::kVcc4V25,
    panel_id::kVccPin32,  panel_id::kVccPin30,  panel_id::kVccPin28,  panel_id::kVccPin26,
    panel_id::kVccPin20,  panel_id::kVcc3V30,   panel_id::kVppAus,    panel_id::kVccAus,
    panel_id::kOeFast,    panel_id::kCe1ms,     panel_id::kCe10ms,    panel_id::kCe100us,
    panel_id::kCeFast,    panel_id::kAdressen,  panel_id::kPrefs,     panel_id::kBitToggle,
    panel_id::kKabeltest, panel_id::kReset,     panel_id::kAbbrechen};

// The 62 controls locked during a run.
std::set<int> RunControls() {
  // The set leaves out "Abbrechen" and the progress bar, so a test adds them wherever it expects
  // them enabled. The list holds 32 numbers, and the loop below adds the 30 socket boxes with a
  // register, which makes 62.
  std::set<int> ids = {panel_id::kReset,    panel_id::kKabeltest, panel_id::kBitToggle,
                       panel_id::kAdressen, panel_id::kPrefs,     panel_id::kLightShow,  // Hardware
                       panel_id::kCeFast,   panel_id::kCe100us,   panel_id::kCe1ms,
                       panel_id::kCe10ms,   panel_id::kOeFast,  // Timing
                       panel_id::kVcc8V50,  panel_id::kVcc5V00,   panel_id::kVcc4V25,
                       panel_id::kVcc3V30,  panel_id::kVpp21V0,   panel_id::kVpp17V0,
                       panel_id::kVpp8V50,  panel_id::kVpp5V00,  // levels
                       panel_id::kVccPin32, panel_id::kVccPin30,  panel_id::kVccPin28,
                       panel_id::kVccPin26, panel_id::kVccPin20,  panel_id::kVppPin1,
                       panel_id::kVppPin3,  panel_id::kVppPin6,   panel_id::kVppPin8,  // routing
                       panel_id::kVppPin24, panel_id::kVppPin26,  panel_id::kVccAus,
                       panel_id::kVppAus};  // switch-off
  // Every socket box but the two supply pins'.
  for (const SocketPin& pin : kSocketPins)
    if (pin.reg >= 0) ids.insert(pin.control);
  return ids;
}

// These two boxes have a negative register in the pin table and no member object in the panel, so
// the tests reach them by number through Control().
constexpr int kGnd = panel_id::kSocketGnd;
constexpr int kVccPin = panel_id::kSocketVcc;

// Lets a test compare the enabled state of the whole panel with one expected set, so a control
// that is wrongly enabled shows up just as one that is wrongly disabled.
class PanelControls : public PanelTest {
 protected:
  // The numbered controls that are enabled now.
  std::set<int> EnabledControls() const {
    // Walking the template rather than the bound members brings in the supply pins and the
    // progress bar too. Controls numbered IDC_STATIC share that one number and cannot be looked up
    // by it, so they are skipped. The panel must have been opened first, because Control() goes
    // through panel_.
    std::set<int> ids;
    for (const ControlTemplate& c : FindDialogTemplate(102)->controls)
      if (c.id != IDC_STATIC && Control(c.id)->isEnabled()) ids.insert(c.id);
    return ids;
  }
};

TEST_F(PanelControls, EachMemberObjectControlsItsOwnControl) {
  RecordingPanel& panel = OpenPanel();
  const auto bound = CPanelDlg::BoundButtons();
  // The loop indexes kDeclarationOrder by the size of the bound list, so a difference in length
  // has to end the test here.
  ASSERT_EQ(bound.size(), std::size(kDeclarationOrder));
  const std::uint8_t* previous = nullptr;
  for (std::size_t i = 0; i < bound.size(); ++i) {
    SCOPED_TRACE(kDeclarationOrder[i]);
    EXPECT_EQ(bound[i].control_id, kDeclarationOrder[i]);
    // The table holds pointers to data members; applying one to this panel gives the actual button
    // object, whose widget can then be compared with the one found by number.
    CButton& button = panel.*bound[i].member;
    EXPECT_TRUE(button.HasWindow());
    EXPECT_EQ(button.widget(), Control(bound[i].control_id));
    // Declared in this order.
    const auto* at = reinterpret_cast<const std::uint8_t*>(&button);
    // Members declared later lie at higher addresses, so the addresses must rise from entry to
    // entry. The null start value lets the first button pass.
    EXPECT_LT(previous, at);
    previous = at;
  }
  // After the loop, previous is the address of the last button, which places the progress bar
  // behind all of them.
  EXPECT_LT(previous, reinterpret_cast<const std::uint8_t*>(&panel.Progress));
  EXPECT_EQ(panel.Progress.widget(), Control(panel_id::kProgress));
}

TEST_F(PanelControls, TheSupplyPinsHaveNoMemberObject) {
  for (const CPanelDlg::BoundButton& b : CPanelDlg::BoundButtons()) {
    EXPECT_NE(b.control_id, kGnd);
    EXPECT_NE(b.control_id, kVccPin);
  }
}

TEST_F(PanelControls, IdlePanelHasEverythingButAbbrechenEnabled) {
  OpenPanel();
  // The expected set is the 62 run controls and the progress bar. The two supply pins are in
  // neither, so the comparison also fails if one of them is enabled.
  std::set<int> expected = RunControls();
  expected.insert(panel_id::kProgress);
  EXPECT_EQ(EnabledControls(), expected);
}

TEST_F(PanelControls, RunControlsAreDisabledAndEnabledAsASet) {
  RecordingPanel& panel = OpenPanel();
  // The initialisation leaves "Abbrechen" disabled. Enabling it first makes it visible in both
  // comparisons that the two calls leave it alone.
  panel.AbbrechenButton.EnableWindow(true);

  panel.DisableRunControls();
  EXPECT_EQ(EnabledControls(), (std::set<int>{panel_id::kAbbrechen, panel_id::kProgress}));

  panel.EnableRunControls();
  std::set<int> expected = RunControls();
  expected.insert({panel_id::kAbbrechen, panel_id::kProgress});
  EXPECT_EQ(EnabledControls(), expected);
}

TEST_F(PanelControls, EnableRunControlsEnablesEveryMemberWhateverItsStateBefore) {
  RecordingPanel& panel = OpenPanel();
  // One member each from the hardware buttons, the socket boxes and the switch-off buttons, so
  // that the panel is in a mixed state before the call.
  panel.KabeltestButton.EnableWindow(false);
  panel.A19Box.EnableWindow(false);
  panel.VppAusButton.EnableWindow(false);

  panel.EnableRunControls();
  // "Abbrechen" keeps its state, and the supply pins stay disabled.
  std::set<int> expected = RunControls();
  expected.insert(panel_id::kProgress);
  EXPECT_EQ(EnabledControls(), expected);
  EXPECT_FALSE(Control(kGnd)->isEnabled());
  EXPECT_FALSE(Control(kVccPin)->isEnabled());
}

TEST_F(PanelControls, TheSupplyPinBoxesCannotBeTickedOrClicked) {
  OpenPanel();
  for (int id : {kGnd, kVccPin}) {
    auto* box = qobject_cast<QAbstractButton*>(Control(id));
    ASSERT_NE(box, nullptr);
    // Qt's click() does nothing on a disabled button: the box does not toggle and no click
    // notification is sent, so the command record stays empty as well.
    box->click();
    EXPECT_FALSE(box->isChecked());
  }
  EXPECT_TRUE(panel_->commands.empty());
}

// ---- Message map ----

ClickHandler RouteOf(const RecordingPanel& panel, int control_id) {
  // The search goes on after a match so that a second entry for the same number is counted and
  // reported. A control without a route gives null.
  ClickHandler found = nullptr;
  int entries = 0;
  for (const ClickRoute& route : panel.ClickRoutes()) {
    if (route.control_id == control_id) {
      found = route.handler;
      ++entries;
    }
  }
  EXPECT_LE(entries, 1) << "control " << control_id << " routed twice";
  return found;
}

TEST_F(PanelControls, EveryBoundControlHasAHandlerOfItsOwn) {
  // The message map can be read without a window, so this panel is a plain local object and
  // OpenPanel() is not called.
  RecordingPanel panel;
  std::set<int> routed;
  for (const ClickRoute& route : panel.ClickRoutes()) {
    EXPECT_TRUE(routed.insert(route.control_id).second) << route.control_id;
    EXPECT_NE(route.handler, nullptr);
  }
  std::set<int> bound(std::begin(kDeclarationOrder), std::end(kDeclarationOrder));
  // Equality works both ways: a bound button without a route fails, and so does a route for a
  // number outside the list, such as a supply pin.
  EXPECT_EQ(routed, bound);

  // No two controls share a handler.
  const auto routes = panel.ClickRoutes();
  // Pointers to member functions can be compared for equality but have no order, so they cannot go
  // into a std::set like the numbers above; each pair is compared instead.
  for (std::size_t i = 0; i < routes.size(); ++i)
    for (std::size_t j = i + 1; j < routes.size(); ++j)
      EXPECT_NE(routes[i].handler, routes[j].handler)
          << routes[i].control_id << " and " << routes[j].control_id;
}

// One caption with the control number and the expected handler in each supply group.
struct TwinCase {
  const char* caption;
  int vcc_id;
  void (CPanelDlg::*vcc_handler)();
  int vpp_id;
  void (CPanelDlg::*vpp_handler)();
};

// The captions that occur in both supply groups; the group decides what the button does.
const TwinCase kTwins[] = {
    {"8.50V", panel_id::kVcc8V50, &CPanelDlg::OnVcc8V50, panel_id::kVpp8V50, &CPanelDlg::OnVpp8V50},
    {"5.00V", panel_id::kVcc5V00, &CPanelDlg::OnVcc5V00, panel_id::kVpp5V00, &CPanelDlg::OnVpp5V00},
    {"Pin 26", panel_id::kVccPin26, &CPanelDlg::OnVccPin26, panel_id::kVppPin26,
     &CPanelDlg::OnVppPin26},
};

TEST_F(PanelControls, ButtonsOfTheSameCaptionAreDistinctControlsWithDistinctHandlers) {
  RecordingPanel& panel = OpenPanel();
  for (const TwinCase& twin : kTwins) {
    SCOPED_TRACE(twin.caption);
    auto* vcc = qobject_cast<QAbstractButton*>(Control(twin.vcc_id));
    auto* vpp = qobject_cast<QAbstractButton*>(Control(twin.vpp_id));
    ASSERT_NE(vcc, nullptr);
    ASSERT_NE(vpp, nullptr);
    EXPECT_NE(vcc, vpp);
    EXPECT_EQ(vcc->text(), twin.caption);
    EXPECT_EQ(vpp->text(), twin.caption);

    // The cast turns the panel's member pointer into the handler type the map stores, so that both
    // sides can be compared.
    EXPECT_EQ(RouteOf(panel, twin.vcc_id), static_cast<ClickHandler>(twin.vcc_handler));
    EXPECT_EQ(RouteOf(panel, twin.vpp_id), static_cast<ClickHandler>(twin.vpp_handler));
    EXPECT_NE(twin.vcc_handler, twin.vpp_handler);

    // The record is emptied before each click, so the comparison shows that the click sent exactly
    // one notification, with the number of its own group's button.
    panel.commands.clear();
    vcc->click();
    EXPECT_EQ(panel.commands, std::vector<int>{twin.vcc_id});
    panel.commands.clear();
    vpp->click();
    EXPECT_EQ(panel.commands, std::vector<int>{twin.vpp_id});
  }
}

TEST_F(PanelControls, ASocketBoxTogglesBeforeItsHandlerRuns) {
  RecordingPanel& panel = OpenPanel();
  // Two clicks tick and untick the box, with one notification each. A handler that flipped the box
  // once more would leave it unticked after the first click.
  panel.A19Box.Click();
  EXPECT_EQ(panel.A19Box.GetCheck(), BST_CHECKED);
  panel.A19Box.Click();
  EXPECT_EQ(panel.A19Box.GetCheck(), BST_UNCHECKED);
  EXPECT_EQ(panel.commands, (std::vector<int>{panel_id::kSocketA19, panel_id::kSocketA19}));
}

TEST_F(PanelControls, AbbrechenAsksTheRunningTestToStop) {
  RecordingPanel& panel = OpenPanel();
  // Starting from zero ties the count of 1 to this click. The button must be enabled next, since a
  // disabled one ignores the click.
  panel.CancelRequested = 0;
  panel.AbbrechenButton.EnableWindow(true);
  panel.AbbrechenButton.Click();
  EXPECT_EQ(panel.CancelRequested, 1);
}

TEST_F(PanelControls, ADisabledControlIgnoresClicks) {
  RecordingPanel& panel = OpenPanel();
  panel.DisableRunControls();
  panel.KabeltestButton.Click();
  panel.D3Box.Click();
  EXPECT_EQ(panel.D3Box.GetCheck(), BST_UNCHECKED);
  panel.AbbrechenButton.Click();  // disabled by the initialisation
  EXPECT_EQ(panel.CancelRequested, 0);
  EXPECT_TRUE(panel.commands.empty());
}

// ---- Caption ----

TEST_F(PanelControls, CaptionCarriesTheVersionOfTheProgramFile) {
  // The file has to exist before the panel opens, because the caption is checked straight after
  // the initialisation. From "2, 3, 4, 0" the caption takes 2 before the point and 3 and 4 joined
  // after it; the fourth number does not appear.
  versions_.WriteProgram("quandelscope", "2, 3, 4, 0");
  RecordingPanel& panel = OpenPanel();
  EXPECT_EQ(panel.GetWindowTextA(), "Quandelscope V2.34");
}

TEST_F(PanelControls, CaptionWithoutAProgramFileEndsInTheBareSeparator) {
  // The fixture's version directory is empty here, so no digits surround the point.
  RecordingPanel& panel = OpenPanel();
  EXPECT_EQ(panel.GetWindowTextA(), "Quandelscope V.");
}

TEST_F(PanelControls, ThePanelIsAMinimisableWindowWithoutMaximiseBox) {
  RecordingPanel& panel = OpenPanel();
  // These flags are the Qt side of the template's style, which has WS_MINIMIZEBOX and WS_SYSMENU
  // but no WS_MAXIMIZEBOX.
  const Qt::WindowFlags flags = panel.widget()->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
}

}  // namespace
