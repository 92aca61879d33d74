// SPDX-License-Identifier: GPL-3.0-or-later
// The preferences dialog "Einstellungen" (template 134): the printer-port address, the
// handshake time-out count, the timing correction and the beep, changed while the program
// runs. Confirmed values take effect at the very next transfer; they reach the settings file
// only when SaveSettings runs (at close, or when the start-up search gives up).
//
// The dialog is opened by the panel's "Prefs" button (CPanelDlg::OnPrefs, defined with it in
// prefs_dlg.cpp), by the start-up search between attempts and by "Reset" when the programmer
// is not found.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/framework/framework.h"

// Control numbers of template 134.
namespace prefs_id {
inline constexpr int kPortAdresse = 1009;  // combo box with the usual printer-port bases
inline constexpr int kTimeOutCount = 1005;
inline constexpr int kKorrektur = 1016;
inline constexpr int kSignalton = 1018;
}  // namespace prefs_id

// What the dialog accepts; the settings file has limits of its own.
inline constexpr std::uint32_t kPrefsTimeOutMin = 10000;
inline constexpr std::uint32_t kPrefsTimeOutMax = 10000000;
inline constexpr std::uint32_t kPrefsKorrekturMin = 70;
inline constexpr std::uint32_t kPrefsKorrekturMax = 100;

class CPrefsDlg : public win::CDialog {
 public:
  static constexpr int kTemplateId = 134;

  CPrefsDlg();
  ~CPrefsDlg() override;

  std::string PortText;            // the port address as text, combo box 1009
  std::uint32_t TimeOutCount = 0;  // TimeOut, edit field 1005
  std::uint32_t Korrektur = 0;     // TimeBaseKorr, edit field 1016
  int Signalton = 0;               // MessageBeap as 0 or 1, check box 1018

  // The port field's tooltip: the bases of the machine's printer ports, as the port doctor
  // found them (none without a doctor, in the simulation).
  std::string PortTip;

 protected:
  bool OnInitDialog() override;
  // Both ways, in this order: the port text, the time-out count with its range, the
  // correction with its range, the beep. Reading back stops at the first refused field with
  // the framework's message and the dialog stays open; the port text is taken as it stands.
  void DoDataExchange(win::CDataExchange* dx) override;
};

// The number a port text gives, read with automatic base: after optional white space and an
// optional sign, "0x" or "0X" selects hexadecimal, a leading 0 octal, anything else decimal;
// digits are taken up to the first character that does not belong to the base. A text
// without a number gives 0. A number beyond 32 bits is held at the nearest 32-bit limit.
//   "0x278" -> 0x278, "888" -> 888, "0378" -> 037 (31), "2F8" -> 2, "Port" -> 0
std::int32_t PortAddressFromText(std::string_view text);

// "0x" and the hexadecimal digits in capitals, no leading zeros: 0x3BC gives "0x3BC".
std::string PortTextOf(std::int32_t port_address);
