// SPDX-License-Identifier: GPL-3.0-or-later
// Data exchange and validation: values into the controls when the dialog opens, back with
// validation on OK; a refused field keeps the dialog open with the focus on that field.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "framework_fixture.h"
#include "modal_answerer.h"
#include "recording_message_boxes.h"

namespace {

using framework_test::FrameworkTest;
using framework_test::kCheckId;
using framework_test::kComboId;
using framework_test::kCountId;
using framework_test::kFormTemplate;
using framework_test::kKorrekturId;

// Both bounds count as valid: the tests below take over 10000 and 10000000 and expect 9999 and
// 10000001 to be refused.
constexpr std::uint32_t kCountMin = 10000;
constexpr std::uint32_t kCountMax = 10000000;
constexpr std::uint32_t kKorrekturMin = 70;
constexpr std::uint32_t kKorrekturMax = 100;

// The public members are the far end of the exchange: a test sets them before the dialog opens and
// reads them back after it has ended or after UpdateData.
class FormDialog : public win::CDialog {
 public:
  FormDialog() : CDialog(kFormTemplate) {}

  std::string port_text;
  std::uint32_t count = 0;
  std::uint32_t korrektur = 0;
  int signal = 0;

  // One list serves both directions. A range check gets no control number, so it must directly
  // follow the DDX_Text of its own field for a refusal to put the focus there. The order also
  // decides which field speaks first: count comes before korrektur.
  void DoDataExchange(win::CDataExchange* dx) override {
    CDialog::DoDataExchange(dx);
    win::DDX_CBString(dx, kComboId, port_text);
    win::DDX_Text(dx, kCountId, count);
    win::DDV_MinMaxUInt(dx, count, kCountMin, kCountMax);
    win::DDX_Text(dx, kKorrekturId, korrektur);
    win::DDV_MinMaxUInt(dx, korrektur, kKorrekturMin, kKorrekturMax);
    win::DDX_Check(dx, kCheckId, signal);
  }

  // Checks no ranges, so a test can start with values that the dialog would refuse on OK.
  void Fill(std::string port, std::uint32_t c, std::uint32_t k, int s) {
    port_text = std::move(port);
    count = c;
    korrektur = k;
    signal = s;
  }
};

// A missing control or one of another kind also gives false, so only a true result proves that the
// check box is there.
bool IsChecked(const win::CDialog& dialog, int id) {
  auto* box = qobject_cast<QCheckBox*>(dialog.ControlWidget(id));
  return box && box->isChecked();
}

TEST(ParseUnsignedField, AcceptsOneDecimalNumberWithBlanksAround) {
  struct Case {
    std::string_view text;
    std::optional<std::uint32_t> expected;
  };
  // Leading zeros do not make a number octal, and a line feed does not count as a blank. Text
  // after the digits refuses the whole field: "12 3" gives neither 12 nor 123.
  const Case cases[] = {
      {"0", 0u},
      {"1000000", 1000000u},
      {"  85\t", 85u},
      {"+70", 70u},
      {"007", 7u},
      {"4294967295", 4294967295u},
      {"99999999999", 4294967295u},  // held at the largest value; the range check refuses it
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-5", std::nullopt},
      {"+", std::nullopt},
      {"12 3", std::nullopt},
      {"0x10", std::nullopt},
      {"85a", std::nullopt},
      {"1e3", std::nullopt},
      {"\n5", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(win::ParseUnsignedField(c.text), c.expected) << '"' << c.text << '"';
}

// The wording is fixed here once; the other tests build their expected text with the same
// function.
TEST(UnsignedRangeMessage, NamesBothBounds) {
  EXPECT_EQ(win::UnsignedRangeMessage(70, 100),
            "Bitte geben Sie eine ganze Zahl zwischen 70 und 100 ein.");
}

class DataExchange : public FrameworkTest {
 protected:
  ScopedQtMessageBoxes qt_boxes_;
};

TEST_F(DataExchange, OpeningShowsTheMembersAndCancelTakesNothingOver) {
  FormDialog form;
  form.Fill("0x378", 1000000, 85, 1);
  ModalAnswerer answerer;
  // Queued before DoModal, which returns only when the dialog has ended; the steps run inside its
  // loop.
  answerer.ExpectDialog("the form", [](win::CDialog& d) {
    EXPECT_EQ(ControlText(d, kComboId), "0x378");
    // The entry itself is chosen, not only its text.
    EXPECT_EQ(qobject_cast<QComboBox*>(d.ControlWidget(kComboId))->currentIndex(), 1);
    EXPECT_EQ(ControlText(d, kCountId), "1000000");
    EXPECT_EQ(ControlText(d, kKorrekturId), "85");
    EXPECT_TRUE(IsChecked(d, kCheckId));
    // Each new value is valid and differs from the member, so only the cancel can explain that the
    // members keep theirs.
    SetControlText(d, kComboId, "0x278");
    SetControlText(d, kCountId, "10000");
    SetControlText(d, kKorrekturId, "70");
    ClickControl(d, kCheckId);
    ClickControl(d, win::IDCANCEL);
  });
  EXPECT_EQ(form.DoModal(), win::IDCANCEL);
  EXPECT_EQ(form.port_text, "0x378");
  EXPECT_EQ(form.count, 1000000u);
  EXPECT_EQ(form.korrektur, 85u);
  EXPECT_EQ(form.signal, 1);
}

TEST_F(DataExchange, OkTakesOverEveryFieldAtItsBounds) {
  struct Case {
    const char* port;
    const char* count;
    const char* korrektur;
    std::uint32_t count_value;
    std::uint32_t korrektur_value;
  };
  // The first row sits on both lower bounds, the second on both upper ones. "irgendwas" is no
  // entry of the list: the port field takes free text.
  const Case cases[] = {
      {"0x278", "10000", "70", 10000, 70},
      {"irgendwas", "10000000", "100", 10000000, 100},
  };
  ModalAnswerer answerer;
  for (const Case& c : cases) {
    FormDialog form;
    form.Fill("0x378", 1000000, 85, 1);
    // Holding the row by reference works because DoModal runs the steps within the same turn of
    // the loop.
    answerer.ExpectDialog("the form", [&c](win::CDialog& d) {
      SetControlText(d, kComboId, c.port);
      SetControlText(d, kCountId, c.count);
      SetControlText(d, kKorrekturId, c.korrektur);
      // The box starts checked from signal 1, so one click clears it and OK must bring back 0.
      ClickControl(d, kCheckId);
      ClickControl(d, win::IDOK);
    });
    EXPECT_EQ(form.DoModal(), win::IDOK);
    EXPECT_EQ(form.port_text, c.port);
    EXPECT_EQ(form.count, c.count_value);
    EXPECT_EQ(form.korrektur, c.korrektur_value);
    EXPECT_EQ(form.signal, 0);
  }
  EXPECT_TRUE(answerer.MessageTexts().empty());
}

TEST_F(DataExchange, RefusedFieldKeepsTheDialogOpenWithItsFocusAndMessage) {
  const std::string count_range = win::UnsignedRangeMessage(kCountMin, kCountMax);
  const std::string korrektur_range = win::UnsignedRangeMessage(kKorrekturMin, kKorrekturMax);
  const std::string not_a_number(win::kNotAnUnsignedNumberMessage);
  struct Case {
    const char* count;
    const char* korrektur;
    int refused_id;
    // Only a reference, so the three strings above have to outlive the table.
    const std::string& message;
  };
  // 99999999999 is held at 4294967295 by the parser and therefore fails the range check, not the
  // number check. "8 5" never becomes a number, so its range is not looked at.
  const Case cases[] = {
      {"9999", "85", kCountId, count_range},
      {"10000001", "85", kCountId, count_range},
      {"99999999999", "85", kCountId, count_range},
      {"abc", "85", kCountId, not_a_number},
      {"", "85", kCountId, not_a_number},
      {"-5", "85", kCountId, not_a_number},
      {"1000000", "69", kKorrekturId, korrektur_range},
      {"1000000", "101", kKorrekturId, korrektur_range},
      {"1000000", "8 5", kKorrekturId, not_a_number},
      // Only the first refused field speaks.
      {"5", "500", kCountId, count_range},
  };
  for (const Case& c : cases) {
    FormDialog form;
    form.Fill("0x378", 1000000, 85, 1);
    // A new one for each row, so that its message list holds this row's text alone.
    ModalAnswerer answerer;
    // Noted while the dialog is open, since visibility and focus cannot be asked for once DoModal
    // has returned.
    bool stayed_open = false;
    bool refused_field_has_focus = false;
    answerer.ExpectDialog("the form", [&](win::CDialog& d) {
      SetControlText(d, kCountId, c.count);
      SetControlText(d, kKorrekturId, c.korrektur);
      ClickControl(d, kCheckId);
      ClickControl(d, win::IDOK);  // the validation box opens and is answered inside
      stayed_open = d.IsWindowVisible();
      refused_field_has_focus = d.widget()->focusWidget() == d.ControlWidget(c.refused_id);
      // After the refusal the loop is still running; without this cancel DoModal would not return.
      ClickControl(d, win::IDCANCEL);
    });
    // Second in the queue because the box opens from the OK click inside the dialog's own steps.
    answerer.ExpectMessageBox();
    EXPECT_EQ(form.DoModal(), win::IDCANCEL) << c.count << " / " << c.korrektur;
    EXPECT_TRUE(stayed_open) << c.count << " / " << c.korrektur;
    EXPECT_TRUE(refused_field_has_focus) << c.count << " / " << c.korrektur;
    EXPECT_EQ(answerer.MessageTexts(), std::vector<std::string>{c.message})
        << c.count << " / " << c.korrektur;
    // Nothing was taken over, not even the fields before the refused one.
    EXPECT_EQ(form.count, 1000000u);
    EXPECT_EQ(form.korrektur, 85u);
    EXPECT_EQ(form.signal, 1);
  }
}

TEST_F(DataExchange, CorrectedFieldIsAcceptedOnTheNextOk) {
  FormDialog form;
  form.Fill("0x378", 20000000, 50, 0);  // values from a file, outside the dialog's ranges
  ModalAnswerer answerer;
  answerer.ExpectDialog("the form", [](win::CDialog& d) {
    // Opening shows the value as it is and without a message: ranges are checked only on the way
    // back.
    EXPECT_EQ(ControlText(d, kCountId), "20000000");
    // Refused for count, 20000000 being above the maximum; korrektur is not reached yet.
    ClickControl(d, win::IDOK);
    SetControlText(d, kCountId, "10000000");
    // Count now passes, so the check gets as far as korrektur, where 50 is below 70.
    ClickControl(d, win::IDOK);
    SetControlText(d, kKorrekturId, "100");
    ClickControl(d, win::IDOK);
  });
  answerer.ExpectMessageBox().ExpectMessageBox();
  EXPECT_EQ(form.DoModal(), win::IDOK);
  EXPECT_EQ(form.count, 10000000u);
  EXPECT_EQ(form.korrektur, 100u);
  // The form itself is entry 0, the two refusals are entries 1 and 2.
  ASSERT_EQ(answerer.seen().size(), 3u);
  EXPECT_EQ(answerer.seen()[1].icon, QMessageBox::Warning);
  EXPECT_EQ(answerer.MessageTexts(),
            (std::vector<std::string>{win::UnsignedRangeMessage(kCountMin, kCountMax),
                                      win::UnsignedRangeMessage(kKorrekturMin, kKorrekturMax)}));
}

class ComboBoxExchange : public FrameworkTest {};

TEST_F(ComboBoxExchange, OnlyAnEqualEntryIsChosen) {
  struct Case {
    const char* text;
    int index;  // -1: the field shows the text alone
    const char* shown;
  };
  // Case does not matter, but the whole text must match: "0x3bc" picks entry 0 and takes on its
  // spelling, while "0x2" is merely the start of "0x278" and picks nothing.
  const Case cases[] = {
      {"0x3BC", 0, "0x3BC"}, {"0x3bc", 0, "0x3BC"}, {"0x278", 2, "0x278"},
      {"0x2", -1, "0x2"},    {"0x3", -1, "0x3"},    {"", -1, ""},
  };
  for (const Case& c : cases) {
    ScopedRecordingMessageBoxes boxes;
    FormDialog form;
    form.Fill(c.text, 1000000, 85, 0);
    ASSERT_TRUE(form.Create());
    ASSERT_TRUE(form.UpdateData(false));
    auto* combo = qobject_cast<QComboBox*>(form.ControlWidget(kComboId));
    EXPECT_EQ(combo->currentIndex(), c.index) << c.text;
    EXPECT_EQ(combo->currentText().toStdString(), c.shown) << c.text;
    // A text that no row shows, so the comparison below passes only if the field was really read
    // back.
    form.port_text = "verändert";
    ASSERT_TRUE(form.UpdateData(true));
    EXPECT_EQ(form.port_text, c.shown) << c.text;
  }
}

TEST_F(ComboBoxExchange, ValidationMessageGoesThroughTheCurrentMessageBoxes) {
  // UpdateData runs here without a modal loop and without an answerer; the box is recorded as an
  // event with its text and style.
  ScopedRecordingMessageBoxes boxes;
  FormDialog form;
  form.Fill("0x378", 1000000, 85, 0);
  ASSERT_TRUE(form.Create());
  ASSERT_TRUE(form.UpdateData(false));
  SetControlText(form, kKorrekturId, "101");
  EXPECT_FALSE(form.UpdateData(true));
  EXPECT_EQ(boxes.events(),
            (std::vector<MessageEvent>{{MessageEvent::kBox,
                                        win::UnsignedRangeMessage(kKorrekturMin, kKorrekturMax),
                                        win::MB_OK | win::MB_ICONEXCLAMATION}}));
}

}  // namespace
