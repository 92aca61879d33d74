// SPDX-License-Identifier: GPL-3.0-or-later
// A message-box service for tests: keeps every box (with its detailed text) and every beep in
// order and answers each box with the next scripted answer (IDOK when none is left).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/win/message_box.h"

struct MessageEvent {
  enum Kind { kBox, kBeep };
  Kind kind;
  std::string text;  // empty for a beep
  unsigned type;
  std::string details = {};  // the box's detailed text; empty when it has none

  bool operator==(const MessageEvent&) const = default;
};

class RecordingMessageBoxes : public win::MessageBoxService {
 public:
  int Show(const std::string& text, unsigned type) override;
  int ShowWithDetails(const std::string& text, unsigned type, const std::string& details) override;
  void Beep(unsigned type) override;

  // Answer of the next box shown.
  void PushAnswer(int answer) { answers_.push_back(answer); }

  const std::vector<MessageEvent>& events() const { return events_; }
  // The texts of the boxes alone, in order.
  std::vector<std::string> Texts() const;
  // The detailed texts of the boxes, in order, one for every box (empty where it had none).
  std::vector<std::string> Details() const;
  int BoxCount() const;
  int BeepCount() const;
  void Clear() { events_.clear(); }

 private:
  std::vector<MessageEvent> events_;
  std::deque<int> answers_;
};

// Installs a fresh recorder for the life of a test.
class ScopedRecordingMessageBoxes : public RecordingMessageBoxes {
 public:
  ScopedRecordingMessageBoxes() : scope_(*this) {}

 private:
  win::ScopedMessageBoxes scope_;
};
