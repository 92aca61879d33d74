// SPDX-License-Identifier: GPL-3.0-or-later
// Findings in words: German for the panel's report details, English for the command line.
#pragma once

#include <string>
#include <vector>

#include "checks/report.h"

namespace checks {

enum class Language { kGerman, kEnglish };

// One finding as a paragraph: what is wrong with which line and pin, the evidence, and the
// second explanation where there is one.
std::string Describe(const Finding& finding, Language language);

// The findings, a paragraph each with an empty line between; empty for no finding.
std::string FindingsText(const std::vector<Finding>& findings, Language language);

}  // namespace checks
