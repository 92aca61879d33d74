// SPDX-License-Identifier: GPL-3.0-or-later
#include "checks/search_check.h"

#include "checks/bus_findings.h"
#include "checks/test_clock.h"
#include "checks/wires.h"

namespace checks {

namespace {

constexpr std::uint8_t kAllLinesHigh = 0xFF;

Finding SilentPic(const SearchEvidence& evidence) {
  Finding finding;
  finding.status = evidence.idle_status;
  if (evidence.idle_status == kAllLinesHigh) {
    finding.kind = FindingKind::kCableUnplugged;
    return finding;
  }
  finding.kind = FindingKind::kNotAnswering;
  finding.line = "Pic";
  finding.signal = std::string(kBusyWire.signal);
  finding.db25_pin = kBusyWire.db25_pin;
  finding.also = {AlsoFits::kHandshakeLine};
  return finding;
}

Finding Refused(const SearchEvidence& evidence) {
  Finding finding;
  finding.status = evidence.idle_status;
  finding.sent = reg::k8255AllOutputs;
  if (!evidence.request_taken) {
    // Not even the first handshake phase: nothing at the other end takes requests.
    finding.kind = FindingKind::kSwitchedOff;
    finding.also = {AlsoFits::kHandshakeLine};
    return finding;
  }
  finding.kind = FindingKind::k8255Refused;
  const bool lower = evidence.ended_in == SearchEvidence::Step::kLower8255;
  finding.line = lower ? "unterer 8255" : "oberer 8255";
  // The first transfer of all: a request line that never shows the release to the PIC hangs
  // it just the same. Once the lower one answered, the line works.
  if (lower) finding.also = {AlsoFits::kRequestLine};
  return finding;
}

}  // namespace

std::vector<Finding> SearchFindings(const SearchEvidence& evidence, int result) {
  if (result == kLinkTimeout && evidence.ended_in == SearchEvidence::Step::kIdleWait)
    return {SilentPic(evidence)};
  if (result != kLinkOk) return {Refused(evidence)};
  BusRecord bytes;
  for (std::size_t i = 0; i < evidence.test_bytes.size(); ++i)
    bytes.Keep(evidence.test_bytes[i], evidence.read_back[i]);
  // The search has just brought CE and OE low.
  return BusFindings(bytes, {.chip_could_drive = true});
}

TestRecord SearchCheck(RunContext&) {
  TestClock clock;
  SearchEvidence evidence;
  TestRecord record("Suche");
  record.link_result = SearchProgrammer(evidence);
  if (evidence.ended_in == SearchEvidence::Step::kBusCheck) {
    record.sent = static_cast<std::uint32_t>(evidence.test_bytes.size());
    for (std::size_t i = 0; i < evidence.test_bytes.size(); ++i)
      if (evidence.read_back[i] != evidence.test_bytes[i]) ++record.errors;
  }
  record.findings = SearchFindings(evidence, record.link_result);
  record.passed = record.link_result == kLinkOk && record.errors == 0;
  record.seconds = clock.Seconds();
  return record;
}

}  // namespace checks
