// SPDX-License-Identifier: GPL-3.0-or-later
#include "checks/finding_text.h"

#include <cstdio>
#include <string>

namespace checks {

namespace {

bool German(Language language) {
  return language == Language::kGerman;
}

// The values go through C varargs to snprintf, so each must be a plain number that matches its
// format and never a std::string. The result is cut after 255 bytes, so names of open length are
// joined as strings by the callers and not formatted here.
std::string Format(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

std::string Hex(std::uint8_t byte) {
  return Format("0x%02X", byte);
}

// The rate is a fraction: 0.0125 gives "1.25 %", and in German "1,25 %", as the point is swapped
// for a comma after formatting. Two decimals are kept, so a rate of 0.00004 shows as 0.00.
std::string Percent(double rate, Language language) {
  std::string text = Format("%.2f %%", rate * 100.0);
  if (German(language))
    for (char& c : text)
      if (c == '.') c = ',';
  return text;
}

// "D3 (Sockel-Pin 17)" / "D3 (socket pin 17)".
std::string SocketLine(const std::string& line, int pin, Language language) {
  return line + (German(language) ? " (Sockel-Pin " : " (socket pin ") + std::to_string(pin) + ")";
}

// "Data 3 (DB-25 Pin 5)" / "Data 3 (DB-25 pin 5)".
std::string Wire(const std::string& signal, int pin, Language language) {
  return signal + (German(language) ? " (DB-25 Pin " : " (DB-25 pin ") + std::to_string(pin) + ")";
}

// Errors come first and samples second, so 3 errors in 256 samples give "3 of 256 bytes read
// wrong". No full stop is added, because an intermittent finding goes on with its rate and the
// other callers close the sentence themselves.
std::string Evidence(const Finding& f, Language language) {
  return German(language) ? Format("%u von %u Bytes falsch gelesen", f.errors, f.samples)
                          : Format("%u of %u bytes read wrong", f.errors, f.samples);
}

std::string Main(const Finding& f, Language l) {
  const bool de = German(l);
  const std::string line = f.socket_pin ? SocketLine(f.line, f.socket_pin, l) : f.line;
  const std::string other =
      f.other_socket_pin ? SocketLine(f.other_line, f.other_socket_pin, l) : f.other_line;
  // The cable's wire, unless what else fits names it anyway.
  bool wire_named_below = false;
  // Also() writes out the same wires for kCableDataLine, so naming them here too would print them
  // twice in one description.
  for (const AlsoFits also : f.also) wire_named_below |= also == AlsoFits::kCableDataLine;
  std::string carried_pair;
  if (f.db25_pin && !wire_named_below) {
    // The piece starts with a space and ends with a full stop, so it can follow a finished
    // sentence, and while empty it adds nothing. A pair on pins 5 and 7 gives " On the cable: Data
    // 3 (DB-25 pin 5), Data 5 (DB-25 pin 7)."
    carried_pair = (de ? " Über das Kabel: " : " On the cable: ") + Wire(f.signal, f.db25_pin, l);
    if (f.other_db25_pin) carried_pair += ", " + Wire(f.other_signal, f.other_db25_pin, l);
    carried_pair += ".";
  }
  switch (f.kind) {
    case FindingKind::kStuckAt0:
    case FindingKind::kStuckAt1: {
      const char* level = f.kind == FindingKind::kStuckAt0 ? "0" : "1";
      // The brackets round the choice of language matter here and in the cases below: + binds
      // tighter than ?:, so without them the evidence would be joined to the English text alone
      // and German reports would lose it.
      return (de ? line + " bleibt auf " + level + ": " : line + " is stuck at " + level + ": ") +
             Evidence(f, l) + "." + carried_pair;
    }
    case FindingKind::kSwapped:
      return (de ? line + " und " + other +
                       " sind vertauscht: jede liest, was auf der anderen gesendet wurde; "
                 : line + " and " + other +
                       " are swapped: each reads what was sent on the other; ") +
             Evidence(f, l) + "." + carried_pair;
    case FindingKind::kBridged:
      if (f.one_way)
        return (de ? line + " liest, was auf " + other +
                         " gesendet wurde: die Leitungen sind verbunden und " + f.other_line +
                         " setzt sich durch; "
                   : line + " reads what was sent on " + other + ": the lines are bridged and " +
                         f.other_line + " wins; ") +
               Evidence(f, l) + "." + carried_pair;
      // With low_wins the pair acts as an AND: 1 sent on one line and 0 on the other reads 0 on
      // both. Without it the pair acts as an OR, and the same bits read 1 on both.
      return (de ? line + " und " + other + " sind verbunden: beide lesen " +
                       (f.low_wins ? "1 nur, wenn auf beiden 1" : "0 nur, wenn auf beiden 0") +
                       " gesendet wurde; "
                 : line + " and " + other + " are bridged: both read " +
                       (f.low_wins ? "1 only when both were sent 1"
                                   : "0 only when both were sent 0") +
                       "; ") +
             Evidence(f, l) + "." + carried_pair;
    case FindingKind::kIntermittent:
      // The rate is taken from the finding and not worked out from the counts, because it covers
      // only the bytes in which the line could read wrong: 4 errors in 200 samples come with 4.00
      // % if just 100 of them could show the fault.
      return (de ? line + " setzt zeitweise aus: " : line + " fails intermittently: ") +
             Evidence(f, l) + (de ? ", Fehlerrate " : ", error rate ") + Percent(f.rate, l) + "." +
             carried_pair;
    case FindingKind::kReadBackStuckAt0:
    case FindingKind::kReadBackStuckAt1: {
      const bool zero = f.kind == FindingKind::kReadBackStuckAt0;
      // The sentence expects exactly two names, one for each data bit that shares the status line;
      // "D0" and "D4" give "D0 and D4". With another count the piece stays empty, so the maker of
      // the finding must fill in both.
      const std::string spoiled =
          f.spoiled_lines.size() == 2
              ? f.spoiled_lines[0] + (de ? " und " : " and ") + f.spoiled_lines[1]
              : std::string();
      return (de ? "Die Rückleseleitung " + Wire(f.signal, f.db25_pin, l) + " des Kabels " +
                       (zero ? "bleibt auf 0" : "bleibt auf 1 oder ist offen") +
                       ": sie verfälscht " + spoiled + "; "
                 : "The cable's read-back line " + Wire(f.signal, f.db25_pin, l) +
                       (zero ? " is stuck at 0" : " is stuck at 1 or open") + ": it spoils " +
                       spoiled + "; ") +
             Evidence(f, l) + ".";
    }
    case FindingKind::kBusConstant:
      return (de ? "Der Datenbus liest immer " + Hex(f.read) + ", was auch gesendet wird; "
                 : "The data bus always reads " + Hex(f.read) + ", whatever is sent; ") +
             Evidence(f, l) + ".";
    case FindingKind::kNotAnswering:
      // A missing pin selects the time-out wording, where samples holds steps and not bytes. With
      // a pin, the finding is about one status line held at 1, and the status byte is shown as the
      // evidence in place of a count.
      if (!f.db25_pin)
        return de ? Format(
                        "Der Brenner antwortete nach %u Schritten nicht mehr "
                        "(Zeitüberschreitung im Handshake).",
                        f.samples)
                  : Format("The programmer stopped answering after %u steps (handshake time-out).",
                           f.samples);
      return de ? "Der Pic antwortet nicht: " + Wire(f.signal, f.db25_pin, l) +
                      " bleibt auf 1 (Statusbyte " + Hex(f.status) + ")."
                : "The PIC does not answer: " + Wire(f.signal, f.db25_pin, l) +
                      " stays at 1 (status byte " + Hex(f.status) + ").";
    case FindingKind::kCableUnplugged:
      return de ? "Alle Statusleitungen lesen 1 (Statusbyte " + Hex(f.status) +
                      "): kein Brenner am Kabel. Kabel nicht gesteckt oder keine Schnittstelle "
                      "an dieser Port-Adresse."
                : "Every status line reads 1 (status byte " + Hex(f.status) +
                      "): nothing on the cable. The cable is unplugged, or there is no printer "
                      "port at this address.";
    case FindingKind::kSwitchedOff:
      return de ? "Der Brenner nimmt keine Anforderung an (Statusbyte " + Hex(f.status) +
                      "): Brenner ausgeschaltet."
                : "The programmer takes no request (status byte " + Hex(f.status) +
                      "): it is switched off.";
    case FindingKind::k8255Refused:
      // rfind with start 0 can match only at the beginning, so this asks whether the name starts
      // with "unterer". The name is the panel's German one in either output language, and a name
      // that starts otherwise is reported as the upper chip.
      return de ? std::string(f.line.rfind("unterer", 0) == 0 ? "Der untere" : "Der obere") +
                      " 8255 nimmt sein Steuerwort " + Hex(f.sent) +
                      " nicht an: der Pic hat es übernommen, aber nie fertig gemeldet."
                : std::string(f.line.rfind("unterer", 0) == 0 ? "The lower" : "The upper") +
                      " 8255 refuses its control word " + Hex(f.sent) +
                      ": the PIC took it but never reported it done.";
    case FindingKind::kUnexplained:
      return (de ? line + " liest falsch, ohne festes Muster: "
                 : line + " reads wrong, in no fixed pattern: ") +
             Evidence(f, l) + "." + carried_pair;
  }
  // Every case returns, so only a value outside the enumerators gets here. Without a default label
  // the compiler can warn when a new kind has no case.
  return {};
}

// How a second cause is introduced: beside the cause the finding names, or as the cause of a
// finding that names only what the evidence shows.
std::string Lead(const Finding& f, Language l) {
  if (f.kind == FindingKind::kBusConstant)
    return German(l) ? "Mögliche Ursache: " : "Possible cause: ";
  return German(l) ? "Ebenso möglich: " : "Also fits: ";
}

// Only the chip in the socket and the undriven data lines open with Lead() and so change their
// wording for a constant bus; the other causes carry a fixed opening. Wires and names come from
// the finding the cause belongs to.
std::string Also(AlsoFits also, const Finding& f, Language l) {
  const bool de = German(l);
  switch (also) {
    case AlsoFits::kCableDataLine: {
      std::string wires = Wire(f.signal, f.db25_pin, l);
      if (f.other_db25_pin)
        wires += (de ? " und " : " and ") + Wire(f.other_signal, f.other_db25_pin, l);
      return de ? "Am Sockel oder im Kabel: derselbe Fehler auf der Kabelleitung " + wires +
                      " sieht genauso aus."
                : "At the socket or in the cable: the same fault on the cable's " + wires +
                      " looks the same.";
    }
    case AlsoFits::kChipInSocket:
      return de ? Lead(f, l) +
                      "ein Baustein im Sockel, der die Leitung auf 0 zieht, solange CE "
                      "und OE auf 0 liegen."
                : Lead(f, l) +
                      "a chip left in the socket, which pulls the line to 0 while CE "
                      "and OE are low.";
    case AlsoFits::kTwoSocketLines: {
      const std::string pair =
          f.spoiled_lines.size() == 2
              ? f.spoiled_lines[0] + (de ? " und " : " and ") + f.spoiled_lines[1]
              : std::string();
      return de ? "Ebenso möglich, aber unwahrscheinlicher: " + pair +
                      " haben am Sockel beide denselben Fehler."
                : "Also fits, though less likely: " + pair +
                      " both have the same fault at the socket.";
    }
    case AlsoFits::kReadBackLine: {
      // The bit number is the digit of a two-character name, so "D5" gives 5, and 5 % 4 picks
      // nError, the wire D1 gets as well. The second character must be a digit; a name of another
      // length falls back to 0 and so to nAck.
      const int n = f.line.size() == 2 ? f.line[1] - '0' : 0;
      static constexpr const char* kWires[] = {"nAck (DB-25 Pin 10)", "nError (DB-25 Pin 15)",
                                               "Select (DB-25 Pin 13)", "PaperOut (DB-25 Pin 12)"};
      std::string wire = kWires[n % 4];
      // The table holds the German spelling. Each entry contains "Pin", which replace() relies on:
      // a failed find() would make it throw, so a new entry needs the word too.
      if (!de) wire.replace(wire.find("Pin"), 3, "pin");
      return de ? "Ebenso möglich: die Rückleseleitung " + wire +
                      ", die sie sich mit ihrer Partnerleitung teilt."
                : "Also fits: the read-back line " + wire + ", which it shares with its partner.";
    }
    case AlsoFits::kHandshakeLine:
      return de ? "Ebenso möglich: eine Handshake-Leitung des Kabels ist unterbrochen (nStrobe "
                  "DB-25 Pin 1, Busy DB-25 Pin 11)."
                : "Also fits: a broken handshake line of the cable (nStrobe DB-25 pin 1, Busy "
                  "DB-25 pin 11).";
    case AlsoFits::kRequestLine:
      return de ? "Ebenso möglich: die Anforderungsleitung nStrobe (DB-25 Pin 1) des Kabels "
                  "liegt fest auf 0 oder ist offen, so dass der Pic die Freigabe nie sieht."
                : "Also fits: the cable's request line nStrobe (DB-25 pin 1) is stuck low or "
                  "open, so that the PIC never sees the release.";
    case AlsoFits::kLinesNotDriven:
      return de ? Lead(f, l) +
                      "die Datenleitungen werden nicht getrieben, weil der obere 8255 sein "
                      "Steuerwort nicht richtig bekam: eine Datenleitung des Kabels (Data 0-7, "
                      "DB-25 Pin 2-9) oder eine Registerleitung (nAutoFeed Pin 14, nInit Pin 16, "
                      "nSelectIn Pin 17) offen oder fest, oder der 8255 selbst."
                : Lead(f, l) +
                      "the data lines are not driven, because the upper 8255 never got its "
                      "control word right: a data line of the cable (Data 0-7, DB-25 pins 2-9) or "
                      "a register line (nAutoFeed pin 14, nInit pin 16, nSelectIn pin 17) open or "
                      "stuck, or the 8255 itself.";
  }
  return {};
}

}  // namespace

std::string Describe(const Finding& finding, Language language) {
  std::string text = Main(finding, language);
  // Appended in two steps: "\n" + a temporary makes GCC 12 at -O3 warn of an overlap that
  // cannot happen (-Wrestrict), which fails the release build.
  for (const AlsoFits also : finding.also) {
    text += '\n';
    text += Also(also, finding, language);
  }
  return text;
}

std::string FindingsText(const std::vector<Finding>& findings, Language language) {
  std::string text;
  for (const Finding& finding : findings) {
    // The text is empty only before the first finding, so the blank line falls between paragraphs
    // and never at the start or end.
    if (!text.empty()) text += "\n\n";
    text += Describe(finding, language);
  }
  return text;
}

}  // namespace checks
