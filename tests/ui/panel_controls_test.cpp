// The panel's member objects and their bindings, the run controls, the message map and the
// caption.
#include <QAbstractButton>
#include <algorithm>
#include <map>
#include <set>

#include "panel_fixture.h"

namespace {

using namespace win;

// Control numbers of the 63 bound buttons, in the order of their member objects.
constexpr int kDeclarationOrder[] = {
    1057, 1053, 1052, 1051, 1050, 1049, 1047, 1046, 1045, 1054, 1056, 1044, 1043, 1042, 1041, 1040,
    1039, 1038, 1037, 1061, 1060, 1055, 1059, 1062, 1063, 1036, 1035, 1034, 1064, 1065, 1033, 1028,
    1027, 1026, 1030, 1029, 1020, 1011, 1015, 1013, 1016, 1010, 1012, 1014, 1018, 1021, 1022, 1023,
    1024, 1017, 1031, 1025, 1008, 1005, 1009, 1004, 1006, 1003, 1007, 1001, 1000, 1002, 1032};

// The 62 controls locked during a run.
std::set<int> RunControls() {
  std::set<int> ids = {1002, 1000, 1001, 1003, 1007, 1057,                    // Hardware
                       1006, 1004, 1005, 1009, 1008,                          // Timing
                       1010, 1012, 1014, 1017, 1016, 1011, 1013, 1015,        // levels
                       1018, 1021, 1022, 1023, 1024, 1020, 1026, 1027, 1028,  // routing
                       1029, 1030, 1025, 1031};                               // switch-off
  for (int id = 1033; id <= 1047; ++id) ids.insert(id);
  for (int id = 1049; id <= 1056; ++id) ids.insert(id);
  for (int id = 1059; id <= 1065; ++id) ids.insert(id);
  return ids;
}

constexpr int kGnd = 1048;
constexpr int kVccPin = 1066;

class PanelControls : public PanelTest {
 protected:
  // The numbered controls that are enabled now.
  std::set<int> EnabledControls() const {
    std::set<int> ids;
    for (const ControlTemplate& c : FindDialogTemplate(102)->controls)
      if (c.id != IDC_STATIC && Control(c.id)->isEnabled()) ids.insert(c.id);
    return ids;
  }
};

TEST_F(PanelControls, EachMemberObjectControlsItsOwnControl) {
  RecordingPanel& panel = OpenPanel();
  const auto bound = CPanelDlg::BoundButtons();
  ASSERT_EQ(bound.size(), std::size(kDeclarationOrder));
  const std::uint8_t* previous = nullptr;
  for (std::size_t i = 0; i < bound.size(); ++i) {
    SCOPED_TRACE(kDeclarationOrder[i]);
    EXPECT_EQ(bound[i].control_id, kDeclarationOrder[i]);
    CButton& button = panel.*bound[i].member;
    EXPECT_TRUE(button.HasWindow());
    EXPECT_EQ(button.widget(), Control(bound[i].control_id));
    // Declared in this order.
    const auto* at = reinterpret_cast<const std::uint8_t*>(&button);
    EXPECT_LT(previous, at);
    previous = at;
  }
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
  std::set<int> expected = RunControls();
  expected.insert(panel_id::kProgress);
  EXPECT_EQ(EnabledControls(), expected);
}

TEST_F(PanelControls, RunControlsAreDisabledAndEnabledAsASet) {
  RecordingPanel& panel = OpenPanel();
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
    box->click();
    EXPECT_FALSE(box->isChecked());
  }
  EXPECT_TRUE(panel_->commands.empty());
}

// ---- Message map ----

ClickHandler RouteOf(const RecordingPanel& panel, int control_id) {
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
  RecordingPanel panel;
  std::set<int> routed;
  for (const ClickRoute& route : panel.ClickRoutes()) {
    EXPECT_TRUE(routed.insert(route.control_id).second) << route.control_id;
    EXPECT_NE(route.handler, nullptr);
  }
  std::set<int> bound(std::begin(kDeclarationOrder), std::end(kDeclarationOrder));
  EXPECT_EQ(routed, bound);

  // No two controls share a handler.
  const auto routes = panel.ClickRoutes();
  for (std::size_t i = 0; i < routes.size(); ++i)
    for (std::size_t j = i + 1; j < routes.size(); ++j)
      EXPECT_NE(routes[i].handler, routes[j].handler)
          << routes[i].control_id << " and " << routes[j].control_id;
}

struct TwinCase {
  const char* caption;
  int vcc_id;
  void (CPanelDlg::*vcc_handler)();
  int vpp_id;
  void (CPanelDlg::*vpp_handler)();
};

// The captions that occur in both supply groups; the group decides what the button does.
const TwinCase kTwins[] = {
    {"8.50V", 1010, &CPanelDlg::OnVcc8V50, 1013, &CPanelDlg::OnVpp8V50},
    {"5.00V", 1012, &CPanelDlg::OnVcc5V00, 1015, &CPanelDlg::OnVpp5V00},
    {"Pin 26", 1023, &CPanelDlg::OnVccPin26, 1030, &CPanelDlg::OnVppPin26},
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

    EXPECT_EQ(RouteOf(panel, twin.vcc_id), static_cast<ClickHandler>(twin.vcc_handler));
    EXPECT_EQ(RouteOf(panel, twin.vpp_id), static_cast<ClickHandler>(twin.vpp_handler));
    EXPECT_NE(twin.vcc_handler, twin.vpp_handler);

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
  panel.A19Box.Click();
  EXPECT_EQ(panel.A19Box.GetCheck(), BST_CHECKED);
  panel.A19Box.Click();
  EXPECT_EQ(panel.A19Box.GetCheck(), BST_UNCHECKED);
  EXPECT_EQ(panel.commands, (std::vector<int>{1033, 1033}));
}

TEST_F(PanelControls, AbbrechenAsksTheRunningTestToStop) {
  RecordingPanel& panel = OpenPanel();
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
  versions_.WriteProgram("quandelscope", "2, 3, 4, 0");
  RecordingPanel& panel = OpenPanel();
  EXPECT_EQ(panel.GetWindowTextA(), "Quandelscope V2.34");
}

TEST_F(PanelControls, CaptionWithoutAProgramFileEndsInTheBareSeparator) {
  RecordingPanel& panel = OpenPanel();
  EXPECT_EQ(panel.GetWindowTextA(), "Quandelscope V.");
}

TEST_F(PanelControls, ThePanelIsAMinimisableWindowWithoutMaximiseBox) {
  RecordingPanel& panel = OpenPanel();
  const Qt::WindowFlags flags = panel.widget()->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
}

}  // namespace
