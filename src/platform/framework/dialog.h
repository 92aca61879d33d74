// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs built from templates: modal (`DoModal`) or modeless (`Create` / `DestroyWindow`).
//
// A dialog class derives from CDialog and overrides what it needs:
//   - OnInitDialog: runs once the window and its controls exist, before the window is shown;
//     the base version binds the controls (DoDataExchange in the "to the controls" direction).
//   - DoDataExchange: the control bindings and value exchanges (data_exchange.h).
//   - the message handlers of CWnd (OnPaint, OnQueryDragIcon, OnClose, OnMove, OnSize).
//   - ClickRoutes: its table of click handlers by control number, its message map:
//
//       std::span<const win::ClickRoute> CMyDlg::ClickRoutes() const {
//         static const win::ClickRoute routes[] = {
//             win::OnClicked(1007, &CMyDlg::OnPrefs),
//         };
//         return routes;
//       }
//
//     Clicks on a control without an entry take the base map: control 1 (IDOK) runs OnOK,
//     control 2 (IDCANCEL) runs OnCancel; others are ignored.
//
// The default course of the standard commands: OnOK exchanges and validates the data and ends
// the dialog with IDOK; OnCancel ends it with IDCANCEL. Escape is the cancel command, Enter
// the focused or default push button (the OK command when there is none), and a close request
// (the close box) is turned into the cancel command by `Default()`. Modeless dialogs take no
// keyboard commands of their own, and ending one (EndDialog) only hides its window, which
// still exists until DestroyWindow.
//
// Top-level windows publish their titles to the window registry (FindWindowA) for as long as
// they exist, from their creation (before OnInitDialog) to their destruction, shown or hidden.
//
// A modeless dialog that comes and goes many times (the busy window) may keep its Qt window
// between its lives (KeepWindowBetweenLives): DestroyWindow then hides it, takes its title
// away and withdraws it from the registry, and the next Create shows the same window again,
// placed, titled and initialised as a new one would be. To the program and to every other
// program the window does not exist in between: no HasWindow, no title, no registry entry, not
// mapped on the screen.
#pragma once

#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "platform/framework/dialog_template.h"
#include "platform/framework/dialog_units.h"
#include "platform/framework/wnd.h"

namespace win {

class CDataExchange;
class CDialog;
class DialogWindow;

using ClickHandler = void (CDialog::*)();

struct ClickRoute {
  int control_id = 0;
  ClickHandler handler = nullptr;
};

// One entry of a dialog's click table: `handler` is a member function of the dialog class.
template <class Dialog>
ClickRoute OnClicked(int control_id, void (Dialog::*handler)()) {
  return {control_id, static_cast<ClickHandler>(handler)};
}

class CDialog : public CWnd {
 public:
  // The dialog of template `template_id` from the program's resources.
  explicit CDialog(int template_id, CWnd* parent = nullptr);
  // A dialog of a template given as data (tests and tools). The template must outlive the
  // dialog object.
  explicit CDialog(const DialogTemplate& dialog_template, CWnd* parent = nullptr);
  ~CDialog() override;

  // Creates the window, runs OnInitDialog, shows the window and runs its modal loop. Returns
  // the code given to EndDialog, or -1 when the window could not be created or a quit request
  // (PostQuitMessage) ended the loop; after a quit request a modal loop ends as soon as it
  // starts.
  virtual int DoModal();

  // Creates the window as a modeless dialog (shown when its template says WS_VISIBLE) and runs
  // OnInitDialog; without a parent it is owned by the application's main window. False when
  // the template is unknown or the window exists already.
  bool Create(int template_id, CWnd* parent = nullptr);
  bool Create();

  bool DestroyWindow() override;

  // Ends the dialog: a modal loop returns `result`; a modeless dialog is hidden.
  void EndDialog(int result);

  // Runs DoDataExchange: to the controls (false) or from them with validation (true). False
  // when a value was refused; the refusing field has the focus and its message was shown.
  bool UpdateData(bool save_and_validate = true);

  virtual bool OnInitDialog();
  virtual void DoDataExchange(CDataExchange* dx);
  virtual void OnOK();
  virtual void OnCancel();

  // The template, or null when the template number is unknown.
  const DialogTemplate* dialog_template() const { return template_; }
  // The base units of the template's font.
  DialogBaseUnits base_units() const;
  // For the framework and the tests: the widget of control `control_id`, or null.
  QWidget* ControlWidget(int control_id) const;
  // The tooltip of control `control_id` (UTF-8, "\n" breaks lines; empty: none), once the
  // window exists (from OnInitDialog on). False when there is no such control.
  bool SetControlTip(int control_id, const std::string& tip);
  // True while the modal loop of DoModal runs.
  bool InModalLoop() const { return in_modal_loop_; }

 protected:
  virtual std::span<const ClickRoute> ClickRoutes() const;
  // From the next DestroyWindow on, a modeless window is kept hidden for the next Create rather
  // than deleted (see above). Only for dialogs whose controls the program leaves as the
  // template makes them: a kept window comes back with its controls as it left them.
  void KeepWindowBetweenLives() { keep_window_ = true; }

  LRESULT DefWindowProc(unsigned message, WPARAM wparam, LPARAM lparam) override;
  bool OnCommand(int control_id) override;

 private:
  friend class DialogWindow;
  friend class CWnd;
  friend void DDX_Control(CDataExchange* dx, int control_id, CWnd& control);

  bool CreateDialogWindow(bool modal);
  // Gives the kept window a new life as the dialog's window, when it was made for `owner`.
  bool ReviveKeptWindow(QWidget* owner);
  // Places the new or revived window by the template from `owner`'s client area, enters its
  // title in the registry and tells the dialog its size and place.
  void PlaceAndAnnounce(QWidget* owner, const PixelRect& frame);
  void AnticipateMainWindowFrame() const;
  void Bind(CWnd& control, QWidget* widget);
  void Forget(CWnd& control);

  const DialogTemplate* template_ = nullptr;
  CWnd* parent_ = nullptr;
  DialogWindow* window_ = nullptr;  // owned while it exists; see DestroyWindow
  // The owner and template the window was made for, and the hidden window kept between lives.
  QPointer<QWidget> window_owner_;
  const DialogTemplate* window_template_ = nullptr;
  QPointer<QWidget> kept_window_;  // a DialogWindow
  bool keep_window_ = false;
  std::vector<CWnd*> bound_controls_;
  // The template's controls by number, as the window was made: reading a widget's number is a
  // property lookup by name, too slow to repeat over every control for every control looked
  // up (the panel binds some ninety).
  std::map<int, QPointer<QWidget>> controls_;
  bool modal_ = false;
  bool owned_ = false;  // the window has an owner, for which it is transient
  bool in_modal_loop_ = false;
  bool end_requested_ = false;
  int modal_result_ = -1;
};

}  // namespace win
