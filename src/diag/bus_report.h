// The reports of the two data tests, as the panel shows them.
#pragma once

#include <cstdint>
#include <string>

// "Kabeltest": the bytes sent in the signed conversion it has always used.
std::string CableTestReport(std::uint32_t bytes_sent, std::uint32_t read_errors, bool cancelled);
// "BitToggle": the bytes sent unsigned.
std::string BitToggleReport(std::uint32_t bytes_sent, std::uint32_t read_errors, bool cancelled);
