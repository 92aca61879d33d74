// SPDX-License-Identifier: GPL-3.0-or-later
// Which operating system the program runs on, and the scheduling priority of its busy waits.
//
// The programmer is driven by busy-wait loops counted in port accesses, so two things about
// the host matter: the operating system, because the NT family needs the port-access driver
// before the printer port can be used (port_driver.h), and the scheduling priority, which the
// start-up and the timing tests raise.
#pragma once

// The detected operating system, written only by DetectOs; 0 until then and whenever the
// system is not recognised:
//   1 Windows 95   2 Windows 98   3 Windows ME                    (Windows 95 family)
//   4 NT 3.51      5 NT 4.0       6 Windows 2000   7 Windows XP   8 Windows Server 2003
extern int OsClass;

// DetectOs's result when the service control manager could not be opened (the driver
// preparation has said so).
inline constexpr int kNoServiceManager = 7;

// Classifies the system into OsClass and, on the NT family (recognised or not), prepares the
// port-access driver. With DebugNT 1 the system's description is shown afterwards. Returns
// kNoServiceManager when the driver preparation could not open the service control manager
// (the description is then not shown), otherwise 0.
int DetectOs();

// The raised priority of the start-up and the timing tests, for the process and then the
// thread: high class and highest thread priority on a recognised NT-family system; real-time
// class and time-critical thread priority on the Windows 95 family and on everything not
// recognised. Returns the result of the thread-priority call, which no caller needs.
bool RaisePriority();

// Normal class and normal thread priority again. The result is the thread-priority call's.
bool NormalPriority();
