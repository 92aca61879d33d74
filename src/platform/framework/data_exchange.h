// SPDX-License-Identifier: GPL-3.0-or-later
// Data exchange between a dialog's controls and its members, with validation.
//
// A dialog's DoDataExchange lists its bindings in order; the framework runs it in the "to the
// controls" direction when the dialog opens (OnInitDialog) and in the "from the controls"
// direction on OK (UpdateData(true)). Reading back stops at the first refused field: the
// framework shows its message, puts the focus on the field and the dialog stays open; no member
// keeps a value read in that pass, so a refused OK takes nothing over.
//
// The framework's own validation messages:
//   kNotAnUnsignedNumberMessage  a text that is not a whole number without sign (DDX_Text);
//   kUnsignedRangeMessageFormat  a number outside its range (DDV_MinMaxUInt), with the bounds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QWidget;

namespace win {

class CDialog;
class CWnd;

inline constexpr std::string_view kNotAnUnsignedNumberMessage =
    "Bitte geben Sie eine positive ganze Zahl ein.";
// Formatted with the lower and then the upper bound (printf "%u").
inline constexpr std::string_view kUnsignedRangeMessageFormat =
    "Bitte geben Sie eine ganze Zahl zwischen %u und %u ein.";

class CDataExchange {
 public:
  CDataExchange(CDialog* dialog, bool save_and_validate);

  // True when reading back from the controls with validation.
  bool SaveAndValidate() const { return save_and_validate_; }
  CDialog* dialog() const { return dialog_; }
  // True once a field was refused; the exchanges after it do nothing.
  bool failed() const { return failed_; }

  // For the exchange functions: the widget of control `control_id`, remembered as the field
  // that a following validation refers to; null when the dialog has no such control.
  QWidget* PrepareControl(int control_id);
  // Refuses the last prepared field: shows `message`, focuses the field (selecting an edit
  // field's text), puts back every member read so far and stops the exchange.
  void Fail(const std::string& message);

  // For the exchange functions reading back: sets `member`, remembering its value for Fail.
  template <class T>
  void Assign(T& member, T value) {
    undo_.push_back([&member, previous = member] { member = previous; });
    member = std::move(value);
  }

 private:
  CDialog* dialog_ = nullptr;
  bool save_and_validate_ = false;
  bool failed_ = false;
  QWidget* last_control_ = nullptr;
  std::vector<std::function<void()>> undo_;
};

// Binds the member object `control` to control `control_id` (once; later calls do nothing).
void DDX_Control(CDataExchange* dx, int control_id, CWnd& control);
// The text of a combo box's field. To the control: the list entry equal to `value` (letter case
// aside) is selected, otherwise the field shows `value`.
void DDX_CBString(CDataExchange* dx, int control_id, std::string& value);
// An unsigned number in an edit field, written in decimal; read back it must be a whole number
// without sign (white space around it allowed), or the field is refused.
void DDX_Text(CDataExchange* dx, int control_id, std::uint32_t& value);
// Reading back only: refuses the last field when `value` lies outside min..max.
void DDV_MinMaxUInt(CDataExchange* dx, std::uint32_t value, std::uint32_t min_value,
                    std::uint32_t max_value);
// A check box: 0 unticked, 1 ticked.
void DDX_Check(CDataExchange* dx, int control_id, int& value);

// The number an edit field's text gives for DDX_Text, or nothing when the text is refused:
// blanks and tabs around one decimal number with an optional "+"; a value above 4294967295
// is held there (the range check then refuses it).
std::optional<std::uint32_t> ParseUnsignedField(std::string_view text);
// kUnsignedRangeMessageFormat with its bounds filled in.
std::string UnsignedRangeMessage(std::uint32_t min_value, std::uint32_t max_value);

}  // namespace win
