// SPDX-License-Identifier: GPL-3.0-or-later
// The 32-pin programming socket, as data: one row per pin, seen from above (pin 1 top left,
// pins 1-16 down the left column, 17-32 up the right one). The panel's check boxes, the light
// show and the simulated socket all read this table; nothing else knows which line is where.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "box/panel_controls.h"

struct SocketPin {
  int pin;                // socket pin number, 1-32
  std::string_view name;  // line name, also the check box caption
  int control;            // panel check box number (box/panel_controls.h)
  std::int8_t reg;        // programmer register driving the line, -1 for the supply pins
  std::uint8_t mask;      // bit of that register
};

inline constexpr std::array<SocketPin, 32> kSocketPins{{
    {1, "A19", panel_id::kSocketA19, 0, 0x08},  {2, "A16", panel_id::kSocketA16, 0, 0x01},
    {3, "A15", panel_id::kSocketA15, 2, 0x80},  {4, "A12", panel_id::kSocketA12, 2, 0x10},
    {5, "A7", panel_id::kSocketA7, 6, 0x80},    {6, "A6", panel_id::kSocketA6, 6, 0x40},
    {7, "A5", panel_id::kSocketA5, 6, 0x20},    {8, "A4", panel_id::kSocketA4, 6, 0x10},
    {9, "A3", panel_id::kSocketA3, 6, 0x08},    {10, "A2", panel_id::kSocketA2, 6, 0x04},
    {11, "A1", panel_id::kSocketA1, 6, 0x02},   {12, "A0", panel_id::kSocketA0, 6, 0x01},
    {13, "D0", panel_id::kSocketD0, 10, 0x01},  {14, "D1", panel_id::kSocketD1, 10, 0x02},
    {15, "D2", panel_id::kSocketD2, 10, 0x04},  {16, "GND", panel_id::kSocketGnd, -1, 0x00},
    {17, "D3", panel_id::kSocketD3, 10, 0x08},  {18, "D4", panel_id::kSocketD4, 10, 0x10},
    {19, "D5", panel_id::kSocketD5, 10, 0x20},  {20, "D6", panel_id::kSocketD6, 10, 0x40},
    {21, "D7", panel_id::kSocketD7, 10, 0x80},  {22, "CE", panel_id::kSocketCe, 4, 0x40},
    {23, "A10", panel_id::kSocketA10, 2, 0x04}, {24, "OE", panel_id::kSocketOe, 4, 0x80},
    {25, "A11", panel_id::kSocketA11, 2, 0x08}, {26, "A9", panel_id::kSocketA9, 2, 0x02},
    {27, "A8", panel_id::kSocketA8, 2, 0x01},   {28, "A13", panel_id::kSocketA13, 2, 0x20},
    {29, "A14", panel_id::kSocketA14, 2, 0x40}, {30, "A17", panel_id::kSocketA17, 0, 0x02},
    {31, "A18", panel_id::kSocketA18, 0, 0x04}, {32, "VCC", panel_id::kSocketVcc, -1, 0x00},
}};

// The row of a socket line by its name, or nullptr.
constexpr const SocketPin* FindSocketLine(std::string_view name) {
  for (const SocketPin& p : kSocketPins)
    if (p.name == name) return &p;
  return nullptr;
}
