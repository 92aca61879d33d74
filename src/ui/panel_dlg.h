// SPDX-License-Identifier: GPL-3.0-or-later
// The main panel: the program's one main window, on template 102.
//
// The panel owns a member object for each control it works with, binds them in
// DoDataExchange, and routes every click to its handler (ClickRoutes); the control numbers are
// named in box/panel_controls.h. The class is one, its member functions live with their
// subsystem, in ui/, diag/ and panel/ only:
//
//   ui/panel_dlg.cpp          construction, bindings, click routes, run controls, "Abbrechen"
//   ui/panel_lifecycle.cpp    start-up (OnInitDialog, the search), the close and the program's
//                             orderly end, Enter and Escape, move, size, paint, icon
//   ui/busy_dlg.cpp           the busy window and the rule that shows and removes it
//   ui/run_bracket.cpp        the run bracket, progress and pump, and the handlers of the
//                             automatic tests' buttons (Hardware but Reset and Prefs; Timing)
//   ui/prefs_dlg.cpp          "Prefs"
//   diag/bus_tests.cpp        the cable test, BitToggle and the address walk, on checks/
//   diag/strobe_tests.cpp     the CE and OE strobes, on checks/
//   diag/light_show.cpp       the light show, on checks/
//   panel/supply_panel.cpp    the VCC and VPP groups: levels, routing, "VCC aus", "VPP aus"
//   panel/socket_pin_boxes.cpp  the boxes of "Sockel 1 Pins"
//   panel/reset_command.cpp   "Reset"
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "box/panel_controls.h"
#include "checks/report.h"
#include "platform/framework/framework.h"
#include "ui/busy_dlg.h"
#include "ui/progress_scaler.h"

// The program's bare title: the panel carries it from its creation until the caption gets the
// version, and a window of exactly this title stops a second start.
inline constexpr char kProgramTitle[] = "Quandelscope";
// The program file whose version the caption shows.
inline constexpr char kVersionFileName[] = "quandelscope.exe";
// The exit code of a start abandoned because a busy window was up.
inline constexpr int kAbandonedStartExitCode = 1;

inline constexpr char kStartupWarning[] =
    "*** Warnung ***\n\nSolange dieses Programm läuft kein anderes\nBrennermodul starten !!!\n\n"
    "Bausteine die in den Programmiersockel eingesetzt\nwerden könnten zerstört werden !!!\n";
inline constexpr char kHardwareNotFoundMessage[] = "Kann Hardware nicht finden !";

class CPanelDlg : public win::CDialog {
 public:
  static constexpr int kTemplateId = 102;
  static constexpr int kIconId = 129;

  explicit CPanelDlg(win::CWnd* parent = nullptr);
  ~CPanelDlg() override;

  // ---- Run controls (the run bracket only) ----
  // Every bound control except "Abbrechen": disabled while a test runs.
  void DisableRunControls();
  void EnableRunControls();

  // ---- Standard commands (panel_lifecycle.cpp) ----
  // Enter and Escape (the dialog's OK and cancel commands) never end the program: Enter does
  // nothing, Escape is "Abbrechen" during a cancellable run and nothing otherwise. The panel
  // closes by the close request alone (close box, Alt+F4, window menu).
  void OnOK() override;
  void OnCancel() override;

  // ---- Busy window (busy_dlg.cpp) ----
  // Shows this program's busy window (a modeless window, no parent given, so the framework
  // makes the panel its owner and it stays above the panel). A failure to create it goes
  // unnoticed.
  void ShowBusyWindow();
  // Removes it; nothing happens when it is not up.
  void RemoveBusyWindow();
  // True while no relay of either supply is switched on from the panel.
  bool NoSupplyRouted() const;
  // The busy-window rule around an operation that uses the programmer (a run, a routing
  // button): before it, show the window unless a supply is routed (then it is up already);
  // after it, with the counters read again, remove it unless a supply is still routed.
  void ShowBusyWindowUnlessRouted();
  void RemoveBusyWindowUnlessRouted();
  template <class Operation>
  void WithBusyWindow(Operation&& operation) {
    ShowBusyWindowUnlessRouted();
    operation();
    RemoveBusyWindowUnlessRouted();
  }

  // ---- Runs (run_bracket.cpp) ----
  // The frame around an automatic test, the body of its button's click handler: "Abbrechen"
  // enabled, the run controls disabled, the busy window up, the test, and all of it undone.
  // The strobes run at raised priority, and normal priority follows them.
  enum class RunPriority { kAsIs, kRaised };
  void RunBracket(const std::function<void()>& test, RunPriority priority);
  // The light show's frame: not cancellable, "Abbrechen" and the priority left alone.
  void LightShowBracket();
  // The progress of a run: the bar and the scaler prepared for `total` steps; one step done.
  // A step that completes a tick pumps the waiting messages and then moves the bar.
  void PrepareProgress(std::uint32_t total);
  void StepProgress();
  // Dispatches every waiting message; the only place a cancellable run lets the panel's
  // handlers run ("Abbrechen", painting, moves, the close request).
  void PumpMessages();

  // ---- Automatic tests (diag/, on the engine in checks/) ----
  // Each returns a link result the bracket does not use.
  int CableTest();
  int BitToggleTest();
  void AddressWalk();
  // Selector 1 strobes CE, 0 strobes OE.
  int FastStrobe(int selector);
  int TimedStrobe100us();
  int TimedStrobe1ms();
  int TimedStrobe10ms();
  int LightShow();
  // Told the record of every automatic test once it has run (after its report was closed),
  // still inside the run bracket; nobody when empty.
  std::function<void(const checks::TestRecord&)> TestRecorded;

  // ---- Click handlers ----
  // Hardware group.
  void OnReset();
  void OnKabeltest();
  void OnBitToggle();
  void OnAdressen();
  void OnPrefs();
  void OnLightShow();
  // Timing group.
  void OnCeFast();
  void OnCe100us();
  void OnCe1ms();
  void OnCe10ms();
  void OnOeFast();
  void OnAbbrechen();
  // VCC group.
  void OnVcc8V50();
  void OnVcc5V00();
  void OnVcc4V25();
  void OnVcc3V30();
  void OnVccPin32();
  void OnVccPin30();
  void OnVccPin28();
  void OnVccPin26();
  void OnVccPin20();
  void OnVccAus();
  // VPP group.
  void OnVpp21V0();
  void OnVpp17V0();
  void OnVpp8V50();
  void OnVpp5V00();
  void OnVppPin1();
  void OnVppPin3();
  void OnVppPin6();
  void OnVppPin8();
  void OnVppPin24();
  void OnVppPin26();
  void OnVppAus();
  // "Sockel 1 Pins": one handler per enabled box, each for the row of its control number in
  // the socket pin table.
  template <int Control>
  void OnSocketBox() {
    SocketBoxClicked(Control);
  }

  // ---- What the panel has switched (panel/supply_panel.cpp) ----
  // Holds in every relay button whose relay bit is set in its register's shadow, and the level
  // button of each supply's present code; lets out the others. Run after every click and
  // wherever the panel is painted while a handler still runs, so that a routed supply shows on
  // the panel itself, with or without the simulator's window.
  void ShowSwitchedSupplies();

  // ---- Members, in this order ----
  // The 63 bound buttons and check boxes.
  win::CButton LightShowButton;
  win::CButton D7Box;
  win::CButton D6Box;
  win::CButton D5Box;
  win::CButton D4Box;
  win::CButton D3Box;
  win::CButton D2Box;
  win::CButton D1Box;
  win::CButton D0Box;
  win::CButton CeBox;
  win::CButton OeBox;
  win::CButton A0Box;
  win::CButton A1Box;
  win::CButton A2Box;
  win::CButton A3Box;
  win::CButton A4Box;
  win::CButton A5Box;
  win::CButton A6Box;
  win::CButton A7Box;
  win::CButton A8Box;
  win::CButton A9Box;
  win::CButton A10Box;
  win::CButton A11Box;
  win::CButton A13Box;
  win::CButton A14Box;
  win::CButton A12Box;
  win::CButton A15Box;
  win::CButton A16Box;
  win::CButton A17Box;
  win::CButton A18Box;
  win::CButton A19Box;
  win::CButton VppPin8Button;
  win::CButton VppPin6Button;
  win::CButton VppPin3Button;
  win::CButton VppPin26Button;
  win::CButton VppPin24Button;
  win::CButton VppPin1Button;
  win::CButton Vpp17V0Button;
  win::CButton Vpp5V00Button;
  win::CButton Vpp8V50Button;
  win::CButton Vpp21V0Button;
  win::CButton Vcc8V50Button;
  win::CButton Vcc5V00Button;
  win::CButton Vcc4V25Button;
  win::CButton VccPin32Button;
  win::CButton VccPin30Button;
  win::CButton VccPin28Button;
  win::CButton VccPin26Button;
  win::CButton VccPin20Button;
  win::CButton Vcc3V30Button;
  win::CButton VppAusButton;
  win::CButton VccAusButton;
  win::CButton OeFastButton;
  win::CButton Ce1msButton;
  win::CButton Ce10msButton;
  win::CButton Ce100usButton;
  win::CButton CeFastButton;
  win::CButton AdressenButton;
  win::CButton PrefsButton;
  win::CButton BitToggleButton;
  win::CButton KabeltestButton;
  win::CButton ResetButton;
  win::CButton AbbrechenButton;
  // The progress bar.
  win::CProgressCtrl Progress;
  win::HICON PanelIcon = nullptr;
  CBusyDlg BusyWindow;
  // The progress scaler: steps per bar position, steps since the last tick, bar position.
  ProgressScaler Scaler;
  // Relays switched on from the panel, per supply.
  std::int32_t VccRouteCount = 0;
  std::int32_t VppRouteCount = 0;
  // The panel's outer size in pixels, taken at start-up.
  std::int32_t RememberedWidth = 0;
  std::int32_t RememberedHeight = 0;
  // The panel position before the last move.
  std::int32_t PreviousX = 0;
  std::int32_t PreviousY = 0;
  // 1 once "Abbrechen" was clicked during a run.
  std::int32_t CancelRequested = 0;

  // A bound button by its control number, in declaration order (tests, the data exchange).
  struct BoundButton {
    int control_id;
    win::CButton CPanelDlg::*member;
  };
  static std::span<const BoundButton> BoundButtons();

 protected:
  void DoDataExchange(win::CDataExchange* dx) override;
  std::span<const win::ClickRoute> ClickRoutes() const override;
  // Every click reaches its handler through here; the relay and level buttons show the state
  // the handler left behind.
  bool OnCommand(int control_id) override;

  // ---- Life cycle (panel_lifecycle.cpp) ----
  // Brings the program up: icons, caption, settings, position, host, priority, the programmer
  // search, the warning. False when a busy window abandoned the start (a quit request with
  // code 1 is posted then, and the modal loop ends as soon as it starts).
  bool OnInitDialog() override;
  // The close request: refused while a run lasts or any busy window exists, with no message
  // (this program's busy window is brought to the top and pointed at); otherwise the position and
  // the settings are saved, the programmer is switched off and the modal loop ends.
  void OnClose() override;
  // Remember where the panel stands, and take the busy window along; a minimise or maximise
  // does not count as a move.
  void OnMove(int x, int y) override;
  void OnSize(unsigned type, int cx, int cy) override;
  // A minimised panel shows its icon in the middle of its client area.
  void OnPaint() override;
  win::HICON OnQueryDragIcon() override;

 private:
  // The start-up search: attempts with the preferences dialog between them. False when a busy
  // window abandoned the start.
  bool SearchAtStartUp();

  // The handler of the socket pin box `control`.
  void SocketBoxClicked(int control);

  // True while the close sequence hands the request to the dialog's default processing, which
  // turns it into the cancel command: that one must end the modal loop, not ask again.
  bool closing_ = false;
  // True while a bracket runs its test: the close request is refused then, busy window or not.
  bool run_in_progress_ = false;
};

// Where a minimised window's icon goes: centred in the client area, each coordinate
// (client - icon + 1) / 2 truncated toward zero.
struct IconOrigin {
  int x = 0;
  int y = 0;
  bool operator==(const IconOrigin&) const = default;
};
IconOrigin CentredIconOrigin(const win::RECT& client, int icon_width, int icon_height);
