// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/prefs_dlg.h"

#include <cstdio>
#include <limits>

#include "host/port_doctor.h"
#include "link/link.h"
#include "settings/settings.h"
#include "ui/panel_dlg.h"

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return std::numeric_limits<int>::max();
}

}  // namespace

std::int32_t PortAddressFromText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  int base = 10;
  if (i < text.size() && text[i] == '0') {
    // "0x" only counts with a hexadecimal digit after it; otherwise the 0 alone is the number.
    if (i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        DigitValue(text[i + 2]) < 16) {
      base = 16;
      i += 2;
    } else {
      base = 8;
    }
  }

  // The number is held at the 32-bit limits the address was always read with, never wraps.
  constexpr std::int64_t kMagnitudeLimit =
      std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; i < text.size() && DigitValue(text[i]) < base; ++i) {
    magnitude = magnitude * base + DigitValue(text[i]);
    if (magnitude > kMagnitudeLimit) magnitude = kMagnitudeLimit;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

std::string PortTextOf(std::int32_t port_address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X",
                static_cast<unsigned>(static_cast<std::uint32_t>(port_address)));
  return text;
}

CPrefsDlg::CPrefsDlg() : win::CDialog(kTemplateId, nullptr) {}

CPrefsDlg::~CPrefsDlg() = default;

bool CPrefsDlg::OnInitDialog() {
  const bool result = win::CDialog::OnInitDialog();
  if (!PortTip.empty()) SetControlTip(prefs_id::kPortAdresse, PortTip);
  return result;
}

void CPrefsDlg::DoDataExchange(win::CDataExchange* dx) {
  win::CDialog::DoDataExchange(dx);
  win::DDX_CBString(dx, prefs_id::kPortAdresse, PortText);
  win::DDX_Text(dx, prefs_id::kTimeOutCount, TimeOutCount);
  win::DDV_MinMaxUInt(dx, TimeOutCount, kPrefsTimeOutMin, kPrefsTimeOutMax);
  win::DDX_Text(dx, prefs_id::kKorrektur, Korrektur);
  win::DDV_MinMaxUInt(dx, Korrektur, kPrefsKorrekturMin, kPrefsKorrekturMax);
  win::DDX_Check(dx, prefs_id::kSignalton, Signalton);
}

// The panel's "Prefs" button; also the start-up search between attempts and "Reset" when the
// programmer is not found.
void CPanelDlg::OnPrefs() {
  CPrefsDlg prefs;
  prefs.PortText = PortTextOf(Settings.PortAdress);
  prefs.TimeOutCount = Settings.TimeOut;
  prefs.Korrektur = static_cast<std::uint32_t>(Settings.TimeBaseKorr);
  prefs.Signalton = Settings.MessageBeap != 0 ? 1 : 0;
  if (doctor::PortDoctor* port_doctor = doctor::CurrentPortDoctor())
    prefs.PortTip = doctor::PortBasesTooltip(port_doctor->Survey());
  if (prefs.DoModal() != win::IDOK) return;

  // Whatever address the text names is used from the next transfer on; the port backend
  // keeps a base that is no printer port from reaching another device's registers, and the
  // next start replaces an address outside the usual range.
  Settings.PortAdress = PortAddressFromText(prefs.PortText);
  SetLinkPorts(Settings.PortAdress);
  Settings.TimeOut = prefs.TimeOutCount;
  Settings.TimeBaseKorr = static_cast<std::int32_t>(prefs.Korrektur);
  Settings.MessageBeap = prefs.Signalton != 0 ? 1 : 0;
}
