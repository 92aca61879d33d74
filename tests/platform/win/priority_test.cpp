// SPDX-License-Identifier: GPL-3.0-or-later
// RaisePriority and NormalPriority: which class and thread priority, in which order.
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

using Priority = HostTest;

// The table splits between OsClass 3 and 4: classes 0 to 3 expect 0x100 with thread priority 15,
// classes 4 to 8 expect 0x80 with 2. The call lists are compared whole, so the process class must
// come before the thread priority, with no further call.
TEST_F(Priority, RaisesByOsClass) {
  const std::vector<std::string> high = {"SetPriorityClass 0x80", "SetThreadPriority 2"};
  const std::vector<std::string> realtime = {"SetPriorityClass 0x100", "SetThreadPriority 15"};
  const struct {
    int os_class;
    const std::vector<std::string>& calls;
  } cases[] = {{0, realtime}, {1, realtime}, {2, realtime}, {3, realtime}, {4, high},
               {5, high},     {6, high},     {7, high},     {8, high}};
  for (const auto& c : cases) {
    OsClass = c.os_class;
    // The host keeps adding to its call list, so each round starts from an empty one.
    host.ClearCalls();
    EXPECT_TRUE(RaisePriority());
    EXPECT_EQ(host.calls(), c.calls) << "OsClass " << c.os_class;
  }
}

TEST_F(Priority, NormalIsTheNormalClassAndThreadPriority) {
  for (const int os_class : {0, 7}) {
    OsClass = os_class;
    // Raising first gives NormalPriority something to undo; the raise's own calls are then cleared
    // from the list.
    RaisePriority();
    host.ClearCalls();
    EXPECT_TRUE(NormalPriority());
    EXPECT_EQ(host.calls(),
              (std::vector<std::string>{"SetPriorityClass 0x20", "SetThreadPriority 0"}));
    EXPECT_EQ(host.priority_class(), win::NORMAL_PRIORITY_CLASS);
    EXPECT_EQ(host.thread_priority(), win::THREAD_PRIORITY_NORMAL);
  }
}

TEST_F(Priority, ARefusalIsOnlyTheResultAndNothingIsShown) {
  host.refuse_priority = true;
  EXPECT_FALSE(RaisePriority());
  EXPECT_FALSE(NormalPriority());
  // Both calls are still made: the class is not a condition for the thread priority.
  EXPECT_EQ(host.calls().size(), 4u);
  // A refused priority opens no message box.
  EXPECT_EQ(Shown(boxes), Texts{});
}

}  // namespace
