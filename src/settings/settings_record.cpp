// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings.h"

SettingsRecord Settings{};
