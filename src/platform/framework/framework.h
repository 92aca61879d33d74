// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog framework: everything the program's window code uses.
#pragma once

#include "platform/framework/app.h"
#include "platform/framework/controls.h"
#include "platform/framework/data_exchange.h"
#include "platform/framework/dialog.h"
#include "platform/framework/dialog_template.h"
#include "platform/framework/dialog_units.h"
#include "platform/framework/paint.h"
#include "platform/framework/wnd.h"
#include "platform/win/message_box.h"
