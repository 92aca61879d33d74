// SPDX-License-Identifier: GPL-3.0-or-later
// The box's watcher: told of every completed transfer, in the trace's order and at its times,
// and of the passing clock: in real-time mode every millisecond, in instant mode only while
// no transfer completes.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_observer.h"
#include "sim_fixture.h"

namespace {

class RecordingObserver final : public sim::SimObserver {
 public:
  struct Transfer {
    std::uint64_t time_ns;
    int reg;
    int value;
    std::uint8_t output;  // what the register's 8255 port drives when told
    bool operator==(const Transfer&) const = default;
  };

  explicit RecordingObserver(sim::SimulatedProgrammer& box) : box_(box) {}

  void TransferCompleted(std::uint64_t time_ns, std::uint8_t reg, std::uint8_t value) override {
    transfers.push_back({time_ns, reg, value, box_.Output(reg)});
  }
  void TimePassed(std::uint64_t now_ns) override { ticks.push_back(now_ns); }

  std::vector<Transfer> transfers;
  std::vector<std::uint64_t> ticks;

 private:
  sim::SimulatedProgrammer& box_;
};

using ObserverTest = SimTest;

TEST_F(ObserverTest, SeesEveryCompletedTransferWithItsEffectInPlace) {
  RecordingObserver observer(box);
  box.SetObserver(&observer);
  StartChips();
  Transfer(reg::kLowAddress, 0x03);
  Transfer(reg::kData, 0xA5);

  std::vector<RecordingObserver::Transfer> expected;
  for (const sim::TraceEvent& e : box.Trace()) {
    if (e.kind != sim::TraceKind::kReg) continue;
    const auto r = static_cast<std::uint8_t>(e.number);
    expected.push_back({e.time_ns, e.number, e.value, box.Output(r)});
  }
  ASSERT_EQ(expected.size(), 4u);
  EXPECT_EQ(observer.transfers, expected);
  box.SetObserver(nullptr);
}

TEST_F(ObserverTest, IsToldOfTheClockOncePerMillisecondWhileThePicHangs) {
  RecordingObserver observer(box);
  box.SetNoAnswer(0xFF);
  box.SetObserver(&observer);
  const std::uint64_t start = box.NowNs();
  for (int i = 0; i < 5500; ++i) box.In(kStatusPort);  // 5.5 ms of a wait that never ends
  EXPECT_TRUE(observer.transfers.empty());
  ASSERT_EQ(observer.ticks.size(), 5u);
  for (std::size_t i = 0; i < observer.ticks.size(); ++i)
    EXPECT_EQ(observer.ticks[i], start + (i + 1) * 1'000'000) << i;

  box.SetObserver(nullptr);
  for (int i = 0; i < 2000; ++i) box.In(kStatusPort);
  EXPECT_EQ(observer.ticks.size(), 5u);
}

// The time of the last completed transfer in the trace.
std::uint64_t LastTransferNs(const sim::SimulatedProgrammer& box) {
  std::uint64_t last = 0;
  for (const sim::TraceEvent& e : box.Trace())
    if (e.kind == sim::TraceKind::kReg) last = e.time_ns;
  return last;
}

TEST_F(ObserverTest, InInstantModeTheClockIsToldOnlyOnceTheTransfersStop) {
  RecordingObserver observer(box);
  box.SetObserver(&observer);
  StartChips();
  // 200 transfers, 17 ms of virtual time: each is news enough.
  for (int i = 0; i < 100; ++i) {
    Transfer(reg::kData, static_cast<std::uint8_t>(i));
    Transfer(reg::kStrobeDac, 0);
  }
  EXPECT_GT(box.NowNs(), 17'000'000u);
  EXPECT_TRUE(observer.ticks.empty());
  EXPECT_EQ(observer.transfers.size(), 202u);

  // Then the programmer goes silent and the link waits: a millisecond after the last transfer
  // the clock is told, and every millisecond from then on.
  const std::uint64_t last = LastTransferNs(box);
  box.SetNoAnswer(0xFF);
  for (int i = 0; i < 3500; ++i) box.In(kStatusPort);
  const std::uint64_t quiet_ms = (box.NowNs() - last) / 1'000'000;
  ASSERT_GE(quiet_ms, 3u);
  ASSERT_EQ(observer.ticks.size(), quiet_ms);
  for (std::size_t i = 0; i < observer.ticks.size(); ++i)
    EXPECT_EQ(observer.ticks[i], last + (i + 1) * 1'000'000) << i;

  // Back on the cable, the transfers take over again.
  box.SetNoAnswer(std::nullopt);
  const std::size_t ticks = observer.ticks.size();
  for (int i = 0; i < 50; ++i) Transfer(reg::kData, 0x55);
  EXPECT_EQ(observer.ticks.size(), ticks);
  box.SetObserver(nullptr);
}

TEST_F(ObserverTest, InRealTimeModeTheClockIsToldEveryMillisecondTransfersOrNot) {
  RecordingObserver observer(box);
  StartChips();
  box.SetRealtime(true);
  box.SetObserver(&observer);
  const std::uint64_t start = box.NowNs();
  while (box.NowNs() - start < 3'500'000) Transfer(reg::kData, 0xA5);
  ASSERT_EQ(observer.ticks.size(), 3u);
  for (std::size_t i = 0; i < observer.ticks.size(); ++i)
    EXPECT_EQ(observer.ticks[i], start + (i + 1) * 1'000'000) << i;
  box.SetObserver(nullptr);
}

}  // namespace
