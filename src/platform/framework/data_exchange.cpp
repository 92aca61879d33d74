// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/framework/data_exchange.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>
#include <cstdio>
#include <limits>

#include "platform/framework/dialog.h"
#include "platform/win/message_box.h"

namespace win {
namespace {

// Moves values between a dialog's controls and its member variables, in the direction fixed when
// the CDataExchange is made. Each DDX function first returns at once if an earlier field failed,
// then looks up its widget through PrepareControl, which also records it as the field a later Fail
// will focus. Reads go through Assign, so Fail can undo them. DDV_MinMaxUInt looks up no widget
// and relies on the one recorded before it.
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

QLineEdit* EditFieldOf(QWidget* widget) {
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit;
  // A combo box that is not editable has no line edit, so this gives null and callers skip the
  // field.
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->lineEdit();
  return nullptr;
}

}  // namespace

CDataExchange::CDataExchange(CDialog* dialog, bool save_and_validate)
    : dialog_(dialog), save_and_validate_(save_and_validate) {}

QWidget* CDataExchange::PrepareControl(int control_id) {
  // A failed lookup also clears the remembered control, so a Fail after it shows its message but
  // moves no focus.
  last_control_ = dialog_ ? dialog_->ControlWidget(control_id) : nullptr;
  return last_control_;
}

void CDataExchange::Fail(const std::string& message) {
  failed_ = true;
  // Newest first, so a member read twice ends at its first value: 5 set to 7 and then 9 goes back
  // to 7, then 5. This is done before the message box opens.
  for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo) (*undo)();
  undo_.clear();
  AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
  if (!last_control_) return;
  last_control_->setFocus(Qt::OtherFocusReason);
  if (QLineEdit* edit = EditFieldOf(last_control_)) edit->selectAll();
}

std::optional<std::uint32_t> ParseUnsignedField(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  std::uint64_t value = 0;
  std::size_t digits = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  // Capping at every digit keeps value * 10 + 9 well within 64 bits however long the text is;
  // "4294967296" gives 4294967295.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
    value = std::min<std::uint64_t>(kMax, value * 10 + static_cast<std::uint64_t>(text[i] - '0'));
  // Refuses empty text, a lone "+" and "-5", where the scan stops before any digit.
  if (digits == 0) return std::nullopt;
  while (i < text.size() && IsBlank(text[i])) ++i;
  // Anything left over refuses the whole text, as in "12 3" or "12a".
  if (i != text.size()) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::string UnsignedRangeMessage(std::uint32_t min_value, std::uint32_t max_value) {
  const std::string format(kUnsignedRangeMessageFormat);
  char text[160] = {};
  std::snprintf(text, sizeof text, format.c_str(), min_value, max_value);
  return text;
}

void DDX_Control(CDataExchange* dx, int control_id, CWnd& control) {
  if (dx->failed()) return;
  if (QWidget* widget = dx->PrepareControl(control_id)) dx->dialog()->Bind(control, widget);
}

void DDX_CBString(CDataExchange* dx, int control_id, std::string& value) {
  if (dx->failed()) return;
  auto* combo = qobject_cast<QComboBox*>(dx->PrepareControl(control_id));
  if (!combo) return;
  if (dx->SaveAndValidate()) {
    dx->Assign(value, combo->currentText().toStdString());
    return;
  }
  // Only an entry equal to the text is chosen: a mere prefix would show another address.
  const QString text = QString::fromStdString(value);
  const int index = combo->findText(text, Qt::MatchFixedString);
  if (index >= 0) {
    combo->setCurrentIndex(index);
  } else {
    // Must precede setEditText, because clearing the index also clears an editable field's text.
    combo->setCurrentIndex(-1);
    if (combo->isEditable()) combo->setEditText(text);
  }
}

void DDX_Text(CDataExchange* dx, int control_id, std::uint32_t& value) {
  if (dx->failed()) return;
  QLineEdit* edit = EditFieldOf(dx->PrepareControl(control_id));
  if (!edit) return;
  if (!dx->SaveAndValidate()) {
    edit->setText(QString::number(value));
    return;
  }
  const std::optional<std::uint32_t> number = ParseUnsignedField(edit->text().toStdString());
  if (!number) {
    dx->Fail(std::string(kNotAnUnsignedNumberMessage));
    return;
  }
  dx->Assign(value, *number);
}

void DDV_MinMaxUInt(CDataExchange* dx, std::uint32_t value, std::uint32_t min_value,
                    std::uint32_t max_value) {
  // Call it right after the DDX_Text of the same field: another exchange in between would put the
  // focus on the wrong control.
  if (dx->failed() || !dx->SaveAndValidate()) return;
  if (value < min_value || value > max_value) dx->Fail(UnsignedRangeMessage(min_value, max_value));
}

void DDX_Check(CDataExchange* dx, int control_id, int& value) {
  if (dx->failed()) return;
  auto* box = qobject_cast<QCheckBox*>(dx->PrepareControl(control_id));
  if (!box) return;
  if (dx->SaveAndValidate()) {
    dx->Assign(value, box->isChecked() ? 1 : 0);
    return;
  }
  // Any nonzero value ticks the box, so a 2 reads back as 1.
  box->setChecked(value != 0);
}

}  // namespace win
