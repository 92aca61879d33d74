// The 32-pin programming socket, as data: one row per pin, seen from above (pin 1 top left,
// pins 1-16 down the left column, 17-32 up the right one). The panel's check boxes, the light
// show and the simulated socket all read this table; nothing else knows which line is where.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

struct SocketPin {
  int pin;                // socket pin number, 1-32
  std::string_view name;  // line name, also the check box caption
  int control;            // panel check box number
  std::int8_t reg;        // programmer register driving the line, -1 for the supply pins
  std::uint8_t mask;      // bit of that register
};

inline constexpr std::array<SocketPin, 32> kSocketPins{{
    {1, "A19", 1033, 0, 0x08},   {2, "A16", 1034, 0, 0x01},   {3, "A15", 1035, 2, 0x80},
    {4, "A12", 1036, 2, 0x10},   {5, "A7", 1037, 6, 0x80},    {6, "A6", 1038, 6, 0x40},
    {7, "A5", 1039, 6, 0x20},    {8, "A4", 1040, 6, 0x10},    {9, "A3", 1041, 6, 0x08},
    {10, "A2", 1042, 6, 0x04},   {11, "A1", 1043, 6, 0x02},   {12, "A0", 1044, 6, 0x01},
    {13, "D0", 1045, 10, 0x01},  {14, "D1", 1046, 10, 0x02},  {15, "D2", 1047, 10, 0x04},
    {16, "GND", 1048, -1, 0x00}, {17, "D3", 1049, 10, 0x08},  {18, "D4", 1050, 10, 0x10},
    {19, "D5", 1051, 10, 0x20},  {20, "D6", 1052, 10, 0x40},  {21, "D7", 1053, 10, 0x80},
    {22, "CE", 1054, 4, 0x40},   {23, "A10", 1055, 2, 0x04},  {24, "OE", 1056, 4, 0x80},
    {25, "A11", 1059, 2, 0x08},  {26, "A9", 1060, 2, 0x02},   {27, "A8", 1061, 2, 0x01},
    {28, "A13", 1062, 2, 0x20},  {29, "A14", 1063, 2, 0x40},  {30, "A17", 1064, 0, 0x02},
    {31, "A18", 1065, 0, 0x04},  {32, "VCC", 1066, -1, 0x00},
}};

// The row of a socket line by its name, or nullptr.
constexpr const SocketPin* FindSocketLine(std::string_view name) {
  for (const SocketPin& p : kSocketPins)
    if (p.name == name) return &p;
  return nullptr;
}
