// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording_message_boxes.h"

// Logs boxes and beeps in one event list and answers the boxes from a queue. Show passes through
// ShowWithDetails with empty details, so both ways of showing a box share the log and the queue.
// The lists and counts are worked out from the log on each call, by event kind.
int RecordingMessageBoxes::Show(const std::string& text, unsigned type) {
  return ShowWithDetails(text, type, {});
}

int RecordingMessageBoxes::ShowWithDetails(const std::string& text, unsigned type,
                                           const std::string& details) {
  events_.push_back({MessageEvent::kBox, text, type, details});
  // The event is already logged here, so a box without a scripted answer is recorded too.
  if (answers_.empty()) return win::IDOK;
  const int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void RecordingMessageBoxes::Beep(unsigned type) {
  events_.push_back({MessageEvent::kBeep, {}, type});
}

std::vector<std::string> RecordingMessageBoxes::Texts() const {
  std::vector<std::string> texts;
  for (const MessageEvent& e : events_)
    if (e.kind == MessageEvent::kBox) texts.push_back(e.text);
  return texts;
}

std::vector<std::string> RecordingMessageBoxes::Details() const {
  std::vector<std::string> details;
  for (const MessageEvent& e : events_)
    if (e.kind == MessageEvent::kBox) details.push_back(e.details);
  return details;
}

int RecordingMessageBoxes::BoxCount() const {
  int n = 0;
  for (const MessageEvent& e : events_) n += e.kind == MessageEvent::kBox;
  return n;
}

int RecordingMessageBoxes::BeepCount() const {
  int n = 0;
  for (const MessageEvent& e : events_) n += e.kind == MessageEvent::kBeep;
  return n;
}
