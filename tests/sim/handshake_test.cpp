// SPDX-License-Identifier: GPL-3.0-or-later
// The PIC's side of the handshake on the virtual clock, and the ports the box answers at.
#include <chrono>

#include "sim_fixture.h"

namespace {

using SimHandshake = SimTest;

TEST_F(SimHandshake, IdleBoxShowsZeroOnTheStatusPort) {
  EXPECT_EQ(box.In(kStatusPort), 0x00);
}

TEST_F(SimHandshake, PhasesFollowTheResponseTimeOnTheVirtualClock) {
  // Every operation takes 1 us and happens at the start of its slot; the PIC answers 41 us
  // after the request and again 41 us after the release.
  const auto h = Transfer(reg::kData, 0xA5);
  ASSERT_TRUE(h.finished);
  EXPECT_EQ(h.start_ns, 0u);
  EXPECT_EQ(h.request_ns, 1000u);
  EXPECT_EQ(h.taken_ns, 42000u);
  EXPECT_EQ(h.release_ns, 43000u);
  EXPECT_EQ(h.finished_ns, 84000u);
  EXPECT_EQ(h.end_ns, 85000u);
  EXPECT_EQ(box.TraceLines(), std::vector<std::string>{"84000 reg 10 0xA5"});
  EXPECT_EQ(box.CompletedTransfers(), 1u);
}

TEST_F(SimHandshake, TransferDurationFollowsAccessAndResponseTimes) {
  // Three writes plus two waits; a wait sees the answer on the first read at or after it.
  struct Case {
    std::uint64_t access_ns, response_ns, transfer_ns;
  };
  const Case cases[] = {
      {1000, 41000, 85000},  // the defaults: the link's 85 us per count
      {1000, 40500, 85000},  // an answer between two reads is seen on the next one
      {1000, 0, 5000},       // an instant PIC still needs one read per wait
      {500, 10000, 21500},  {2000, 41000, 90000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.access_ns << " ns access, " << c.response_ns << " ns");
    box.SetPortAccessNs(c.access_ns);
    box.SetPicResponseNs(c.response_ns);
    const auto h = Transfer(reg::kData, 0x00);
    ASSERT_TRUE(h.finished);
    EXPECT_EQ(h.end_ns - h.start_ns, c.transfer_ns);
  }
}

TEST_F(SimHandshake, StatusBitSevenStaysUpUntilTheRelease) {
  box.Out(kDataPort, 0x12);
  box.Out(kControlPort, reg::kLowAddress);
  box.AdvanceNs(1'000'000);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(box.In(kStatusPort), lpt::kPicAnswer);
  EXPECT_EQ(box.CompletedTransfers(), 0u);

  const std::uint64_t release_ns = box.NowNs();
  box.Out(kControlPort, reg::kLowAddress | lpt::kRequestReleased);
  std::uint64_t finished_ns = 0;
  do finished_ns = box.NowNs();
  while (box.In(kStatusPort) & lpt::kPicAnswer);
  EXPECT_EQ(finished_ns, release_ns + 41000);
  EXPECT_EQ(box.TraceLines(), std::vector<std::string>{"2043000 reg 6 0x12"});
}

TEST_F(SimHandshake, RegisterNumberTravelsInControlBitsOneToThree) {
  for (std::uint8_t r = 0; r <= reg::kUpper8255Control; r += 2) {
    const std::size_t before = box.Trace().size();
    ASSERT_TRUE(Transfer(r, r).finished);
    ASSERT_GT(box.Trace().size(), before);
    EXPECT_EQ(box.Trace()[before].kind, sim::TraceKind::kReg);
    EXPECT_EQ(box.Trace()[before].number, r);
    EXPECT_EQ(box.Trace()[before].value, r);
  }
}

TEST_F(SimHandshake, DataAndControlPortsReadBackWhatThePcWrote) {
  box.Out(kDataPort, 0x5A);
  box.Out(kControlPort, 0x0B);
  EXPECT_EQ(box.In(kDataPort), 0x5A);
  EXPECT_EQ(box.In(kControlPort), 0x0B);
}

TEST_F(SimHandshake, PortsBesideTheBoxAreAnEmptyBusThatStillTakesTime) {
  for (const std::uint16_t port : {0x377, 0x37B, 0x278, 0x279, 0x27A, 0x0000, 0xFFFF}) {
    SCOPED_TRACE(port);
    const std::uint64_t t = box.NowNs();
    EXPECT_EQ(box.In(static_cast<std::uint16_t>(port)), 0xFF);
    box.Out(static_cast<std::uint16_t>(port), 0x00);  // a request line elsewhere is no request
    EXPECT_EQ(box.NowNs(), t + 2000);
  }
  box.AdvanceNs(1'000'000);
  EXPECT_EQ(box.In(kStatusPort), 0x00);
  EXPECT_EQ(box.CompletedTransfers(), 0u);
}

TEST_F(SimHandshake, BoxAnswersAtTheBaseItIsGiven) {
  box.SetPortBase(0x278);
  EXPECT_EQ(box.In(kStatusPort), 0xFF);
  box.Out(0x278, 0x33);
  box.Out(0x27A, reg::kData);
  while ((box.In(0x279) & lpt::kPicAnswer) == 0) {
  }
  box.Out(0x27A, reg::kData | lpt::kRequestReleased);
  while (box.In(0x279) & lpt::kPicAnswer) {
  }
  EXPECT_EQ(box.Trace().back().value, 0x33);

  // The three registers wrap round the 16-bit port space as the port instructions would.
  box.SetPortBase(0xFFFF);
  EXPECT_EQ(box.In(0x0000), 0x00);  // status
  EXPECT_EQ(box.In(0xFFFE), 0xFF);
}

TEST_F(SimHandshake, RealTimeModeDoesNotRunAheadOfTheWallClock) {
  box.SetMemoryTrace(false);
  box.SetRealtime(true);
  const auto wall_start = std::chrono::steady_clock::now();
  const std::uint64_t virtual_start = box.NowNs();
  while (box.NowNs() - virtual_start < 20'000'000) Transfer(reg::kStrobeDac, 0x20);
  const auto wall_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now() - wall_start)
                           .count();
  // The pace is checked once per virtual millisecond, so the wall clock may lag by one check.
  EXPECT_GE(wall_ns, 19'000'000);
}

TEST_F(SimHandshake, InstantModeIsTheDefault) {
  EXPECT_FALSE(box.realtime());
  const auto wall_start = std::chrono::steady_clock::now();
  box.AdvanceNs(3'600'000'000'000);  // an hour of virtual time
  EXPECT_LT(std::chrono::steady_clock::now() - wall_start, std::chrono::seconds(1));
}

}  // namespace
