// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/sim_config.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/win/profile.h"

namespace sim {
namespace {

// SaveFaultChanges writes to kFaultsSection only, so the keys under kSimulatorSection are read
// here but not written back.
constexpr char kSimulatorSection[] = "Simulator";
constexpr char kFaultsSection[] = "Faults";

// Upper limits in nanoseconds: 1 ms for a port operation, 10 s for a handshake phase. The second
// does not fit in 32 bits, hence the 64-bit type.
constexpr std::uint64_t kMaxPortAccessNs = 1'000'000;
constexpr std::uint64_t kMaxResponseNs = 10'000'000'000;

// Shrinks the view from both ends without copying, so the result lives only as long as the text
// behind s. Blank text ends as an empty view. The casts keep std::isspace defined for bytes above
// 0x7F, where a plain char may be negative.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Letter case does not matter: OFF and Off are taken too. The length test comes first so that the
// three indexes stay inside the view.
bool IsOff(std::string_view s) {
  if (s.size() != 3) return false;
  return std::tolower(static_cast<unsigned char>(s[0])) == 'o' &&
         std::tolower(static_cast<unsigned char>(s[1])) == 'f' &&
         std::tolower(static_cast<unsigned char>(s[2])) == 'f';
}

// Takes the whole text or nothing. std::from_chars accepts no leading blank, plus sign or 0x, and
// no minus for an unsigned type; a number beyond 64 bits sets error. The end check refuses a tail:
// 12ab in base 10 stops at the a.
std::optional<std::uint64_t> ParseDigits(std::string_view s, int base) {
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (error != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Something must follow the prefix, so a bare 0x is passed on unstripped and ParseDigits refuses
// it at the x. Setting bit 0x20 turns X into x.
bool HasHexPrefix(std::string_view s) {
  return s.size() > 2 && s[0] == '0' && (s[1] | 0x20) == 'x';
}

// "0x" and hexadecimal digits, or decimal digits.
std::optional<std::uint64_t> ParseNumber(std::string_view s) {
  // A leading zero does not mean octal: 010 is ten, 0x10 is sixteen.
  if (HasHexPrefix(s)) return ParseDigits(s.substr(2), 16);
  return ParseDigits(s, 10);
}

// Hexadecimal, with or without "0x", as port addresses are written.
std::optional<std::uint64_t> ParseHex(std::string_view s) {
  // 378 gives 0x378, that is 888, where ParseNumber would give decimal 378.
  return ParseDigits(HasHexPrefix(s) ? s.substr(2) : s, 16);
}

// The range is checked before narrowing; a cast alone would turn 256 into 0.
std::optional<std::uint8_t> ParseByte(std::string_view s) {
  const auto v = ParseNumber(s);
  if (!v || *v > 0xFF) return std::nullopt;
  return static_cast<std::uint8_t>(*v);
}

// The file is read once, and every key is taken from that one reading.
class Reader {
 public:
  // The name is kept as a pointer and the stream as a reference, so both must outlive the reader.
  Reader(const char* file_name, std::ostream& warnings)
      : file_name_(file_name), file_(file_name), warnings_(warnings) {}

  // The trimmed value, or nullopt when the key is missing or empty.
  std::optional<std::string> Value(const char* section, const char* key) const {
    const auto raw = file_.Find(section, key);
    if (!raw) return std::nullopt;
    const std::string_view value = Trim(*raw);
    if (value.empty()) return std::nullopt;
    // Copied, so that the result does not depend on raw, which ends with this call.
    return std::string(value);
  }

  void Bad(const char* section, const char* key, const std::string& value,
           const char* using_instead) {
    warnings_ << file_name_ << ": [" << section << "] " << key << "=" << value
              << " cannot be used; " << using_instead << " instead\n";
  }

 private:
  const char* file_name_;
  win::ProfileSnapshot file_;
  std::ostream& warnings_;
};

// A missing or empty key leaves target at the default its initialiser gave it, without a warning.
// A refused value does the same with one, which works because the parsers write to target only
// after their checks have passed. default_text is merely printed: whoever changes an initialiser
// must change the text passed here too.
template <typename T, typename Parse>
void ReadKey(Reader& reader, const char* section, const char* key, T& target, Parse parse,
             const char* default_text) {
  const auto value = reader.Value(section, key);
  if (!value) return;
  if (!parse(*value, target)) reader.Bad(section, key, *value, default_text);
}

// 0x1 passes as well as 1; 2 or a word such as true is refused.
bool ParseFlag(std::string_view s, bool& target) {
  const auto v = ParseNumber(s);
  if (!v || *v > 1) return false;
  target = *v == 1;
  return true;
}

// A parser for a number of nanoseconds from `lowest` to `highest`.
auto NanosecondsFrom(std::uint64_t lowest, std::uint64_t highest) {
  // The limits are captured by value, as the lambda is used after this function has returned.
  return [lowest, highest](std::string_view s, std::uint64_t& target) {
    const auto v = ParseNumber(s);
    if (!v || *v < lowest || *v > highest) return false;
    target = *v;
    return true;
  };
}

// Gives ParseByte the form ReadKey calls: success as the result, the value through target.
bool ParseMask(std::string_view s, std::uint8_t& target) {
  const auto v = ParseByte(s);
  if (!v) return false;
  target = *v;
  return true;
}

// "off", or a byte.
bool ParseByteOrOff(std::string_view s, std::optional<std::uint8_t>& target) {
  // Succeeds without writing, so target must already be empty on entry; a value in it would stay.
  if (IsOff(s)) return true;
  const auto v = ParseByte(s);
  if (!v) return false;
  target = *v;
  return true;
}

// A mask of the lines `lines` of one port register.
auto MaskOf(std::uint8_t lines) {
  return [lines](std::string_view s, std::uint8_t& target) {
    const auto v = ParseByte(s);
    if (!v || (*v & ~lines) != 0) return false;
    target = *v;
    return true;
  };
}

// "off", or two different line numbers 0-7: "3,4".
bool ParseLinePair(std::string_view s, std::optional<std::pair<std::uint8_t, std::uint8_t>>& t) {
  if (IsOff(s)) return true;
  const auto comma = s.find(',');
  if (comma == std::string_view::npos) return false;
  // Blanks around the comma are allowed. A third number fails: in 3,4,5 the second part is 4,5,
  // and ParseDigits stops at its comma.
  const auto a = ParseDigits(Trim(s.substr(0, comma)), 10);
  const auto b = ParseDigits(Trim(s.substr(comma + 1)), 10);
  if (!a || !b || *a > 7 || *b > 7 || *a == *b) return false;
  t = std::pair{static_cast<std::uint8_t>(*a), static_cast<std::uint8_t>(*b)};
  return true;
}

// A percentage above 0 and at most 100 with up to four decimals, in millionths.
std::optional<std::uint32_t> ParsePercentPpm(std::string_view s) {
  // Without a dot the position is npos and substr yields the whole text. A number such as .5 has
  // an empty whole part and is refused.
  const auto dot = s.find('.');
  const auto whole = ParseDigits(s.substr(0, dot), 10);
  if (!whole || *whole > 100) return std::nullopt;
  // One percent is 10000 millionths.
  std::uint64_t ppm = *whole * 10000;
  if (dot != std::string_view::npos) {
    const std::string_view decimals = s.substr(dot + 1);
    if (decimals.empty() || decimals.size() > 4) return std::nullopt;
    const auto digits = ParseDigits(decimals, 10);
    if (!digits) return std::nullopt;
    std::uint64_t scaled = *digits;
    // Pads the decimals to four places: in 0.5 the digit 5 becomes 5000 ppm, in 0.05 it becomes
    // 500.
    for (std::size_t i = decimals.size(); i < 4; ++i) scaled *= 10;
    ppm += scaled;
  }
  // The whole part alone cannot settle the upper limit: 100.0001 passes the test above and comes
  // to 1000001.
  if (ppm == 0 || ppm > kMillion) return std::nullopt;
  return static_cast<std::uint32_t>(ppm);
}

// "off", or "<line>,<percent>[,<seed>]": "3,1,7", "3,0.5".
bool ParseIntermittent(std::string_view s, std::optional<Intermittent>& target) {
  if (IsOff(s)) return true;
  const auto first = s.find(',');
  if (first == std::string_view::npos) return false;
  const auto second = s.find(',', first + 1);
  const auto line = ParseDigits(Trim(s.substr(0, first)), 10);
  // The rate runs to the second comma or, without one, to the end. In 3,1,7 the commas are at 1
  // and 3, so the length is 3 - 1 - 1 = 1.
  const auto rate = ParsePercentPpm(
      Trim(s.substr(first + 1, second == std::string_view::npos ? s.npos : second - first - 1)));
  // The seed is 1 when it is left out. A second comma with nothing after it is refused, as
  // ParseDigits takes no empty text.
  std::optional<std::uint64_t> seed = 1;
  if (second != std::string_view::npos) seed = ParseDigits(Trim(s.substr(second + 1)), 10);
  if (!line || *line > 7 || !rate || !seed) return false;
  target = Intermittent{static_cast<std::uint8_t>(*line), *rate, *seed};
  return true;
}

// Two digits in each case, high nibble first: 10 becomes 0x0A, which ParseByte reads back.
std::string HexByteText(std::uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[value >> 4] + kDigits[value & 0x0F];
}

std::string ByteOrOffText(const std::optional<std::uint8_t>& value) {
  return value ? HexByteText(*value) : "off";
}

// A mask of data lines: the file's own "0" for none.
std::string MaskText(std::uint8_t mask) {
  return mask == 0 ? "0" : HexByteText(mask);
}

std::string FlagText(bool on) {
  return on ? "1" : "0";
}

// The three keys of each port register's cable lines.
struct CableKeys {
  // Pointer to member, so that one table entry serves whichever Faults object it is applied to.
  CableLineFaults Faults::*member;
  std::uint8_t lines;
  const char* open;
  const char* stuck_low;
  const char* stuck_high;
};
// LoadSimConfig and SaveFaultChanges both walk this table, which keeps key names and line masks
// the same for reading and writing.
constexpr CableKeys kCableKeys[] = {
    {&Faults::cable_data, kCableDataLines, "CableDataOpen", "CableDataStuckLow",
     "CableDataStuckHigh"},
    {&Faults::cable_status, kCableStatusLines, "CableStatusOpen", "CableStatusStuckLow",
     "CableStatusStuckHigh"},
    {&Faults::cable_control, kCableControlLines, "CableControlOpen", "CableControlStuckLow",
     "CableControlStuckHigh"},
};

}  // namespace

// Starts from the defaults and overwrites a field only where its key holds a usable value, so one
// bad key does not affect the others.
SimConfig LoadSimConfig(const char* file_name, std::ostream& warnings) {
  SimConfig config;
  Reader reader(file_name, warnings);
  const char* sim = kSimulatorSection;
  const char* faults = kFaultsSection;

  ReadKey(reader, sim, "Realtime", config.realtime, ParseFlag, "1");
  ReadKey(reader, sim, "PortAccessNs", config.port_access_ns, NanosecondsFrom(1, kMaxPortAccessNs),
          "1000");
  ReadKey(reader, sim, "PicResponseNs", config.pic_response_ns, NanosecondsFrom(0, kMaxResponseNs),
          "41000");
  // Taken as it stands, without a parser; whether the file can be opened shows only in
  // ApplySimConfig.
  if (const auto trace = reader.Value(sim, "Trace")) config.trace_file = *trace;
  ReadKey(
      reader, sim, "PortBase", config.port_base,
      [](std::string_view s, std::uint16_t& t) {
        const auto v = ParseHex(s);
        // Without this limit the cast would turn 10378 into 0x0378.
        if (!v || *v > 0xFFFF) return false;
        t = static_cast<std::uint16_t>(*v);
        return true;
      },
      "378");

  Faults& f = config.faults;
  ReadKey(reader, faults, "NoAnswer", f.no_answer, ParseByteOrOff, "off");
  ReadKey(reader, faults, "PicNeverIdle", f.pic_never_idle, ParseFlag, "0");
  ReadKey(reader, faults, "Lower8255Dead", f.lower_8255_dead, ParseFlag, "0");
  ReadKey(reader, faults, "Upper8255Dead", f.upper_8255_dead, ParseFlag, "0");
  ReadKey(reader, faults, "DataStuckLow", f.data_stuck_low, ParseMask, "0");
  ReadKey(reader, faults, "DataStuckHigh", f.data_stuck_high, ParseMask, "0");
  ReadKey(reader, faults, "DataSwap", f.data_swap, ParseLinePair, "off");
  ReadKey(reader, faults, "SlowPicNs", f.slow_pic_ns, NanosecondsFrom(0, kMaxResponseNs), "0");
  ReadKey(reader, faults, "ChipInSocket", f.chip_in_socket, ParseByteOrOff, "off");
  for (const CableKeys& k : kCableKeys) {
    CableLineFaults& lines = f.*k.member;
    ReadKey(reader, faults, k.open, lines.open, MaskOf(k.lines), "0");
    ReadKey(reader, faults, k.stuck_low, lines.stuck_low, MaskOf(k.lines), "0");
    ReadKey(reader, faults, k.stuck_high, lines.stuck_high, MaskOf(k.lines), "0");
  }
  ReadKey(reader, faults, "DataBridge", f.data_bridge, ParseLinePair, "off");
  ReadKey(reader, faults, "DataIntermittent", f.data_intermittent, ParseIntermittent, "off");
  return config;
}

void ApplySimConfig(const SimConfig& config, SimulatedProgrammer& box, std::ostream& warnings) {
  box.SetPortBase(config.port_base);
  box.SetPortAccessNs(config.port_access_ns);
  box.SetPicResponseNs(config.pic_response_ns);
  box.SetRealtime(config.realtime);
  // An empty name means no trace, so opening is not even tried and nothing is reported.
  if (!config.trace_file.empty() && !box.OpenTraceFile(config.trace_file))
    warnings << "Trace file " << config.trace_file << " cannot be opened (" << box.TraceOpenError()
             << "); no trace is written\n";
  box.SetFaults(config.faults);
}

// Returns true without touching the file when nothing differs.
bool SaveFaultChanges(const Faults& before, const Faults& after, const char* file_name) {
  bool ok = true;
  const auto write = [&](const char* key, const std::string& value) {
    // The write stands before && ok so that it is carried out even after an earlier one failed;
    // the other way round, the first failure would skip the remaining keys.
    ok = win::WritePrivateProfileStringA(kFaultsSection, key, value.c_str(), file_name) && ok;
  };
  // Compares the optionals themselves, so off and 0x00 count as different.
  if (before.no_answer != after.no_answer) write("NoAnswer", ByteOrOffText(after.no_answer));
  if (before.pic_never_idle != after.pic_never_idle)
    write("PicNeverIdle", FlagText(after.pic_never_idle));
  if (before.lower_8255_dead != after.lower_8255_dead)
    write("Lower8255Dead", FlagText(after.lower_8255_dead));
  if (before.upper_8255_dead != after.upper_8255_dead)
    write("Upper8255Dead", FlagText(after.upper_8255_dead));
  if (before.data_stuck_low != after.data_stuck_low)
    write("DataStuckLow", MaskText(after.data_stuck_low));
  if (before.data_stuck_high != after.data_stuck_high)
    write("DataStuckHigh", MaskText(after.data_stuck_high));
  if (before.data_swap != after.data_swap) {
    write("DataSwap", after.data_swap ? std::to_string(after.data_swap->first) + "," +
                                            std::to_string(after.data_swap->second)
                                      : std::string("off"));
  }
  if (before.slow_pic_ns != after.slow_pic_ns)
    write("SlowPicNs", std::to_string(after.slow_pic_ns));
  if (before.chip_in_socket != after.chip_in_socket)
    write("ChipInSocket", ByteOrOffText(after.chip_in_socket));
  for (const CableKeys& k : kCableKeys) {
    const CableLineFaults& was = before.*k.member;
    const CableLineFaults& now = after.*k.member;
    // Each mask has its own key and is compared separately, so a change to one leaves the other
    // two keys alone.
    if (was.open != now.open) write(k.open, MaskText(now.open));
    if (was.stuck_low != now.stuck_low) write(k.stuck_low, MaskText(now.stuck_low));
    if (was.stuck_high != now.stuck_high) write(k.stuck_high, MaskText(now.stuck_high));
  }
  if (before.data_bridge != after.data_bridge) write("DataBridge", LinePairText(after.data_bridge));
  if (before.data_intermittent != after.data_intermittent)
    write("DataIntermittent", IntermittentText(after.data_intermittent));
  return ok;
}

}  // namespace sim
