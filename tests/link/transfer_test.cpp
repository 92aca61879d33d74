#include "link_fixture.h"

namespace {

using Transfer = LinkTest;

TEST_F(Transfer, FollowsTheFourPhasesOfTheHandshake) {
  port.AnswerAsPic();
  EXPECT_EQ(WriteReg(10, 0xA5), kLinkOk);
  EXPECT_EQ(port.ops(), (PortOps{OutOp(kData, 0xA5), OutOp(kControl, 0x0A), InOp(kStatus, 0x80),
                                 OutOp(kControl, 0x0B), InOp(kStatus, 0x00)}));
  EXPECT_EQ(ControlShadow, 0x0B);
  EXPECT_TRUE(boxes.events().empty());
}

}  // namespace
