// SPDX-License-Identifier: GPL-3.0-or-later
#include "checks/bus_findings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "checks/wires.h"

namespace checks {

namespace {

struct Sample {
  std::uint8_t sent;
  std::uint8_t read;
  std::uint32_t count;
};

constexpr bool Bit(std::uint8_t byte, int n) {
  return (byte >> n & 1) != 0;
}

// How well the bit read on one line fits each thing it could have followed.
struct LineFit {
  std::uint32_t samples = 0;
  std::uint32_t sent_0 = 0, sent_1 = 0;    // bytes in which this bit was sent 0 / 1
  std::uint32_t wrong_0 = 0, wrong_1 = 0;  // ... and read wrong
  std::uint32_t read_1 = 0;                // bytes in which the line read 1
  // Bytes in which the line did not read what was sent on line j, the AND and the OR of its
  // own bit and line j's.
  std::array<std::uint32_t, 8> off_other{}, off_and{}, off_or{};
  // The lines j whose sent bit differed from this line's in some byte: the others were sent
  // the same as it in every byte and cannot be told from it.
  std::uint8_t told_apart = 0;

  std::uint32_t Wrong() const { return wrong_0 + wrong_1; }
};

enum class Fit { kGood, kStuck0, kStuck1, kOther, kIntermittent, kErratic };

struct LineVerdict {
  Fit fit = Fit::kGood;
  LineFit counts;
  std::uint8_t follows = 0;   // kOther: a mask of the lines j whose sent bit it reads
  std::uint8_t and_with = 0;  // kOther: lines j with which it reads the AND
  std::uint8_t or_with = 0;   // kOther: ... the OR
};

std::array<LineFit, 8> Fits(const std::vector<Sample>& samples) {
  std::array<LineFit, 8> fits{};
  for (const Sample& s : samples) {
    for (int i = 0; i < 8; ++i) {
      LineFit& f = fits[i];
      const bool sent = Bit(s.sent, i);
      const bool read = Bit(s.read, i);
      f.samples += s.count;
      (sent ? f.sent_1 : f.sent_0) += s.count;
      if (read != sent) (sent ? f.wrong_1 : f.wrong_0) += s.count;
      if (read) f.read_1 += s.count;
    }
  }
  // Only a line that read wrong and is not simply stuck is held against the other lines.
  for (int i = 0; i < 8; ++i) {
    LineFit& f = fits[i];
    if (f.Wrong() == 0 || f.read_1 == 0 || f.read_1 == f.samples) continue;
    for (const Sample& s : samples) {
      const bool sent = Bit(s.sent, i);
      const bool read = Bit(s.read, i);
      f.told_apart |= static_cast<std::uint8_t>(s.sent ^ (sent ? 0xFF : 0x00));
      for (int j = 0; j < 8; ++j) {
        const bool other = Bit(s.sent, j);
        if (read != other) f.off_other[j] += s.count;
        if (read != (sent && other)) f.off_and[j] += s.count;
        if (read != (sent || other)) f.off_or[j] += s.count;
      }
    }
  }
  return fits;
}

LineVerdict Judge(int i, const LineFit& f) {
  LineVerdict v;
  v.counts = f;
  if (f.Wrong() == 0) return v;
  if (f.read_1 == 0) {
    v.fit = Fit::kStuck0;
    return v;
  }
  if (f.read_1 == f.samples) {
    v.fit = Fit::kStuck1;
    return v;
  }
  for (int j = 0; j < 8; ++j) {
    if (j == i) continue;
    const auto bit = static_cast<std::uint8_t>(1u << j);
    if (f.off_other[j] == 0) v.follows |= bit;
    if (f.off_and[j] == 0) v.and_with |= bit;
    if (f.off_or[j] == 0) v.or_with |= bit;
  }
  if (v.follows || v.and_with || v.or_with) {
    v.fit = Fit::kOther;
    return v;
  }
  // Nothing fits every byte: a line that mostly reads what was sent fails now and then.
  std::uint32_t best_other = std::min(f.read_1, f.samples - f.read_1);
  for (int j = 0; j < 8; ++j) {
    if (!(f.told_apart >> j & 1)) continue;  // the line itself, as far as the bytes tell
    best_other = std::min({best_other, f.off_other[j], f.off_and[j], f.off_or[j]});
  }
  v.fit = f.Wrong() < best_other ? Fit::kIntermittent : Fit::kErratic;
  return v;
}

int Lowest(std::uint8_t mask) {
  for (int j = 0; j < 8; ++j)
    if (mask >> j & 1) return j;
  return -1;
}

Finding SocketLine(FindingKind kind, int i, const LineFit& f) {
  const SocketPin& pin = DataSocketPin(i);
  Finding finding;
  finding.kind = kind;
  finding.line = std::string(pin.name);
  finding.socket_pin = pin.pin;
  finding.signal = std::string(kDataWires[i].signal);
  finding.db25_pin = kDataWires[i].db25_pin;
  finding.samples = f.samples;
  finding.errors = f.Wrong();
  return finding;
}

void Pair(Finding& finding, int j) {
  const SocketPin& pin = DataSocketPin(j);
  finding.other_line = std::string(pin.name);
  finding.other_socket_pin = pin.pin;
  finding.other_signal = std::string(kDataWires[j].signal);
  finding.other_db25_pin = kDataWires[j].db25_pin;
}

// The rate of wrong reads among the bytes in which the line could read wrong: a line that only
// ever drops a 1 (or only ever picks one up) could go wrong only in the bytes that sent it 1
// (or 0).
double Rate(const LineFit& f) {
  if (f.wrong_0 == 0 && f.sent_1 != 0) return static_cast<double>(f.wrong_1) / f.sent_1;
  if (f.wrong_1 == 0 && f.sent_0 != 0) return static_cast<double>(f.wrong_0) / f.sent_0;
  return static_cast<double>(f.Wrong()) / f.samples;
}

// The bytes in which any of the lines of `mask` read wrong.
std::uint32_t WrongBytes(const std::vector<Sample>& samples, std::uint8_t mask) {
  std::uint32_t wrong = 0;
  for (const Sample& s : samples)
    if ((s.sent ^ s.read) & mask) wrong += s.count;
  return wrong;
}

}  // namespace

std::vector<Finding> BusFindings(const BusRecord& record, const BusConditions& conditions) {
  // Every byte came back as it was sent: nothing to find.
  if (!record.AnyWrong()) return {};
  std::vector<Sample> samples;
  record.ForEach([&samples](std::uint8_t sent, std::uint8_t read, std::uint32_t count) {
    samples.push_back({sent, read, count});
  });

  const std::array<LineFit, 8> fits = Fits(samples);
  std::array<LineVerdict, 8> lines{};
  for (int i = 0; i < 8; ++i) lines[i] = Judge(i, fits[i]);
  std::vector<Finding> findings;

  const auto stuck = [&lines](int i) {
    return lines[i].fit == Fit::kStuck0 || lines[i].fit == Fit::kStuck1;
  };
  // One byte whatever is sent: the whole bus, not eight lines.
  bool all_stuck = true;
  for (int i = 0; i < 8; ++i) all_stuck = all_stuck && stuck(i);
  if (all_stuck) {
    Finding finding;
    finding.kind = FindingKind::kBusConstant;
    finding.read = samples.front().read;
    for (const Sample& s : samples) {
      finding.samples += s.count;
      if (s.read != s.sent) finding.errors += s.count;
    }
    finding.also = {AlsoFits::kLinesNotDriven};
    if (finding.read == 0 && conditions.chip_could_drive)
      finding.also.push_back(AlsoFits::kChipInSocket);
    return {finding};
  }

  std::array<bool, 8> named{};
  // Two bits four apart stuck at the same level: the read-back line they share.
  for (int k = 0; k < 4; ++k) {
    const LineVerdict& low = lines[k];
    const LineVerdict& high = lines[k + 4];
    if (!stuck(k) || low.fit != high.fit) continue;
    const ReadBackWire& wire = ReadBackWireOf(k);
    Finding finding;
    finding.kind =
        low.fit == Fit::kStuck0 ? FindingKind::kReadBackStuckAt0 : FindingKind::kReadBackStuckAt1;
    finding.line = std::string(wire.wire.signal);
    finding.signal = finding.line;
    finding.db25_pin = wire.wire.db25_pin;
    finding.status = wire.status_bit;
    finding.spoiled_lines = {std::string(DataSocketPin(k).name),
                             std::string(DataSocketPin(k + 4).name)};
    finding.samples = fits[k].samples;
    finding.errors = WrongBytes(samples, static_cast<std::uint8_t>(0x11u << k));
    finding.also = {AlsoFits::kTwoSocketLines};
    findings.push_back(finding);
    named[k] = named[k + 4] = true;
  }

  for (int i = 0; i < 8; ++i) {
    if (named[i]) continue;
    const LineVerdict& v = lines[i];
    switch (v.fit) {
      case Fit::kGood:
        break;
      case Fit::kStuck0: {
        Finding finding = SocketLine(FindingKind::kStuckAt0, i, v.counts);
        finding.also = {AlsoFits::kCableDataLine};
        if (conditions.chip_could_drive) finding.also.push_back(AlsoFits::kChipInSocket);
        findings.push_back(finding);
        named[i] = true;
        break;
      }
      case Fit::kStuck1: {
        Finding finding = SocketLine(FindingKind::kStuckAt1, i, v.counts);
        finding.also = {AlsoFits::kCableDataLine};
        findings.push_back(finding);
        named[i] = true;
        break;
      }
      case Fit::kOther: {
        // A pair that explains each other: crossed, or joined with both reading the mix.
        const auto mutual = [&](std::uint8_t LineVerdict::*relation) {
          for (int j = 0; j < 8; ++j)
            if (j != i && !named[j] && (v.*relation >> j & 1) && lines[j].fit == Fit::kOther &&
                (lines[j].*relation >> i & 1))
              return j;
          return -1;
        };
        int j = mutual(&LineVerdict::follows);
        FindingKind kind = FindingKind::kSwapped;
        bool low_wins = true;
        bool one_way = false;
        if (j < 0 && (j = mutual(&LineVerdict::and_with)) >= 0) kind = FindingKind::kBridged;
        if (j < 0 && (j = mutual(&LineVerdict::or_with)) >= 0) {
          kind = FindingKind::kBridged;
          low_wins = false;
        }
        if (j < 0 && v.follows) {
          // It reads another line's bit, which itself reads right: that line overrides it.
          j = Lowest(v.follows);
          kind = FindingKind::kBridged;
          one_way = true;
        }
        if (j < 0) {
          Finding finding = SocketLine(FindingKind::kUnexplained, i, v.counts);
          findings.push_back(finding);
          named[i] = true;
          break;
        }
        Finding finding = SocketLine(kind, i, v.counts);
        Pair(finding, j);
        finding.low_wins = low_wins;
        finding.one_way = one_way;
        if (!one_way)
          finding.errors = WrongBytes(samples, static_cast<std::uint8_t>(1u << i | 1u << j));
        finding.also = {AlsoFits::kCableDataLine};
        findings.push_back(finding);
        named[i] = true;
        if (!one_way) named[j] = true;
        break;
      }
      case Fit::kIntermittent: {
        Finding finding = SocketLine(FindingKind::kIntermittent, i, v.counts);
        finding.rate = Rate(v.counts);
        finding.also = {AlsoFits::kCableDataLine};
        const int partner = i < 4 ? i + 4 : i - 4;
        if (lines[partner].fit == Fit::kIntermittent)
          finding.also.push_back(AlsoFits::kReadBackLine);
        findings.push_back(finding);
        named[i] = true;
        break;
      }
      case Fit::kErratic: {
        findings.push_back(SocketLine(FindingKind::kUnexplained, i, v.counts));
        named[i] = true;
        break;
      }
    }
  }
  return findings;
}

}  // namespace checks
