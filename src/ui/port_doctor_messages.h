// SPDX-License-Identifier: GPL-3.0-or-later
// The port doctor behind the program's messages: the port set-up's failures and the link's
// time-out get its findings as their details.
#pragma once

#include "host/port_doctor.h"

// Installs `doctor` (nullptr: none) for the port set-up's messages and as the source of the
// time-out message's details.
void InstallPortDoctorMessages(doctor::PortDoctor* doctor);
