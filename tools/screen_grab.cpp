// SPDX-License-Identifier: GPL-3.0-or-later
// qs_screen_grab FILE.png: saves what the X server's screen shows, window frames and all, for
// the pictures in the documentation (scripts/simulator-screenshot).
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qs_screen_grab FILE.png\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "qs_screen_grab: cannot save %s\n", argv[1]);
    return 1;
  }
  return 0;
}
