// SPDX-License-Identifier: GPL-3.0-or-later
#include "checks/bus_tests.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "checks/bus_findings.h"
#include "checks/finding_text.h"
#include "checks/test_clock.h"
#include "link/link.h"

namespace checks {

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

// A data test's bytes: counted, and kept when its findings are wanted.
class DataRun {
 public:
  explicit DataRun(KeepBytes keep) {
    if (keep == KeepBytes::kYes) bytes_ = std::make_unique<BusRecord>();
    // What the socket sees while the bytes are read: a chip left in it drives the data lines
    // while CE and OE are both low.
    const std::uint8_t strobes = ShadowRegs[reg::kStrobeDac] & (reg::kCE | reg::kOE);
    conditions_.chip_could_drive = strobes == 0;
  }

  // One byte sent to the data register and read back off the bus, a difference counted. The
  // result is the data-register transfer's: a test ends on anything but success.
  int SendAndCompare(std::uint8_t value) {
    if (const int result = WriteReg(reg::kData, value); result != kLinkOk) return result;
    const std::uint8_t read = ReadBack();
    if (read != value) ++read_errors;
    if (bytes_) bytes_->Keep(value, read);
    return kLinkOk;
  }

  std::vector<Finding> Findings() const {
    return bytes_ ? BusFindings(*bytes_, conditions_) : std::vector<Finding>{};
  }

  std::uint32_t read_errors = 0;

 private:
  std::unique_ptr<BusRecord> bytes_;
  BusConditions conditions_;
};

// The record of a data test that a failed transfer ended: the programmer stopped answering.
TestRecord TimedOut(TestRecord record, int result, std::uint32_t sent, std::uint32_t errors) {
  record.passed = false;
  record.link_result = result;
  record.sent = sent;
  record.errors = errors;
  Finding finding;
  finding.kind = FindingKind::kNotAnswering;
  finding.samples = sent;
  finding.also = {AlsoFits::kHandshakeLine};
  record.findings.push_back(finding);
  return record;
}

}  // namespace

std::string CableTestReport(std::uint32_t bytes_sent, std::uint32_t read_errors, bool cancelled) {
  // The count goes out as a signed 32-bit number, as it always has; it never exceeds 100000.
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

TestRecord CableTest(RunContext& run, KeepBytes keep) {
  TestClock clock;
  TestRecord record("Kabeltest");
  DataRun bytes(keep);
  run.PrepareProgress(kCableTestTransfers);
  std::uint32_t sent = 0;
  do {
    // The bytes run 0-255 over and over.
    const auto value = static_cast<std::uint8_t>(sent);
    if (const int result = bytes.SendAndCompare(value); result != kLinkOk) {
      record.seconds = clock.Seconds();
      return TimedOut(std::move(record), result, sent, bytes.read_errors);
    }
    ++sent;
    run.StepProgress();
  } while (sent < kCableTestTransfers && run.CancelRequested() == 0);

  WriteReg(reg::kData, 0);
  run.RestartProgress();
  record.cancelled = run.CancelRequested() == 1;
  record.sent = sent;
  record.errors = bytes.read_errors;
  record.findings = bytes.Findings();
  record.passed = record.errors == 0;
  record.seconds = clock.Seconds();
  run.Report(CableTestReport(sent, bytes.read_errors, record.cancelled),
             FindingsText(record.findings, Language::kGerman));
  return record;
}

TestRecord BitToggleTest(RunContext& run, KeepBytes keep) {
  TestClock clock;
  TestRecord record("BitToggle");
  DataRun bytes(keep);
  run.PrepareProgress(kBitToggleCycles);
  std::uint32_t cycles = 0;
  do {
    for (const std::uint8_t pattern : kBitTogglePatterns) {
      if (const int result = bytes.SendAndCompare(pattern); result != kLinkOk) {
        record.seconds = clock.Seconds();
        return TimedOut(std::move(record), result, cycles * 4, bytes.read_errors);
      }
    }
    ++cycles;
    run.StepProgress();
  } while (cycles < kBitToggleCycles && run.CancelRequested() == 0);

  WriteReg(reg::kData, 0);
  run.RestartProgress();
  record.cancelled = run.CancelRequested() == 1;
  record.sent = cycles * 4;
  record.errors = bytes.read_errors;
  record.findings = bytes.Findings();
  record.passed = record.errors == 0;
  record.seconds = clock.Seconds();
  run.Report(BitToggleReport(cycles * 4, bytes.read_errors, record.cancelled),
             FindingsText(record.findings, Language::kGerman));
  return record;
}

TestRecord AddressWalk(RunContext& run, std::uint32_t passes) {
  TestClock clock;
  TestRecord record("Adressen");
  record.passed = true;
  run.PrepareProgress(kAddressWalkPass);
  // Caches that differ from both parts of address 0, so that the first address puts all three
  // address registers on the bus.
  AddressCacheMid = 1;
  AddressCacheHigh = 1;
  std::uint32_t address = 0;
  std::uint32_t passes_done = 0;
  do {
    // A programmer that stops answering would show a time-out message for every address,
    // and a cancel is seen only every 10485 of them: the walk ends at the first failed
    // transfer, after its one message, as a cancel would end it.
    if (const int result = SetAddress(address); result != kLinkOk) {
      const std::uint32_t sent = record.sent;
      record = TimedOut(std::move(record), result, sent, 0);
      break;
    }
    ++address;
    ++record.sent;
    run.StepProgress();
    if (address == kAddressWalkPass) {
      address = 0;
      run.PrepareProgress(kAddressWalkPass);
      run.RestartProgress();
      if (++passes_done == passes) break;
    }
  } while (run.CancelRequested() == 0);

  run.RestartProgress();
  SetAddress(0);
  record.cancelled = run.CancelRequested() != 0;
  record.seconds = clock.Seconds();
  return record;
}

}  // namespace checks
