// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the framework's UI tests: small templates and a fixture that leaves no quit
// request and no window behind.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <array>
#include <string_view>

#include "platform/framework/framework.h"

namespace framework_test {

using win::ControlKind;

// A form like the preferences dialog: default button, cancel button, combo box with a list,
// two number fields, a check box.
inline constexpr int kComboId = 1009;
inline constexpr int kCountId = 1005;
inline constexpr int kKorrekturId = 1016;
inline constexpr int kCheckId = 1018;

inline constexpr std::array<win::ControlTemplate, 9> kFormControls{{
    {win::IDOK, ControlKind::kButton, "OK", 129, 7, 50, 14,
     win::WS_VISIBLE | win::WS_TABSTOP | win::BS_DEFPUSHBUTTON},
    {win::IDCANCEL, ControlKind::kButton, "Abbrechen", 129, 24, 50, 14,
     win::WS_VISIBLE | win::WS_TABSTOP | win::BS_PUSHBUTTON},
    {kComboId, ControlKind::kComboBox, "", 5, 15, 48, 65,
     win::WS_VISIBLE | win::WS_VSCROLL | win::CBS_DROPDOWN},
    {win::IDC_STATIC, ControlKind::kStatic, "Portadresse", 5, 5, 40, 8,
     win::WS_VISIBLE | win::WS_GROUP | win::SS_LEFT},
    {kCountId, ControlKind::kEdit, "", 5, 45, 40, 14,
     win::WS_VISIBLE | win::WS_BORDER | win::ES_AUTOHSCROLL | win::WS_TABSTOP},
    {win::IDC_STATIC, ControlKind::kStatic, "Timeout-Zähler", 5, 35, 48, 8,
     win::WS_VISIBLE | win::WS_GROUP | win::SS_LEFT},
    {kKorrekturId, ControlKind::kEdit, "", 65, 45, 40, 14,
     win::WS_VISIBLE | win::WS_BORDER | win::ES_AUTOHSCROLL | win::WS_TABSTOP},
    {win::IDC_STATIC, ControlKind::kStatic, "Korrektur", 65, 35, 30, 8,
     win::WS_VISIBLE | win::WS_GROUP | win::SS_LEFT},
    {kCheckId, ControlKind::kButton, "Signalton", 130, 45, 45, 10,
     win::WS_VISIBLE | win::WS_TABSTOP | win::BS_AUTOCHECKBOX},
}};

inline constexpr std::array<win::DialogInitString, 3> kFormInitStrings{{
    {kComboId, "0x3BC"},
    {kComboId, "0x378"},
    {kComboId, "0x278"},
}};

inline constexpr win::DialogTemplate kFormTemplate{
    9134,
    "Formular",
    0,
    0,
    186,
    66,
    "MS Sans Serif",
    8,
    win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU | win::DS_MODALFRAME | win::DS_SETFONT,
    0,
    kFormControls,
    kFormInitStrings};

// A window like the panel: caption, minimise box, taskbar button; two buttons with one caption,
// a disabled check box with its text on the left, a group box, a progress bar.
inline constexpr int kFirstPinId = 1023;
inline constexpr int kSecondPinId = 1030;
inline constexpr int kDisabledBoxId = 1066;
inline constexpr int kProgressId = 1019;

inline constexpr std::array<win::ControlTemplate, 5> kPanelControls{{
    {kFirstPinId, ControlKind::kButton, "Pin 26", 142, 120, 50, 10,
     win::WS_VISIBLE | win::BS_PUSHBUTTON},
    {kSecondPinId, ControlKind::kButton, "Pin 26", 206, 144, 50, 10,
     win::WS_VISIBLE | win::BS_PUSHBUTTON},
    {win::IDC_STATIC, ControlKind::kButton, "VCC", 136, 18, 60, 154,
     win::WS_VISIBLE | win::BS_GROUPBOX},
    {kDisabledBoxId, ControlKind::kButton, "VCC", 321, 14, 26, 10,
     win::WS_VISIBLE | win::WS_DISABLED | win::BS_AUTOCHECKBOX | win::BS_LEFTTEXT},
    {kProgressId, ControlKind::kProgressBar, "Progress1", 4, 5, 256, 10,
     win::WS_VISIBLE | win::WS_BORDER},
}};

inline constexpr win::DialogTemplate kPanelTemplate{
    9102,
    "Testpanel",
    0,
    0,
    356,
    185,
    "MS Sans Serif",
    8,
    win::WS_POPUP | win::WS_VISIBLE | win::WS_CAPTION | win::WS_SYSMENU | win::WS_MINIMIZEBOX |
        win::DS_MODALFRAME | win::DS_SETFONT,
    win::WS_EX_APPWINDOW,
    kPanelControls,
    {}};

// A small modeless window without caption, like the busy window.
inline constexpr win::DialogTemplate kPopupTemplate{
    9139,
    "",
    0,
    0,
    50,
    50,
    "MS Sans Serif",
    8,
    win::WS_POPUP | win::WS_VISIBLE | win::DS_MODALFRAME | win::DS_SETFONT,
    0,
    {},
    {}};

class FrameworkTest : public ::testing::Test {
 protected:
  FrameworkTest() { win::ClearQuitRequest(); }
  ~FrameworkTest() override {
    win::ClearQuitRequest();
    // Windows whose deletion had to wait for the end of their own event.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

}  // namespace framework_test
