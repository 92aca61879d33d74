// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/link.h"

// Zeroes the link's ports, shadows, supply codes and address caches without making a transfer.
void ResetLinkState() {
  LinkPorts = {};
  ControlShadow = 0;
  StatusCapture = 0;
  ShadowRegs = {};
  VccCode = 0;
  VppCode = 0;
  AddressCacheMid = 0;
  AddressCacheHigh = 0;
}
