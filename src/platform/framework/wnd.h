// SPDX-License-Identifier: GPL-3.0-or-later
// Windows as the program's dialog code sees them: a `CWnd` object stands for one window (a
// dialog or one of its controls) and forwards to the widget that realises it.
//
// Notifications reach a window as messages (`SendMessageA`, `WindowProc`): the framework turns
// what the window system reports (move, size, paint, close, clicks) into these messages and
// calls the window's handler; a handler that passes a message on calls `Default()`.
//
// No Qt types appear here: the program's code includes this header.
#pragma once

#include <cstdint>
#include <string>

class QWidget;

namespace win {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Message numbers, with the values the Win32 headers give them. Only what the program uses.
inline constexpr unsigned WM_MOVE = 0x0003;
inline constexpr unsigned WM_SIZE = 0x0005;
inline constexpr unsigned WM_PAINT = 0x000F;
inline constexpr unsigned WM_CLOSE = 0x0010;
inline constexpr unsigned WM_ICONERASEBKGND = 0x0027;
inline constexpr unsigned WM_QUERYDRAGICON = 0x0037;
inline constexpr unsigned WM_SETICON = 0x0080;
inline constexpr unsigned WM_COMMAND = 0x0111;

// WM_SIZE types.
inline constexpr unsigned SIZE_RESTORED = 0;
inline constexpr unsigned SIZE_MINIMIZED = 1;
inline constexpr unsigned SIZE_MAXIMIZED = 2;

// WM_SETICON kinds.
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;

// SetWindowPos flags.
inline constexpr unsigned SWP_NOSIZE = 0x0001;
inline constexpr unsigned SWP_NOMOVE = 0x0002;
inline constexpr unsigned SWP_NOZORDER = 0x0004;
inline constexpr unsigned SWP_NOACTIVATE = 0x0010;

// Packing of two 16-bit values into a message parameter, and their signed read-back.
constexpr LPARAM MAKELPARAM(int low, int high) {
  return static_cast<LPARAM>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(low)) |
                             (static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16));
}
constexpr int LOWORD(LPARAM value) {
  return static_cast<std::uint16_t>(value & 0xFFFF);
}
constexpr int HIWORD(LPARAM value) {
  return static_cast<std::uint16_t>((value >> 16) & 0xFFFF);
}
constexpr int GET_X_LPARAM(LPARAM value) {
  return static_cast<std::int16_t>(LOWORD(value));
}
constexpr int GET_Y_LPARAM(LPARAM value) {
  return static_cast<std::int16_t>(HIWORD(value));
}

struct RECT {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const RECT&) const = default;
};

// An icon of the program's resources (see CWinApp::LoadIconA). Icons are shared for the life
// of the process and never released.
class Icon;
using HICON = const Icon*;

class CDialog;

class CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // True while the object controls a window.
  bool HasWindow() const { return widget_ != nullptr; }

  // Enables or disables input; returns true when the window was disabled before.
  bool EnableWindow(bool enable = true);
  bool IsWindowEnabled() const;
  bool IsWindowVisible() const;

  // Moves and sizes the window. A top-level window is placed by its outer rectangle in screen
  // pixels, a control by its rectangle in its dialog's client area. `insert_after` must be
  // null: with flags 0 a top-level window comes to the top and is activated (a window that
  // never takes activation, WS_EX_NOACTIVATE, only comes to the top).
  bool SetWindowPos(const CWnd* insert_after, int x, int y, int cx, int cy, unsigned flags);

  // The title of a top-level window, the caption of a control, the text of an edit field or
  // of a combo box's field. UTF-8.
  void SetWindowTextA(const std::string& text);
  std::string GetWindowTextA() const;

  // Destroys the window; the object stays and may get a window again. False when it had none.
  virtual bool DestroyWindow();

  // Outer rectangle in screen pixels.
  void GetWindowRect(RECT* rect) const;
  // Client area: left and top 0, right and bottom its width and height.
  void GetClientRect(RECT* rect) const;
  // Turns a client rectangle in screen pixels into the outer rectangle the window has around it
  // in its normal state (neither minimised, maximised nor full screen): the frame added.
  void CalcWindowRect(RECT* rect) const;
  // True while the window is minimised.
  bool IsIconic() const;
  // Asks the window manager to draw the user's attention to this top-level window (its frame
  // or task bar entry flashes) until it is activated or gone. False when it has no window.
  bool FlashWindow(bool invert);

  // Sets the window's big or small icon (WM_SETICON).
  HICON SetIcon(HICON icon, bool big);

  // Sends a message to the window and returns its result: the window's handler runs at once.
  LRESULT SendMessageA(unsigned message, WPARAM wparam = 0, LPARAM lparam = 0);

  // For the framework and the tests: the widget behind the window, or null.
  QWidget* widget() const { return widget_; }

 protected:
  // Routes a message to its handler below. A handler that does not deal with its message
  // itself passes it on with `Default()`.
  virtual LRESULT WindowProc(unsigned message, WPARAM wparam, LPARAM lparam);
  // The window's own processing of a message, what `Default()` runs.
  virtual LRESULT DefWindowProc(unsigned message, WPARAM wparam, LPARAM lparam);
  // Default processing of the message whose handler is running.
  LRESULT Default();

  virtual void OnPaint();
  virtual HICON OnQueryDragIcon();
  virtual void OnClose();
  // x, y: the new top-left corner of the client area, in screen pixels.
  virtual void OnMove(int x, int y);
  // type: SIZE_RESTORED, SIZE_MINIMIZED or SIZE_MAXIMIZED; cx, cy: the client size.
  virtual void OnSize(unsigned type, int cx, int cy);
  // A notification from control `control_id` (a click). Returns true when it was handled.
  virtual bool OnCommand(int control_id);

 private:
  friend class CDialog;
  friend class WindowBinding;

  struct CurrentMessage {
    unsigned message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
  };

  QWidget* widget_ = nullptr;        // not owned: the dialog's window owns its controls
  CDialog* bound_dialog_ = nullptr;  // the dialog whose control this object controls
  HICON big_icon_ = nullptr;
  HICON small_icon_ = nullptr;
  CurrentMessage current_{};
};

// The system metrics the program asks for.
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
int GetSystemMetrics(int index);

}  // namespace win
