// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/message_box.h"

#include <cstdio>

namespace win {
namespace {

// Before a window system is up (console tools, early start-up) a message must still reach the
// user: it goes to standard error and is answered OK.
class ConsoleMessageBoxes final : public MessageBoxService {
 public:
  int Show(const std::string& text, unsigned) override {
    std::fprintf(stderr, "%s\n", text.c_str());
    return IDOK;
  }
  // The details follow the message, set off from it by an empty line.
  int ShowWithDetails(const std::string& text, unsigned type, const std::string& details) override {
    Show(text, type);
    std::fprintf(stderr, "\n%s\n", details.c_str());
    return IDOK;
  }
  void Beep(unsigned) override {}
};

ConsoleMessageBoxes console_boxes;
MessageBoxService* current_boxes = &console_boxes;

}  // namespace

void InstallMessageBoxes(MessageBoxService* service) {
  current_boxes = service ? service : &console_boxes;
}

MessageBoxService& CurrentMessageBoxes() {
  return *current_boxes;
}

ScopedMessageBoxes::ScopedMessageBoxes(MessageBoxService& service)
    : previous_(&CurrentMessageBoxes()) {
  InstallMessageBoxes(&service);
}

ScopedMessageBoxes::~ScopedMessageBoxes() {
  InstallMessageBoxes(previous_);
}

int AfxMessageBox(const std::string& text, unsigned type) {
  return CurrentMessageBoxes().Show(text, type);
}

int AfxMessageBox(const std::string& text, unsigned type, const std::string& details) {
  if (details.empty()) return CurrentMessageBoxes().Show(text, type);
  return CurrentMessageBoxes().ShowWithDetails(text, type, details);
}

bool MessageBeep(unsigned type) {
  CurrentMessageBoxes().Beep(type);
  return true;
}

}  // namespace win
