// SPDX-License-Identifier: GPL-3.0-or-later
// Every kind of finding and every second cause has its words in both languages, and the words
// carry the names and numbers of the finding.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "checks/finding_text.h"

namespace {

using checks::AlsoFits;
using checks::Finding;
using checks::FindingKind;
using checks::Language;

// Checks the wording of findings built by hand, with no box or link involved. One test goes
// through the kinds and causes by number in both languages and looks only at the shape of the
// text, so that a missing phrase shows; the other compares whole sentences, so any change of
// wording in Describe has to be made there too.
TEST(FindingText, EveryKindAndEveryCauseIsSaidInBothLanguages) {
  // Counts on kUnexplained being the last kind, as the inner loop does on kLinesNotDriven for the
  // causes; an enumerator placed behind them would not be tested.
  for (int kind = 0; kind <= static_cast<int>(FindingKind::kUnexplained); ++kind) {
    for (const Language language : {Language::kGerman, Language::kEnglish}) {
      SCOPED_TRACE(kind);
      // Built anew for each language, because the loop below appends to `also` and the expected
      // line count is its size.
      Finding f;
      f.kind = static_cast<FindingKind>(kind);
      f.line = kind == static_cast<int>(FindingKind::k8255Refused) ? "oberer 8255" : "D6";
      f.socket_pin = 20;
      f.signal = "Data 6";
      f.db25_pin = 8;
      f.other_line = "D7";
      f.other_socket_pin = 21;
      f.other_signal = "Data 7";
      f.other_db25_pin = 9;
      f.spoiled_lines = {"D2", "D6"};
      f.samples = 100000;
      f.errors = 25000;
      f.rate = 0.25;
      for (int also = 0; also <= static_cast<int>(AlsoFits::kLinesNotDriven); ++also)
        f.also.push_back(static_cast<AlsoFits>(also));
      const std::string text = checks::Describe(f, language);
      // One line for the finding and one for each cause.
      EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), f.also.size())
          << text;
      std::size_t start = 0;
      // On the last line find gives npos; substr then takes the rest and the break ends the loop.
      // Letting start equal text.size() matters: a text that ends in a line break yields an empty
      // last line, which fails the length check.
      for (std::size_t end = text.find('\n'); start <= text.size(); end = text.find('\n', start)) {
        const std::string line = text.substr(start, end - start);
        EXPECT_GT(line.size(), 20u) << text;
        if (end == std::string::npos) break;
        start = end + 1;
      }
    }
  }
}

TEST(FindingText, AFindingCarriesItsLinesPinsAndCounts) {
  Finding f;
  f.kind = FindingKind::kSwapped;
  f.line = "D1";
  f.socket_pin = 14;
  f.signal = "Data 1";
  f.db25_pin = 3;
  f.other_line = "D2";
  f.other_socket_pin = 15;
  f.other_signal = "Data 2";
  f.other_db25_pin = 4;
  f.samples = 100000;
  f.errors = 50000;
  EXPECT_EQ(checks::Describe(f, Language::kGerman),
            "D1 (Sockel-Pin 14) und D2 (Sockel-Pin 15) sind vertauscht: jede liest, was auf der "
            "anderen gesendet wurde; 50000 von 100000 Bytes falsch gelesen. Über das Kabel: Data 1 "
            "(DB-25 Pin 3), Data 2 (DB-25 Pin 4).");
  // With this cause present the closing sentence about the cable drops out of the finding, and the
  // cause's own line names the wires and DB-25 pins instead.
  f.also = {AlsoFits::kCableDataLine};
  EXPECT_EQ(checks::Describe(f, Language::kEnglish),
            "D1 (socket pin 14) and D2 (socket pin 15) are swapped: each reads what was sent on "
            "the other; 50000 of 100000 bytes read wrong.\nAt the socket or in the cable: the "
            "same fault on the cable's Data 1 (DB-25 pin 3) and Data 2 (DB-25 pin 4) looks the "
            "same.");
  // Findings are joined by one empty line with nothing after the last, and two equal ones are both
  // kept.
  EXPECT_EQ(
      checks::FindingsText({f, f}, Language::kEnglish),
      checks::Describe(f, Language::kEnglish) + "\n\n" + checks::Describe(f, Language::kEnglish));
}

}  // namespace
