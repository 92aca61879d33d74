// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/port_doctor_messages.h"

#include "link/link.h"

namespace {

// Looks the doctor up and has it diagnose when the details are asked for, not at installation;
// without a doctor the text is empty.
std::string TimeoutDetailsFromDoctor(const TimeoutFacts& facts) {
  doctor::PortDoctor* port_doctor = doctor::CurrentPortDoctor();
  if (port_doctor == nullptr) return {};
  doctor::TimeoutReading reading;
  reading.first_wait = facts.first_wait;
  reading.status_read = facts.status_read;
  reading.status = facts.last_status;
  // The status register follows the base: 0x378 gives 0x379.
  reading.status_port = static_cast<std::uint16_t>(facts.base + 1);
  // Without a plan, the reading's three run fields keep their initial values.
  if (const TransferPlan* plan = facts.plan) {
    reading.run = plan->what();
    reading.run_transfers = plan->planned();
    reading.more_in_run = plan->after_current();
  }
  return doctor::TimeoutDetails(port_doctor->DiagnoseNow(), reading);
}

}  // namespace

void InstallPortDoctorMessages(doctor::PortDoctor* port_doctor) {
  doctor::InstallPortDoctor(port_doctor);
  // Passing nullptr withdraws the source along with the doctor.
  SetTimeoutDetailsSource(port_doctor != nullptr ? &TimeoutDetailsFromDoctor : nullptr);
}
