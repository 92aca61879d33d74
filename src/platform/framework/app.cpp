// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/framework/app.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>
#include <cstdlib>

#include "platform/framework/dialog_font.h"
#include "platform/framework/icon.h"
#include "platform/framework/message_icons.h"
#include "platform/framework/modal_loop.h"
#include "platform/framework/qt_message_boxes.h"
#include "platform/framework/way_out.h"
#include "platform/framework/window_frame.h"
#include "platform/win/window_registry.h"
#include "platform/win/x11_windows.h"

namespace win {
namespace {

CWinApp* current_app = nullptr;

struct QuitRequest {
  bool requested = false;
  int exit_code = 0;
};
QuitRequest quit_request;

constexpr const char* kClassicStyle = "Windows";

// The classic style, with captions drawn as the dialog manager draws them: cut only at the
// control's edge, not inside its bevel. A 10-unit push button leaves the dialog font's
// descenders ("BitToggle", "Light-Show") no room inside the bevel; they run into it instead.
// The texts Qt's message boxes make themselves, in the panel's German: the button that opens a
// box's details. Every other text of a box is the program's own. (Qt's whole German catalogue
// would also turn the family's "OK" boxes' other standard texts German, which none of them
// shows.)
class MessageBoxTexts final : public QTranslator {
 public:
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                    int /*n*/) const override {
    if (qstrcmp(context, "QMessageBox") != 0 || source == nullptr) return {};
    if (qstrcmp(source, "Show Details...") == 0) return QStringLiteral("Details einblenden...");
    if (qstrcmp(source, "Hide Details...") == 0) return QStringLiteral("Details ausblenden...");
    return {};
  }
};

class ClassicStyle final : public QProxyStyle {
 public:
  explicit ClassicStyle(QStyle* base) : QProxyStyle(base) {}

  void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                    bool enabled, const QString& text, QPalette::ColorRole role) const override {
    QProxyStyle::drawItemText(painter, rect, flags | Qt::TextDontClip, palette, enabled, text,
                              role);
  }

  // The message boxes show the classic icons, not the desktop theme's (which the first box
  // would wait for while the theme is read from disk).
  QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                     const QWidget* widget) const override {
    const QIcon classic = ClassicMessageBoxIcon(which);
    return classic.isNull() ? QProxyStyle::standardIcon(which, option, widget) : classic;
  }
};

}  // namespace

CWinApp::CWinApp(const char* app_name) : app_name_(app_name ? app_name : "") {
  current_app = this;
}

CWinApp::~CWinApp() {
  if (current_app == this) current_app = nullptr;
}

bool CWinApp::InitInstance() {
  return true;
}

bool CWinApp::Enable3dControls() {
  return true;
}

void CWinApp::OnHelp() {}

HICON CWinApp::LoadIconA(int icon_id) const {
  return LoadResourceIcon(icon_id);
}

CWinApp* AfxGetApp() {
  return current_app;
}

CWnd* AfxGetMainWnd() {
  return current_app ? current_app->m_pMainWnd : nullptr;
}

std::string ProgramBaseName(const std::string& program_path) {
  const std::size_t slash = program_path.find_last_of('/');
  std::string name = slash == std::string::npos ? program_path : program_path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

std::string AfxGetAppName() {
  if (current_app && !current_app->AppName().empty()) return current_app->AppName();
  if (!QCoreApplication::instance()) return {};
  return ProgramBaseName(QCoreApplication::applicationFilePath().toStdString());
}

void PrepareApplicationLook() {
  // A window made at once (winId) for a box or dialog owned by the panel would otherwise make
  // every control of the panel a window of its own on the display: Qt turns the siblings and the
  // owner's children native too. The panel then paints and moves as some seventy windows.
  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  if (QStyle* style = QStyleFactory::create(QString::fromLatin1(kClassicStyle)))
    QApplication::setStyle(new ClassicStyle(style));
  QApplication::setFont(DialogFont(kClassicDialogFace, kClassicDialogPoints));
  static MessageBoxTexts german_texts;
  QCoreApplication::removeTranslator(&german_texts);
  QCoreApplication::installTranslator(&german_texts);
}

int RunInstance(CWinApp& app) {
  ClearQuitRequest();
  if (app.AppName().empty())
    app.SetAppName(ProgramBaseName(QCoreApplication::applicationFilePath().toStdString()));
  if (app.InitInstance()) {
    // The program keeps a window of its own open: dispatch until it asks to quit.
    while (!QuitRequested())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return QuitRequested() ? QuitExitCode() : 0;
}

int RunApplication(CWinApp& app, int& argc, char** argv) {
  QApplication qt_app(argc, argv);
  // The program ends when InitInstance says so, not when its last window closes.
  QApplication::setQuitOnLastWindowClosed(false);
  PrepareApplicationLook();
  // Sibling programs on the same X display count as windows of the desktop, and the registry
  // counts only the windows of programs on this one.
  const char* display = std::getenv("DISPLAY");
  UseX11WindowSearch(X11Connection(), display && X11Connection() ? display : "");
  SetWindowRegistryDesktop(DesktopOfPlatform(QGuiApplication::platformName().toStdString(),
                                             std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                                             std::getenv("XDG_RUNTIME_DIR")));
  QtMessageBoxes boxes;
  ScopedMessageBoxes installed(boxes);
  WatchWaysOut();
  const int exit_code = RunInstance(app);
  // A signal that came after the last look at the events still decides how the program ends.
  if (const int pending = PendingWayOutStatus()) return pending;
  return exit_code;
}

void PostQuitMessage(int exit_code) {
  quit_request = {true, exit_code};
  EndModalLoopsForQuit();
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    dispatcher->wakeUp();
}

bool QuitRequested() {
  return quit_request.requested;
}

int QuitExitCode() {
  return quit_request.exit_code;
}

void ClearQuitRequest() {
  quit_request = {};
}

}  // namespace win
