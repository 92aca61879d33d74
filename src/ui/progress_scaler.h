// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's progress scaler is the one every runner of the tests uses (checks/).
#pragma once

#include "checks/progress_scaler.h"
