// SPDX-License-Identifier: GPL-3.0-or-later
// The application object, the program's entry into the framework, quit requests and the
// message pump.
//
//   CPanelApp theApp;                 // one static instance, constructed before main
//   int main(int argc, char** argv) { return win::RunApplication(theApp, argc, argv); }
//
// RunApplication sets up the window system (classic "Windows" look, the dialog font), installs
// the framework's message boxes, names the application after its program file unless it was
// given a name, and calls InitInstance. When InitInstance returns false the program ends at
// once; when it returns true the framework dispatches messages until a quit request. The exit
// code is the code of the quit request, 0 without one.
#pragma once

#include <string>
#include <utility>

#include "platform/framework/wnd.h"

namespace win {

// The framework's help command.
inline constexpr int ID_HELP = 0xE146;

class CWinApp {
 public:
  // `app_name` null: the application takes the base name of its program file.
  explicit CWinApp(const char* app_name = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual bool InitInstance();
  // Three-dimensional look for dialogs and controls: the classic style has it already.
  bool Enable3dControls();
  // The framework's help command: the program has no help file, so there is nothing to show.
  void OnHelp();

  // Icon `icon_id` of the program's resources, or null when there is none. Shared: loading it
  // again gives the same handle.
  HICON LoadIconA(int icon_id) const;

  // The application name: the title of every message box.
  const std::string& AppName() const { return app_name_; }
  void SetAppName(std::string name) { app_name_ = std::move(name); }

  // The main window, set by the program (InitInstance).
  CWnd* m_pMainWnd = nullptr;

 private:
  std::string app_name_;
};

// The application object (the last one constructed and not yet destroyed), or null.
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

// The application name: AfxGetApp()->AppName() when there is one with a name, else the base
// name of the program file.
std::string AfxGetAppName();
// The base name of a program file: the file name without directory and without its last
// extension ("/opt/q/quandelscope.exe" gives "quandelscope").
std::string ProgramBaseName(const std::string& program_path);

// Creates the window system's application object, sets the look, installs the framework's
// message boxes and runs `app` (RunInstance). argc and argv are main's.
int RunApplication(CWinApp& app, int& argc, char** argv);
// Runs `app` inside an existing QApplication: names it, calls InitInstance and, when that
// returns true, dispatches messages until a quit request. Returns the exit code.
int RunInstance(CWinApp& app);
// The look of every window: the classic "Windows" style, the dialog font, and the message
// boxes' own button texts in German. RunApplication calls it; the UI tests' main does too.
void PrepareApplicationLook();

// A quit request with `exit_code`: every modal loop running now ends, and every modal loop that
// starts later ends as soon as it starts; the code becomes the program's exit code.
void PostQuitMessage(int exit_code);
bool QuitRequested();
int QuitExitCode();
// Forgets a quit request (RunInstance does at its start; tests do between cases).
void ClearQuitRequest();

}  // namespace win
