// The bus tests of the "Hardware" group: "Kabeltest" and "BitToggle" send byte patterns to the
// data register and read each back over the status lines; "Adressen" walks every address of
// A0-A18 on the address lines until it is cancelled.
//
// The data tests write register 10 directly: its shadow, and the D0-D7 boxes, keep what the
// panel set, while the lines are left at 0 after a completed or cancelled run. A data-register
// transfer that fails ends a test at once, with no report and nothing more sent: the time-out
// message has said it all.
#include <cstdint>
#include <cstdio>
#include <string>

#include "link/link.h"
#include "settings/notice.h"
#include "ui/panel_dlg.h"

namespace {

constexpr std::uint32_t kCableTestTransfers = 100000;
constexpr std::uint32_t kBitToggleCycles = 25000;
constexpr std::uint8_t kBitTogglePatterns[] = {0x00, 0xFF, 0x55, 0xAA};
// One pass of the walk: every address of A0-A18.
constexpr std::uint32_t kAddressWalkPass = 0x80000;

// The report in `format` with the bytes sent in the conversion the format names.
template <class Count>
std::string Report(const char* format, Count bytes_sent, std::uint32_t read_errors) {
  char text[96];
  std::snprintf(text, sizeof text, format, bytes_sent, static_cast<unsigned long>(read_errors));
  return text;
}

// "Kabeltest" says the bytes sent in the signed conversion it has always used, "BitToggle"
// unsigned.
std::string CableTestReport(std::uint32_t bytes_sent, std::uint32_t read_errors, bool cancelled) {
  // The count goes out as a signed 32-bit number; it never exceeds 100000.
  const auto sent = static_cast<long>(static_cast<std::int32_t>(bytes_sent));
  return cancelled ? Report("Vorgang abgebrochen !\n\nGesendete Bytes %ld\nLesefehler %lu", sent,
                            read_errors)
                   : Report("Gesendete Bytes %ld\nLesefehler %lu", sent, read_errors);
}

std::string BitToggleReport(std::uint32_t bytes_sent, std::uint32_t read_errors, bool cancelled) {
  const auto sent = static_cast<unsigned long>(bytes_sent);
  return cancelled ? Report("Vorgang abgebrochen !\n\nGesendete Bytes %lu\nLesefehler %lu", sent,
                            read_errors)
                   : Report("Gesendete Bytes %lu\nLesefehler %lu", sent, read_errors);
}

// One byte of a data test: sent to the data register and read back off the bus, a difference
// counted. The result is the data-register transfer's: a test ends on anything but success.
int SendAndCompare(std::uint8_t value, std::uint32_t& read_errors) {
  if (const int result = WriteReg(reg::kData, value); result != kLinkOk) return result;
  if (ReadBack() != value) ++read_errors;
  return kLinkOk;
}

}  // namespace

int CPanelDlg::CableTest() {
  PrepareProgress(kCableTestTransfers);
  std::uint32_t sent = 0;
  std::uint32_t read_errors = 0;
  do {
    // The bytes run 0-255 over and over.
    const auto value = static_cast<std::uint8_t>(sent);
    if (const int result = SendAndCompare(value, read_errors); result != kLinkOk) return result;
    ++sent;
    StepProgress();
  } while (sent < kCableTestTransfers && CancelRequested == 0);

  WriteReg(reg::kData, 0);
  Progress.SetPos(0);
  Notice(CableTestReport(sent, read_errors, CancelRequested == 1));
  return kLinkOk;
}

int CPanelDlg::BitToggleTest() {
  PrepareProgress(kBitToggleCycles);
  std::uint32_t cycles = 0;
  std::uint32_t read_errors = 0;
  do {
    for (const std::uint8_t pattern : kBitTogglePatterns) {
      if (const int result = SendAndCompare(pattern, read_errors); result != kLinkOk) return result;
    }
    ++cycles;
    StepProgress();
  } while (cycles < kBitToggleCycles && CancelRequested == 0);

  WriteReg(reg::kData, 0);
  Progress.SetPos(0);
  Notice(BitToggleReport(cycles * 4, read_errors, CancelRequested == 1));
  return kLinkOk;
}

void CPanelDlg::AddressWalk() {
  PrepareProgress(kAddressWalkPass);
  // Caches that differ from both parts of address 0, so that the first address puts all three
  // address registers on the bus.
  AddressCacheMid = 1;
  AddressCacheHigh = 1;
  std::uint32_t address = 0;
  do {
    // A programmer that stops answering would show a time-out message for every address,
    // and "Abbrechen" is seen only every 10485 of them: the walk ends at the first failed
    // transfer, after its one message, as a cancel would end it.
    if (SetAddress(address) != kLinkOk) break;
    ++address;
    StepProgress();
    if (address == kAddressWalkPass) {
      address = 0;
      PrepareProgress(kAddressWalkPass);
      Progress.SetPos(0);
    }
  } while (CancelRequested == 0);

  Progress.SetPos(0);
  SetAddress(0);
}
