// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of the start-up benchmark: a bare Qt Widgets program that shows one message box and
// ends when it is closed. Built with the same compiler and flags as the program it is compared
// with, it is what any Qt program pays before its first window appears.
#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMessageBox::information(nullptr, QStringLiteral("startup_floor"),
                           QStringLiteral("Der Boden des Startzeit-Vergleichs."));
  return 0;
}
