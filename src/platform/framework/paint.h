// SPDX-License-Identifier: GPL-3.0-or-later
// Painting a window from its paint handler.
//
//   void CMyDlg::OnPaint() {
//     win::CPaintDC dc(this);
//     SendMessageA(win::WM_ICONERASEBKGND, dc.GetSafeHdc(), 0);
//     dc.DrawIcon(x, y, icon);
//   }
//
// A `CPaintDC` draws on its window only while the window system is painting it; outside that
// (a paint message sent by hand) its drawing goes nowhere.
#pragma once

#include <memory>

#include "platform/framework/wnd.h"

namespace win {

class CDC {
 public:
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;
  virtual ~CDC();

  // The device context as a message parameter (WM_ICONERASEBKGND); see FromHandle.
  WPARAM GetSafeHdc() const { return reinterpret_cast<WPARAM>(this); }
  static CDC* FromHandle(WPARAM hdc) { return reinterpret_cast<CDC*>(hdc); }

  // Draws `icon` at its full size (SM_CXICON x SM_CYICON) with its top-left corner at x, y.
  bool DrawIcon(int x, int y, HICON icon);
  // Fills the rectangle with the window's background colour.
  void EraseBackground(const RECT& rect);

 protected:
  CDC();
  struct Painter;
  std::unique_ptr<Painter> painter_;
};

class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* window);
  ~CPaintDC() override;

 private:
  CWnd* window_ = nullptr;
};

}  // namespace win
