// SPDX-License-Identifier: GPL-3.0-or-later
// The manual side of the panel: the supply levels and relays of the "VCC" and "VPP" groups,
// the socket pin boxes of "Sockel 1 Pins", and "Reset". Each handler acts at once on its
// click, outside any run bracket, through the shadows of the registers it changes.
//
// The handlers themselves are members of CPanelDlg (ui/panel_dlg.h); this header holds what
// they share and the texts they show.
#pragma once

#include <cstdint>

// The interlock of socket pin 26, which both supplies can reach.
inline constexpr char kVppStillOnPin26Message[] =
    "VPP ist noch auf Pin26 geschaltet !\nBitte erst ausschalten.";
inline constexpr char kVccStillOnPin26Message[] =
    "VCC ist noch auf Pin26 geschaltet !\nBitte erst ausschalten.";

// What "Reset" reports after its search.
inline constexpr char kProgrammerResetMessage[] = "Brenner zurückgesetzt !\n";
inline constexpr char kProgrammerNotFoundMessage[] = "Brenner nicht gefunden !\n";

// Level codes of the level buttons: VCC in steps of 0.05 V, VPP in steps of 0.1 V.
namespace level_code {
inline constexpr std::uint8_t kVcc8V50 = 170;
inline constexpr std::uint8_t kVcc5V00 = 100;
inline constexpr std::uint8_t kVcc4V25 = 85;
inline constexpr std::uint8_t kVcc3V30 = 66;
inline constexpr std::uint8_t kVpp21V0 = 210;
inline constexpr std::uint8_t kVpp17V0 = 170;
inline constexpr std::uint8_t kVpp8V50 = 85;
inline constexpr std::uint8_t kVpp5V00 = 50;
}  // namespace level_code

// Opens the five VCC relays through the shadows, keeping A16-A19 and the VPP relays: register
// 0 without its relay bits, then register 8 without pin 32. Results are not examined.
void OpenVccRelays();
// Opens the six VPP relays through the register-8 shadow, keeping bit 6 and the VCC relay of
// pin 32. The result is not examined.
void OpenVppRelays();

class CPanelDlg;
// Unticks the thirty socket pin boxes that have a handler, in ascending control numbers,
// without running their handlers.
void UntickSocketBoxes(CPanelDlg& panel);
