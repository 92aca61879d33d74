// SPDX-License-Identifier: GPL-3.0-or-later
// Answers the modal dialogs and message boxes that code under test opens, in order, from
// inside their modal loops, and fails the test when one that was expected never appears or one
// appears that was not expected.
//
//   ModalAnswerer answerer;
//   answerer.ExpectMessageBox();                      // answered with OK
//   answerer.ExpectDialog("Einstellungen", [](win::CDialog& dialog) {
//     ...                                             // fill in the fields
//     ClickControl(dialog, win::IDOK);                // must end the dialog
//   });
//   RunCodeUnderTest();
//   EXPECT_EQ(answerer.seen()[0].text, "...");
//
// The framework tells the answerer about every modal loop just before it starts (its modal
// loop observer); the answer is posted then and is the first event the loop handles. No timer
// is involved. An answer must end its window; one that leaves it open fails the test and the
// window is cancelled, so that no test hangs. An unexpected window fails the test and is
// cancelled too. Expectations left over fail the test in Verify() and in the destructor.
#pragma once

#include <QMessageBox>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/framework/dialog.h"
#include "platform/framework/modal_loop.h"
#include "platform/framework/qt_message_boxes.h"
#include "platform/win/message_box.h"

class ModalAnswerer final : public win::ModalLoopObserver {
 public:
  struct Seen {
    bool message_box = false;
    std::string title;
    std::string text;     // message boxes only
    std::string details;  // a message box's detailed text, empty when it has none
    int buttons = 0;      // a message box's buttons, the one that opens its details included
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int width = 0;  // the width the window's layout asks for at least
  };

  ModalAnswerer();
  ~ModalAnswerer() override;
  ModalAnswerer(const ModalAnswerer&) = delete;
  ModalAnswerer& operator=(const ModalAnswerer&) = delete;

  // The next modal window is a message box; it is answered with `button`.
  ModalAnswerer& ExpectMessageBox(QMessageBox::StandardButton button = QMessageBox::Ok);
  // The next modal window is a dialog of the framework; `answer` runs inside its modal loop and
  // ends it (EndDialog, or a click on a button that does).
  ModalAnswerer& ExpectDialog(std::string description, std::function<void(win::CDialog&)> answer);

  // Fails the test once for every expected window that has not appeared, and forgets them.
  void Verify();

  // Every modal window that appeared, in order, expected or not.
  const std::vector<Seen>& seen() const { return seen_; }
  // The texts of the message boxes that appeared, in order.
  std::vector<std::string> MessageTexts() const;
  int PendingCount() const { return static_cast<int>(expected_.size()); }

 private:
  struct Expectation {
    std::string description;
    bool message_box = false;
    QMessageBox::StandardButton button = QMessageBox::Ok;
    std::function<void(win::CDialog&)> answer;
  };

  void ModalLoopStarting(QDialog& window) override;
  void Answer(QDialog& window, const Expectation& expectation);

  std::deque<Expectation> expected_;
  std::vector<Seen> seen_;
};

// Clicks control `control_id` of `dialog` as the user would (a button). Fails the test when
// the dialog has no such button.
void ClickControl(win::CDialog& dialog, int control_id);
// Sets the text of an edit field or of a combo box's field of `dialog`.
void SetControlText(win::CDialog& dialog, int control_id, const std::string& text);
std::string ControlText(const win::CDialog& dialog, int control_id);

// Installs the framework's Qt message boxes (real modal boxes) for the life of a scope.
class ScopedQtMessageBoxes {
 public:
  ScopedQtMessageBoxes() : scope_(boxes_) {}

 private:
  win::QtMessageBoxes boxes_;
  win::ScopedMessageBoxes scope_;
};
