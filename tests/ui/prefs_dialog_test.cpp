// SPDX-License-Identifier: GPL-3.0-or-later
// The preferences dialog opened by "Prefs": the fields filled from the settings, the port text
// read with automatic base, the two ranges checked in order on "OK", leaving without "OK"
// changing nothing, the beep, and the settings file never written by the dialog.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doubles/fake_machine.h"
#include "host/port_doctor.h"
#include "link/link.h"
#include "modal_answerer.h"
#include "platform/framework/framework.h"
#include "platform/win/profile.h"
#include "recording_message_boxes.h"
#include "settings/notice.h"
#include "settings/settings_file.h"
#include "startup_environment.h"
#include "ui/panel_dlg.h"
#include "ui/prefs_dlg.h"

namespace {

using win::IDCANCEL;
using win::IDOK;

// The four fields as the user sees them, kept as text where the control holds text, so that a
// comparison also checks the way a number is written: "0x3BC" is not equal to "0x3bc".
struct ShownFields {
  std::string port;
  std::string time_out;
  std::string korrektur;
  bool signalton = false;
  bool operator==(const ShownFields&) const = default;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// type. Without it a failed comparison would print the bytes of the struct.
void PrintTo(const ShownFields& f, std::ostream* os) {
  *os << "{\"" << f.port << "\", \"" << f.time_out << "\", \"" << f.korrektur << "\", "
      << (f.signalton ? "ticked" : "unticked") << "}";
}

// The cast gives null unless the control is a QCheckBox. Shown uses the result unchecked, so the
// control has to stay a check box.
QCheckBox* SignaltonBox(win::CDialog& prefs) {
  return qobject_cast<QCheckBox*>(prefs.ControlWidget(prefs_id::kSignalton));
}

// The braces fill ShownFields in the order its members are declared. The first three are all
// strings, so swapping two of them there would still compile and compare the wrong fields.
ShownFields Shown(win::CDialog& prefs) {
  return {ControlText(prefs, prefs_id::kPortAdresse), ControlText(prefs, prefs_id::kTimeOutCount),
          ControlText(prefs, prefs_id::kKorrektur), SignaltonBox(prefs)->isChecked()};
}

// The settings the dialog can change, with the link's ports.
struct Changeable {
  std::int32_t port = 0;
  std::uint32_t time_out = 0;
  std::int32_t korrektur = 0;
  std::int32_t beep = 0;
  LinkPortSet ports{};
  // The three ports are compared one by one, because a defaulted comparison would need LinkPortSet
  // to have an == of its own. A setting added to the struct has to be added here too, or a change
  // to it goes unnoticed.
  bool operator==(const Changeable& o) const {
    return port == o.port && time_out == o.time_out && korrektur == o.korrektur && beep == o.beep &&
           ports.data == o.ports.data && ports.status == o.ports.status &&
           ports.control == o.ports.control;
  }
};

// Gives copies of the global state, so a snapshot taken before the dialog opens keeps the old
// values while the dialog changes the globals.
Changeable Current() {
  return {Settings.PortAdress, Settings.TimeOut, Settings.TimeBaseKorr, Settings.MessageBeap,
          LinkPorts};
}

// The port numbers are printed in hexadecimal and the counts in decimal. std::hex sticks to the
// stream, so std::dec has to follow it, also at the end, where the stream goes back to GoogleTest.
void PrintTo(const Changeable& c, std::ostream* os) {
  *os << std::hex << "{port 0x" << c.port << std::dec << ", TimeOut " << c.time_out
      << ", TimeBaseKorr " << c.korrektur << ", MessageBeap " << c.beep << std::hex << ", ports 0x"
      << c.ports.data << "/0x" << c.ports.status << "/0x" << c.ports.control << std::dec << "}";
}

// A test calls Load first and then OpenPrefs, which returns when the dialog is closed. What the
// answer function checks is therefore the state with the dialog open, and what follows OpenPrefs
// is the state it left behind.
class Prefs : public ::testing::Test {
 protected:
  // The settings as a start-up leaves them, from `file` (none: no settings file).
  void Load(const std::optional<std::string>& file = std::nullopt) {
    // Without a text no file is created, which lets a test show afterwards that the dialog has not
    // written one either.
    if (file) env_.WriteSettingsFile(*file);
    LoadSettings();
    // Comes after LoadSettings, because the link's ports are derived from the address just loaded.
    SetLinkPorts(Settings.PortAdress);
  }

  // "Prefs" clicked; `answer` fills in the dialog and ends it. `boxes` message boxes come up
  // while it is open (the framework's validation messages).
  void OpenPrefs(std::function<void(win::CDialog&)> answer, int boxes = 0) {
    // The answers are registered before OnPrefs, because the dialog runs modally inside that call
    // and has to find them ready when it comes up.
    answerer_.ExpectDialog("Einstellungen", std::move(answer));
    for (int i = 0; i < boxes; ++i) answerer_.ExpectMessageBox();
    panel_.OnPrefs();
    answerer_.Verify();
  }

  // Members are constructed in this order and destroyed in reverse, so the environment is there
  // before the panel and outlives it.
  StartupEnvironment env_;
  ScopedQtMessageBoxes qt_boxes_;
  ModalAnswerer answerer_;
  // The dialog needs no panel window behind it.
  CPanelDlg panel_;
};

// The field shows 0x378 although 0x3BC heads the list: the text comes from the settings, not from
// the first entry.
TEST_F(Prefs, ShowsTheDefaultsAndTheListOfUsualPorts) {
  Load();
  OpenPrefs([](win::CDialog& prefs) {
    EXPECT_EQ(prefs.GetWindowTextA(), "Einstellungen");
    // The parentheses are needed because the preprocessor would otherwise split the braced list at
    // its commas into further macro arguments.
    EXPECT_EQ(Shown(prefs), (ShownFields{"0x378", "1000000", "85", true}));
    auto* combo = qobject_cast<QComboBox*>(prefs.ControlWidget(prefs_id::kPortAdresse));
    ASSERT_NE(combo, nullptr);
    std::vector<std::string> list;
    for (int i = 0; i < combo->count(); ++i) list.push_back(combo->itemText(i).toStdString());
    EXPECT_EQ(list, (std::vector<std::string>{"0x3BC", "0x378", "0x278", "0x338", "0x238"}));
    ClickControl(prefs, IDCANCEL);
  });
}

// The port field tells which bases the machine's ports have; the list and the rest of the
// dialog stay as they are. Without a doctor (the simulation) the field has no tooltip.
TEST_F(Prefs, ThePortFieldsTooltipListsTheMachinesBases) {
  Load();
  win::FakeMachine machine;
  machine.AddParport(0, 0x378);
  machine.AddParport(1, 0xD010);
  doctor::PortDoctor port_doctor(machine, Settings.PortAdress);
  struct Case {
    doctor::PortDoctor* doctor;
    std::string tip;
  };
  const Case cases[] = {
      {&port_doctor, "Druckerports dieses Rechners:\n0x378 (parport0)\n0xD010 (parport1)"},
      {nullptr, ""},
  };
  // The doctor comes first and none second, so the second opening also shows that the earlier
  // tooltip is not carried over. 0xD010 appears in the tooltip although it is not among the usual
  // ports of the list.
  for (const Case& c : cases) {
    doctor::InstallPortDoctor(c.doctor);
    OpenPrefs([&c](win::CDialog& prefs) {
      QWidget* port = prefs.ControlWidget(prefs_id::kPortAdresse);
      ASSERT_NE(port, nullptr);
      EXPECT_EQ(port->toolTip().toStdString(), c.tip);
      EXPECT_EQ(Shown(prefs), (ShownFields{"0x378", "1000000", "85", true}));
      ClickControl(prefs, IDCANCEL);
    });
  }
  // The doctor is a local object and the installation outlives the test body, so it has to be
  // taken back before the object goes. Doing it here keeps that true if the cases are reordered.
  doctor::InstallPortDoctor(nullptr);
}

// Each of the four values differs from its default, so a field that ignored the file would be
// noticed. The file gives the port in hexadecimal without a prefix, 3bc, and the field shows it as
// 0x3BC.
TEST_F(Prefs, ShowsTheCurrentSettings) {
  Load("[Hardware]\r\nPortAdress=3bc\r\nTimeOut=2500000\r\nTimeBaseKorr=77\r\nMessageBeap=0\r\n");
  OpenPrefs([](win::CDialog& prefs) {
    EXPECT_EQ(Shown(prefs), (ShownFields{"0x3BC", "2500000", "77", false}));
    ClickControl(prefs, IDCANCEL);
  });
}

// The number is not padded, so 0 gives "0x0". A negative address is shown as its unsigned 32-bit
// pattern, so -1 gives eight F digits.
TEST(PortTextOf, HexadecimalInCapitalsWithPrefix) {
  EXPECT_EQ(PortTextOf(0x378), "0x378");
  EXPECT_EQ(PortTextOf(0x3BC), "0x3BC");
  EXPECT_EQ(PortTextOf(0x200), "0x200");
  EXPECT_EQ(PortTextOf(0), "0x0");
  EXPECT_EQ(PortTextOf(-1), "0xFFFFFFFF");
}

// ---- The port text ----

struct PortCase {
  const char* text;  // typed into the field, or the list entry chosen
  bool from_list;
  std::int32_t address;  // PortAdress afterwards
};

void PrintTo(const PortCase& c, std::ostream* os) {
  *os << (c.from_list ? "list " : "typed ") << '"' << c.text << '"';
}

class PortText : public Prefs, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortText, IsReadWithAutomaticBaseAndSetsTheLinkPortsAtOnce) {
  const PortCase& c = GetParam();
  Load();
  // Only the port and the link's ports are altered in this copy below, so the final comparison
  // also proves that the other settings kept their values.
  Changeable expected = Current();
  OpenPrefs([&](win::CDialog& prefs) {
    if (c.from_list) {
      auto* combo = qobject_cast<QComboBox*>(prefs.ControlWidget(prefs_id::kPortAdresse));
      ASSERT_NE(combo, nullptr);
      // findText gives -1 for an entry that is not in the list, and the check of the field's text
      // then catches it.
      combo->setCurrentIndex(combo->findText(c.text));
      ASSERT_EQ(ControlText(prefs, prefs_id::kPortAdresse), c.text);
    } else {
      SetControlText(prefs, prefs_id::kPortAdresse, c.text);
    }
    ClickControl(prefs, IDOK);
  });
  expected.port = c.address;
  // The data, status and control ports follow each other from the base: "2F8" is read as 2 and
  // gives 2, 3 and 4. The casts are needed because the sums are int and braces refuse a narrowing
  // conversion.
  expected.ports = {static_cast<std::uint16_t>(c.address),
                    static_cast<std::uint16_t>(c.address + 1),
                    static_cast<std::uint16_t>(c.address + 2)};
  EXPECT_EQ(Current(), expected);
  // The port text is never refused, and the file is not written.
  EXPECT_TRUE(answerer_.MessageTexts().empty());
  EXPECT_FALSE(env_.SettingsFileExists());
}

INSTANTIATE_TEST_SUITE_P(Texts, PortText,
                         ::testing::Values(PortCase{"0x278", true, 0x278},
                                           PortCase{"0x3BC", true, 0x3BC},
                                           PortCase{"888", false, 0x378},  // decimal
                                           PortCase{"0378", false, 037},   // octal up to the 8
                                           PortCase{"2F8", false, 2},      // decimal up to the F
                                           PortCase{"Port", false, 0},     // no number
                                           PortCase{"", false, 0},
                                           PortCase{" 0x2f8h", false, 0x2F8}));

// A leading 0x selects base 16, a leading 0 base 8, anything else base 10, and reading ends at the
// first character that is no digit of that base. "0378" takes 3 and 7, so 3 * 8 + 7 = 31, and the
// 8 ends it.
TEST(PortAddressFromText, ReadsAsTheRunTimeLibrarysAutomaticBase) {
  struct Case {
    const char* text;
    std::int32_t address;
  };
  // The limits are those of 32 bits, whatever the width of long: on 64-bit Linux a long holds
  // 0xFFFFFFFF, so strtol alone would not stop there. -0x80000000 is exactly the lower limit.
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const Case cases[] = {
      {"0x278", 0x278},
      {"0X3bc", 0x3BC},
      {"888", 888},
      {"0378", 037},
      {"2F8", 2},
      {"Port", 0},
      {"", 0},
      {"0", 0},
      {"0x", 0},    // "0x" without a digit after it: the 0 alone
      {"0xg1", 0},  //
      {"  \t+0x10", 16},
      {"-0x10", -16},
      {"-12", -12},
      {"- 12", 0},  // nothing may stand between the sign and the number
      {"08", 0},    // octal: the 8 ends it
      {"0x7FFFFFFF", kMax},
      {"0xFFFFFFFF", kMax},  // held at the 32-bit limits, never wrapped
      {"99999999999999999999", kMax},
      {"-0x80000000", kMin},
      {"-99999999999999999999", kMin},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PortAddressFromText(c.text), c.address) << '"' << c.text << '"';
}

// ---- The two numbers ----

struct NumberCase {
  int field;  // prefs_id::kTimeOutCount or prefs_id::kKorrektur
  const char* text;
  bool accepted;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << (c.field == prefs_id::kTimeOutCount ? "TimeOutCount " : "Korrektur ") << '"' << c.text
      << '"';
}

// The expected text is built from the dialog's own limits. The numbers themselves are pinned by
// the cases on both sides of each limit, such as 9999 and 10000.
std::string RangeMessageOf(int field) {
  return field == prefs_id::kTimeOutCount
             ? win::UnsignedRangeMessage(kPrefsTimeOutMin, kPrefsTimeOutMax)
             : win::UnsignedRangeMessage(kPrefsKorrekturMin, kPrefsKorrekturMax);
}

class NumberField : public Prefs, public ::testing::WithParamInterface<NumberCase> {};

// One field is edited and the other keeps its valid default, so a refusal can only come from the
// edited one.
TEST_P(NumberField, IsTakenInsideItsRangeAndRefusedOutsideIt) {
  const NumberCase& c = GetParam();
  Load();
  const Changeable before = Current();
  OpenPrefs(
      [&](win::CDialog& prefs) {
        SetControlText(prefs, c.field, c.text);
        ClickControl(prefs, IDOK);
        // An accepted value has already ended the dialog with OK, so there is nothing left to
        // click.
        if (c.accepted) return;
        // Refused: the dialog stays open, and the user leaves it.
        EXPECT_TRUE(prefs.IsWindowVisible());
        // The focus is expected on the field that was refused, so that the user can correct it at
        // once.
        EXPECT_EQ(prefs.widget()->focusWidget(), prefs.ControlWidget(c.field));
        ClickControl(prefs, IDCANCEL);
      },
      c.accepted ? 0 : 1);
  if (c.accepted) {
    Changeable expected = before;
    // Reached for accepted texts only, which are plain digits; std::stoul would throw on "zehn".
    const auto value = std::stoul(c.text);
    if (c.field == prefs_id::kTimeOutCount) expected.time_out = static_cast<std::uint32_t>(value);
    if (c.field == prefs_id::kKorrektur) expected.korrektur = static_cast<std::int32_t>(value);
    EXPECT_EQ(Current(), expected);
    EXPECT_TRUE(answerer_.MessageTexts().empty());
  } else {
    EXPECT_EQ(Current(), before);
    // A text of digits alone, such as "69", is a number outside the range and gets the range
    // message. "zehn" and "-80" contain another character, the minus sign included, and get the
    // message that this is no unsigned number.
    const std::string message =
        std::string(c.text).find_first_not_of("0123456789") == std::string::npos
            ? RangeMessageOf(c.field)
            : std::string(win::kNotAnUnsignedNumberMessage);
    EXPECT_EQ(answerer_.MessageTexts(), std::vector<std::string>{message});
  }
  EXPECT_FALSE(env_.SettingsFileExists());
}

INSTANTIATE_TEST_SUITE_P(Ranges, NumberField,
                         ::testing::Values(NumberCase{prefs_id::kTimeOutCount, "9999", false},
                                           NumberCase{prefs_id::kTimeOutCount, "10000", true},
                                           NumberCase{prefs_id::kTimeOutCount, "10000000", true},
                                           NumberCase{prefs_id::kTimeOutCount, "10000001", false},
                                           NumberCase{prefs_id::kTimeOutCount, "zehn", false},
                                           NumberCase{prefs_id::kKorrektur, "69", false},
                                           NumberCase{prefs_id::kKorrektur, "70", true},
                                           NumberCase{prefs_id::kKorrektur, "100", true},
                                           NumberCase{prefs_id::kKorrektur, "101", false},
                                           NumberCase{prefs_id::kKorrektur, "-80", false}));

// 20000000 lies above the dialog's upper limit of 10000000 and 50 below its lower limit of 70. OK
// is therefore clicked three times: refused for the time-out, refused for the correction,
// accepted.
TEST_F(Prefs, ValuesFromTheFileOutsideTheRangesAreRefusedInOrderUntilCorrected) {
  // Both pass the load's own limits but not the dialog's.
  Load("[Hardware]\r\nTimeOut=20000000\r\nTimeBaseKorr=50\r\n");
  // Makes sure that the load has kept both values. Had it replaced them with defaults, the first
  // OK would have nothing to refuse.
  ASSERT_EQ(Settings.TimeOut, 20000000u);
  ASSERT_EQ(Settings.TimeBaseKorr, 50);
  const Changeable before = Current();
  OpenPrefs(
      [&](win::CDialog& prefs) {
        EXPECT_EQ(Shown(prefs), (ShownFields{"0x378", "20000000", "50", true}));
        // The time-out count comes first.
        ClickControl(prefs, IDOK);
        EXPECT_TRUE(prefs.IsWindowVisible());
        EXPECT_EQ(prefs.widget()->focusWidget(), prefs.ControlWidget(prefs_id::kTimeOutCount));
        EXPECT_EQ(Current(), before);
        SetControlText(prefs, prefs_id::kTimeOutCount, "10000000");
        // Then the correction.
        ClickControl(prefs, IDOK);
        EXPECT_TRUE(prefs.IsWindowVisible());
        EXPECT_EQ(prefs.widget()->focusWidget(), prefs.ControlWidget(prefs_id::kKorrektur));
        // The time-out is valid by now, yet the settings are still the old ones: both ranges have
        // to pass before either value is stored.
        EXPECT_EQ(Current(), before) << "a refused OK takes nothing over";
        SetControlText(prefs, prefs_id::kKorrektur, "70");
        ClickControl(prefs, IDOK);
      },
      2);
  EXPECT_EQ(answerer_.MessageTexts(),
            (std::vector<std::string>{RangeMessageOf(prefs_id::kTimeOutCount),
                                      RangeMessageOf(prefs_id::kKorrektur)}));
  EXPECT_EQ(Settings.TimeOut, 10000000u);
  EXPECT_EQ(Settings.TimeBaseKorr, 70);
}

// ---- Leaving, and what stays ----

enum class Leave { kAbbrechen, kEscape, kCloseBox };

void PrintTo(Leave leave, std::ostream* os) {
  *os << (leave == Leave::kAbbrechen ? "Abbrechen"
          : leave == Leave::kEscape  ? "Escape"
                                     : "close box");
}

class LeavingWithoutOk : public Prefs, public ::testing::WithParamInterface<Leave> {};

TEST_P(LeavingWithoutOk, ChangesNothingWhateverWasEdited) {
  Load();
  const Changeable before = Current();
  OpenPrefs([](win::CDialog& prefs) {
    SetControlText(prefs, prefs_id::kPortAdresse, "0x278");
    SetControlText(prefs, prefs_id::kTimeOutCount, "50000");
    SetControlText(prefs, prefs_id::kKorrektur, "90");
    ClickControl(prefs, prefs_id::kSignalton);
    // Proves that the edits reached the controls; otherwise the settings would stay unchanged for
    // the wrong reason. The click on the check box turned its default tick off.
    ASSERT_EQ(Shown(prefs), (ShownFields{"0x278", "50000", "90", false}));
    // GetParam is a static member, so the lambda can call it without capturing anything.
    switch (GetParam()) {
      case Leave::kAbbrechen:
        ClickControl(prefs, IDCANCEL);
        break;
      case Leave::kEscape:
        QTest::keyClick(prefs.widget(), Qt::Key_Escape);
        break;
      case Leave::kCloseBox:
        // QWidget::close sends the dialog a close event, as the window's close box does.
        prefs.widget()->close();
        break;
    }
  });
  EXPECT_EQ(Current(), before);
  EXPECT_TRUE(answerer_.MessageTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, LeavingWithoutOk,
                         ::testing::Values(Leave::kAbbrechen, Leave::kEscape, Leave::kCloseBox));

// Follows confirmed values to the places they can reach: the settings and the link's ports take
// them, the file does not, the next opening shows them and the next transfer uses them.
TEST_F(Prefs, ConfirmedValuesHoldForTheRunAndReachNoFile) {
  const std::string file =
      "[Hardware]\r\nPortAdress=378\r\nTimeOut=1000000\r\nTimeBaseKorr=85\r\nMessageBeap=1\r\n";
  Load(file);
  OpenPrefs([](win::CDialog& prefs) {
    SetControlText(prefs, prefs_id::kPortAdresse, "0x278");
    SetControlText(prefs, prefs_id::kTimeOutCount, "50000");
    SetControlText(prefs, prefs_id::kKorrektur, "90");
    ClickControl(prefs, prefs_id::kSignalton);
    ClickControl(prefs, IDOK);
  });
  EXPECT_EQ(Current(), (Changeable{0x278, 50000, 90, 0, {0x278, 0x279, 0x27A}}));
  // The whole text is compared, so rewriting the file with the same values in another form would
  // fail as well.
  EXPECT_EQ(env_.SettingsFileText(), file);
  // The next opening starts from them.
  OpenPrefs([](win::CDialog& prefs) {
    EXPECT_EQ(Shown(prefs), (ShownFields{"0x278", "50000", "90", false}));
    ClickControl(prefs, IDCANCEL);
  });
  // The next transfer goes to the new port, where no programmer answers.
  env_.box().ClearTrace();
  // Set directly, far below the 10000 the dialog accepts, to make the wait short. It has to come
  // after the comparisons above, which expect 50000.
  Settings.TimeOut = 10;
  // Registered before the transfer, because the time-out message comes up inside WriteReg.
  answerer_.ExpectMessageBox();
  EXPECT_EQ(WriteReg(10, 0x00), kLinkTimeout);
  // The trace was cleared just before, so an entry in it could only come from this transfer having
  // reached the simulated programmer.
  EXPECT_TRUE(env_.box().Trace().empty());
}

// The file switches the beep on, so the single click unticks the box. The first notice is then
// recorded as a beep and a box, the second as a box alone: the notice still appears, only its
// sound is gone.
TEST_F(Prefs, SignaltonOffSilencesTheNextNotice) {
  Load("[Hardware]\r\nMessageBeap=1\r\n");
  ScopedRecordingMessageBoxes boxes;
  Notice("vorher");
  OpenPrefs([](win::CDialog& prefs) {
    ClickControl(prefs, prefs_id::kSignalton);
    ClickControl(prefs, IDOK);
  });
  Notice("nachher");
  EXPECT_EQ(boxes.events(),
            (std::vector<MessageEvent>{
                {MessageEvent::kBeep, "", win::MB_OK},
                {MessageEvent::kBox, "vorher", win::MB_OK | win::MB_ICONINFORMATION},
                {MessageEvent::kBox, "nachher", win::MB_OK | win::MB_ICONINFORMATION},
            }));
  EXPECT_EQ(Settings.MessageBeap, 0);
  // The file keeps the old value until the next save.
  EXPECT_EQ(win::GetPrivateProfileIntA(kHardwareSection, "MessageBeap", -1,
                                       env_.SettingsFile().string().c_str()),
            1);
}

}  // namespace
