// SPDX-License-Identifier: GPL-3.0-or-later
// The control numbers of the main panel's template 102, by name: the numbers the template
// gives its controls (res/dialog_templates.cpp), the panel binds and routes its clicks by
// (ui/panel_dlg.*), the socket pin table numbers its boxes by (box/socket_pins.h), and the
// tests click. Each number is written here and nowhere else.
//
// The names are the controls' captions: kVcc5V00 is "5.00V" in the group "VCC", kVppPin1 is
// "Pin 1" in the group "VPP", kSocketA19 is the box "A19" of "Sockel 1 Pins". Group boxes and
// the picture have no number (IDC_STATIC).
#pragma once

namespace panel_id {

// The buttons and the progress bar, in the order of their numbers.
inline constexpr int kKabeltest = 1000;
inline constexpr int kBitToggle = 1001;
inline constexpr int kReset = 1002;
inline constexpr int kAdressen = 1003;
inline constexpr int kCe100us = 1004;
inline constexpr int kCe1ms = 1005;
inline constexpr int kCeFast = 1006;
inline constexpr int kPrefs = 1007;
inline constexpr int kOeFast = 1008;
inline constexpr int kCe10ms = 1009;
inline constexpr int kVcc8V50 = 1010;
inline constexpr int kVpp17V0 = 1011;
inline constexpr int kVcc5V00 = 1012;
inline constexpr int kVpp8V50 = 1013;
inline constexpr int kVcc4V25 = 1014;
inline constexpr int kVpp5V00 = 1015;
inline constexpr int kVpp21V0 = 1016;
inline constexpr int kVcc3V30 = 1017;
inline constexpr int kVccPin32 = 1018;
inline constexpr int kProgress = 1019;
inline constexpr int kVppPin1 = 1020;
inline constexpr int kVccPin30 = 1021;
inline constexpr int kVccPin28 = 1022;
inline constexpr int kVccPin26 = 1023;
inline constexpr int kVccPin20 = 1024;
inline constexpr int kVccAus = 1025;
inline constexpr int kVppPin3 = 1026;
inline constexpr int kVppPin6 = 1027;
inline constexpr int kVppPin8 = 1028;
inline constexpr int kVppPin24 = 1029;
inline constexpr int kVppPin26 = 1030;
inline constexpr int kVppAus = 1031;
inline constexpr int kAbbrechen = 1032;
inline constexpr int kLightShow = 1057;

// The socket pin boxes of "Sockel 1 Pins", named by their line, in the order of the pins (1057
// is "Light-Show"; 1058 is not used).
inline constexpr int kSocketA19 = 1033;  // pin 1
inline constexpr int kSocketA16 = 1034;  // pin 2
inline constexpr int kSocketA15 = 1035;  // pin 3
inline constexpr int kSocketA12 = 1036;  // pin 4
inline constexpr int kSocketA7 = 1037;   // pin 5
inline constexpr int kSocketA6 = 1038;   // pin 6
inline constexpr int kSocketA5 = 1039;   // pin 7
inline constexpr int kSocketA4 = 1040;   // pin 8
inline constexpr int kSocketA3 = 1041;   // pin 9
inline constexpr int kSocketA2 = 1042;   // pin 10
inline constexpr int kSocketA1 = 1043;   // pin 11
inline constexpr int kSocketA0 = 1044;   // pin 12
inline constexpr int kSocketD0 = 1045;   // pin 13
inline constexpr int kSocketD1 = 1046;   // pin 14
inline constexpr int kSocketD2 = 1047;   // pin 15
inline constexpr int kSocketGnd = 1048;  // pin 16
inline constexpr int kSocketD3 = 1049;   // pin 17
inline constexpr int kSocketD4 = 1050;   // pin 18
inline constexpr int kSocketD5 = 1051;   // pin 19
inline constexpr int kSocketD6 = 1052;   // pin 20
inline constexpr int kSocketD7 = 1053;   // pin 21
inline constexpr int kSocketCe = 1054;   // pin 22
inline constexpr int kSocketA10 = 1055;  // pin 23
inline constexpr int kSocketOe = 1056;   // pin 24
inline constexpr int kSocketA11 = 1059;  // pin 25
inline constexpr int kSocketA9 = 1060;   // pin 26
inline constexpr int kSocketA8 = 1061;   // pin 27
inline constexpr int kSocketA13 = 1062;  // pin 28
inline constexpr int kSocketA14 = 1063;  // pin 29
inline constexpr int kSocketA17 = 1064;  // pin 30
inline constexpr int kSocketA18 = 1065;  // pin 31
inline constexpr int kSocketVcc = 1066;  // pin 32

}  // namespace panel_id
