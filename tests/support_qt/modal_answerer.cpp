// SPDX-License-Identifier: GPL-3.0-or-later
#include "modal_answerer.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>

#include "platform/framework/dialog_window.h"
#include "platform/win/message_box.h"

namespace {

std::string Describe(const QDialog& window) {
  // A dialog gives just its quoted title; a message box gives, for example, "Setup" saying "Disk
  // full".
  std::string description = "\"" + window.windowTitle().toStdString() + "\"";
  if (auto* box = qobject_cast<const QMessageBox*>(&window))
    description += " saying \"" + box->text().toStdString() + "\"";
  return description;
}

// Ends a window that no answer ended: a framework dialog is cancelled, a box closed.
void Cancel(QDialog& window) {
  // A framework dialog has to end through its own EndDialog so that its caller gets IDCANCEL;
  // done() serves the windows that no CDialog stands behind.
  if (win::CDialog* dialog = win::DialogOfWindow(&window)) {
    dialog->EndDialog(win::IDCANCEL);
  } else {
    window.done(QDialog::Rejected);
  }
}

// Cancels `window` from the loop that starts when the caller returns, unless it is gone by then.
void CancelWhenItsLoopRuns(QDialog& window) {
  // The guarded pointer turns null if the window is destroyed before the queued call runs.
  QPointer<QDialog> target(&window);
  QMetaObject::invokeMethod(
      &window,
      [target] {
        if (target) Cancel(*target);
      },
      Qt::QueuedConnection);
}

}  // namespace

ModalAnswerer::ModalAnswerer() {
  win::InstallModalLoopObserver(this);
}

ModalAnswerer::~ModalAnswerer() {
  // Unhooked before the leftovers are reported, so that no later modal loop calls into a destroyed
  // answerer.
  win::InstallModalLoopObserver(nullptr);
  Verify();
}

ModalAnswerer& ModalAnswerer::ExpectMessageBox(QMessageBox::StandardButton button) {
  // The empty answer is never called: the kind check in ModalLoopStarting lets this entry meet
  // message boxes only, and those are answered by button.
  expected_.push_back({"a message box", true, button, {}});
  return *this;
}

ModalAnswerer& ModalAnswerer::ExpectDialog(std::string description,
                                           std::function<void(win::CDialog&)> answer) {
  expected_.push_back({std::move(description), false, QMessageBox::NoButton, std::move(answer)});
  return *this;
}

void ModalAnswerer::Verify() {
  for (const Expectation& expectation : expected_)
    ADD_FAILURE() << "expected modal window did not appear: " << expectation.description;
  // Emptied so that the destructor's own call does not report the same windows again after a test
  // has called Verify().
  expected_.clear();
}

std::vector<std::string> ModalAnswerer::MessageTexts() const {
  std::vector<std::string> texts;
  for (const Seen& s : seen_)
    if (s.message_box) texts.push_back(s.text);
  return texts;
}

void ModalAnswerer::ModalLoopStarting(QDialog& window) {
  Seen seen;
  seen.title = window.windowTitle().toStdString();
  if (window.layout()) seen.width = window.layout()->minimumSize().width();
  if (auto* box = qobject_cast<QMessageBox*>(&window)) {
    seen.message_box = true;
    seen.text = box->text().toStdString();
    seen.details = box->detailedText().toStdString();
    seen.buttons = static_cast<int>(box->buttons().size());
    seen.icon = box->icon();
  }
  // Recorded before any check, so that seen() also holds the windows that fail the test.
  seen_.push_back(seen);

  if (expected_.empty()) {
    ADD_FAILURE() << "unexpected modal window " << Describe(window);
    CancelWhenItsLoopRuns(window);
    return;
  }
  // The entry is used up even when the kind turns out wrong. With a box and then a dialog
  // expected, a dialog that comes first fails against the box entry, and the next window is
  // compared with the dialog entry.
  Expectation expectation = std::move(expected_.front());
  expected_.pop_front();
  // Only the kind is compared; a dialog's description serves the failure messages and is not
  // matched against the title.
  if (expectation.message_box != seen.message_box) {
    ADD_FAILURE() << "expected " << expectation.description << ", got the modal window "
                  << Describe(window);
    CancelWhenItsLoopRuns(window);
    return;
  }
  // Posted now, handled first by the loop that starts when this returns.
  QPointer<QDialog> target(&window);
  // The expectation is captured by copy because the local one ends with this function, before the
  // loop runs. The answerer is captured by address and must outlive the loop.
  QMetaObject::invokeMethod(
      &window,
      [this, target, expectation] {
        if (target) Answer(*target, expectation);
      },
      Qt::QueuedConnection);
}

void ModalAnswerer::Answer(QDialog& window, const Expectation& expectation) {
  // The answer may destroy the window, so after it only this pointer may be used, not the
  // reference.
  QPointer<QDialog> target(&window);
  if (auto* box = qobject_cast<QMessageBox*>(&window)) {
    QAbstractButton* button = box->button(expectation.button);
    if (!button) {
      ADD_FAILURE() << "message box " << Describe(window) << " has not the expected button";
    } else {
      button->click();
    }
  } else if (win::CDialog* dialog = win::DialogOfWindow(&window)) {
    expectation.answer(*dialog);
  }
  // Also catches a box without the expected button: nothing was clicked, so it is reported a
  // second time here and cancelled.
  if (target && target->isVisible()) {
    ADD_FAILURE() << "the answer to " << expectation.description << " left " << Describe(*target)
                  << " open";
    Cancel(*target);
  }
}

void ClickControl(win::CDialog& dialog, int control_id) {
  auto* button = qobject_cast<QAbstractButton*>(dialog.ControlWidget(control_id));
  // Covers a missing control as well as one of another type, since the cast gives null for both.
  // The assertion leaves only this function; the calling answer carries on.
  ASSERT_NE(button, nullptr) << "no button " << control_id;
  button->click();
}

void SetControlText(win::CDialog& dialog, int control_id, const std::string& text) {
  QWidget* widget = dialog.ControlWidget(control_id);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    // Qt emits textChanged for this but not textEdited, which is kept for typing by the user.
    edit->setText(QString::fromStdString(text));
  } else if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->isEditable()) {
    combo->setEditText(QString::fromStdString(text));
  } else {
    ADD_FAILURE() << "no edit field or combo box " << control_id;
  }
}

std::string ControlText(const win::CDialog& dialog, int control_id) {
  QWidget* widget = dialog.ControlWidget(control_id);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
  // Reading works for a combo box that is not editable too, giving its selected entry, whereas
  // SetControlText refuses such a box.
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText().toStdString();
  ADD_FAILURE() << "no edit field or combo box " << control_id;
  return {};
}
