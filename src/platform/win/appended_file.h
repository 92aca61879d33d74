// SPDX-License-Identifier: GPL-3.0-or-later
// Files that grow by whole lines, written by several programs at once (the results journal):
// each piece goes in with one write to a file opened for appending, so that two writers never
// mix their lines.
#pragma once

#include <string>
#include <string_view>

namespace win {

// Makes every missing directory above `path`, each private to the user (0700). 0, or the errno
// of the first that cannot be made.
int MakePrivateParents(const std::string& path);

// Appends `data` to the regular file `path`, created private to the user (0600) when it does
// not exist, with one write(2). 0, or the errno of what failed (ENOSPC for a short write).
int AppendWhole(const std::string& path, std::string_view data);

// Whether standard error is a terminal (progress is drawn there only then).
bool StandardErrorIsTerminal();

}  // namespace win
