// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the picture of the main panel as it comes up, with its window frame, into a PNG file:
// the picture of the panel in the documentation.
//
//   qs_panel_screenshot <out.png>
//
// On an X display with a window manager (scripts/panel-screenshot starts Xvfb and openbox for
// it) the panel is photographed from the screen with the frame the window manager drew, at the
// place a first start puts it. Elsewhere it runs on Qt's offscreen platform, which draws no
// window frame, and the frame and caption bar are drawn here in the classic manner. The
// caption's version comes from the quandelscope program file beside this tool, as the program
// finds its own.
//
// The panel comes up as a user first sees it: its start-up runs in a fresh directory of its
// own (no settings file), on the simulated programmer, with every message answered unseen.
#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/framework/dialog_window.h"
#include "platform/framework/framework.h"
#include "platform/framework/icon.h"
#include "platform/port/port_io.h"
#include "sim/simulated_programmer.h"
#include "ui/panel_dlg.h"

namespace {

// Classic window metrics at 96 dots per inch.
constexpr int kFramePx = 3;     // sizing frame of a fixed dialog frame (SM_CXDLGFRAME)
constexpr int kCaptionPx = 18;  // caption bar (SM_CYCAPTION)
constexpr int kCaptionButtonW = 16;
constexpr int kCaptionButtonH = 14;
const QColor kFace(0xC0, 0xC0, 0xC0);
const QColor kShadow(0x80, 0x80, 0x80);
const QColor kDarkShadow(0x00, 0x00, 0x00);
const QColor kLight(0xDF, 0xDF, 0xDF);
const QColor kHighlight(0xFF, 0xFF, 0xFF);
const QColor kCaptionLeft(0x00, 0x00, 0x80);
const QColor kCaptionRight(0x10, 0x84, 0xD0);

// One line of a bevel: `lit` along the top and left, `shaded` along the bottom and right.
void BevelLine(QPainter& p, const QRect& r, const QColor& lit, const QColor& shaded) {
  p.setPen(lit);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(shaded);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
}

void RaisedEdge(QPainter& p, const QRect& r) {
  BevelLine(p, r, kLight, kDarkShadow);
  BevelLine(p, r.adjusted(1, 1, -1, -1), kHighlight, kShadow);
}

enum class Glyph { kMinimise, kMaximise, kClose };

void CaptionButton(QPainter& p, const QRect& r, Glyph glyph, bool enabled) {
  p.fillRect(r, kFace);
  RaisedEdge(p, r.adjusted(0, 0, -1, -1));
  const QColor ink = enabled ? kDarkShadow : kShadow;
  const QPoint c = r.center();
  p.setPen(ink);
  switch (glyph) {
    case Glyph::kMinimise:
      p.fillRect(QRect(c.x() - 3, c.y() + 2, 6, 2), ink);
      break;
    case Glyph::kMaximise:
      p.drawRect(QRect(c.x() - 4, c.y() - 4, 8, 7));
      p.drawLine(c.x() - 4, c.y() - 3, c.x() + 4, c.y() - 3);
      break;
    case Glyph::kClose:
      for (int d = 0; d < 2; ++d) {
        p.drawLine(c.x() - 3 + d, c.y() - 3, c.x() + 3 + d, c.y() + 3);
        p.drawLine(c.x() + 3 + d, c.y() - 3, c.x() - 3 + d, c.y() + 3);
      }
      break;
  }
}

// Every message of the start-up (the warning) is answered with OK without being shown.
class UnseenMessages final : public win::MessageBoxService {
 public:
  int Show(const std::string&, unsigned) override { return win::IDOK; }
  void Beep(unsigned) override {}
};

// A fresh working directory for the life of the object, removed afterwards.
class FreshWorkingDirectory {
 public:
  FreshWorkingDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qs-shot-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
      std::error_code ignored;
      std::filesystem::current_path(path_, ignored);
    }
  }
  ~FreshWorkingDirectory() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  FreshWorkingDirectory(const FreshWorkingDirectory&) = delete;
  FreshWorkingDirectory& operator=(const FreshWorkingDirectory&) = delete;

 private:
  std::filesystem::path path_;
};

QImage FramedPanel(CPanelDlg& panel) {
  const QPixmap client = panel.widget()->grab();
  const int width = client.width() + 2 * kFramePx;
  const int height = client.height() + 2 * kFramePx + kCaptionPx + 1;
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(kFace);
  QPainter p(&image);
  RaisedEdge(p, QRect(0, 0, width - 1, height - 1));

  // Caption bar: icon, title, and the buttons of a window with a minimise box.
  const QRect caption(kFramePx, kFramePx, width - 2 * kFramePx, kCaptionPx);
  QLinearGradient gradient(caption.topLeft(), caption.topRight());
  gradient.setColorAt(0, kCaptionLeft);
  gradient.setColorAt(1, kCaptionRight);
  p.fillRect(caption, gradient);
  if (panel.PanelIcon) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(QRect(caption.left() + 2, caption.top() + 1, 16, 16), panel.PanelIcon->pixmap());
  }
  QFont title = panel.widget()->font();
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(caption.adjusted(21, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
             QString::fromStdString(panel.GetWindowTextA()));
  const int button_top = caption.top() + 2;
  const int close_left = caption.right() - 1 - kCaptionButtonW;
  CaptionButton(p, QRect(close_left, button_top, kCaptionButtonW, kCaptionButtonH), Glyph::kClose,
                true);
  const int max_left = close_left - 2 - kCaptionButtonW;
  CaptionButton(p, QRect(max_left, button_top, kCaptionButtonW, kCaptionButtonH), Glyph::kMaximise,
                false);
  CaptionButton(p, QRect(max_left - kCaptionButtonW, button_top, kCaptionButtonW, kCaptionButtonH),
                Glyph::kMinimise, true);

  p.drawPixmap(kFramePx, kFramePx + kCaptionPx + 1, client);
  return image;
}

// The panel as the screen shows it, with the frame the window manager drew around it; a null
// image when no frame came within a few seconds (no window manager).
QImage PhotographedPanel(CPanelDlg& panel) {
  auto* window = dynamic_cast<win::DialogWindow*>(panel.widget());
  if (window == nullptr) return {};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (window->windowHandle()->frameMargins().isNull() || !window->isActiveWindow()) {
    if (std::chrono::steady_clock::now() >= deadline) return {};
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  // Everything painted and on the screen before the picture is taken.
  for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
  const QRect outer = window->OuterRect();
  return window->screen()
      ->grabWindow(0, outer.x(), outer.y(), outer.width(), outer.height())
      .toImage();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qs_panel_screenshot <out.png>\n");
    return 2;
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The picture's path as given, before the working directory changes.
  const QString out = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
  QApplication application(argc, argv);
  win::PrepareApplicationLook();
  win::CWinApp app;
  FreshWorkingDirectory directory;
  UnseenMessages messages;
  win::ScopedMessageBoxes messages_installed(messages);
  sim::SimulatedProgrammer box;
  win::ScopedPort port(box);

  CPanelDlg panel;
  if (!panel.Create()) {
    std::fprintf(stderr, "qs_panel_screenshot: the panel could not be created\n");
    return 1;
  }
  QApplication::processEvents();
  const QImage image = QGuiApplication::platformName() == QLatin1String("xcb")
                           ? PhotographedPanel(panel)
                           : FramedPanel(panel);
  if (image.isNull()) {
    std::fprintf(stderr, "qs_panel_screenshot: no window manager framed the panel\n");
    return 1;
  }
  panel.DestroyWindow();
  if (!image.save(out, "PNG")) {
    std::fprintf(stderr, "qs_panel_screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
