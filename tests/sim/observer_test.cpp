// SPDX-License-Identifier: GPL-3.0-or-later
// The box's watcher: told of what it follows (every completed transfer, or a change of the
// outputs it names), in the trace's order and at its times; of the transfers every
// kTransfersPerGlance and at the first after it asked; and of the passing clock: in real-time
// mode every millisecond, in instant mode only while no transfer completes. The box keeps its
// last transfers for a watcher that hears of none.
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
  struct Output {
    std::uint64_t time_ns;
    int reg;
    int output;
    bool operator==(const Output&) const = default;
  };

  explicit RecordingObserver(sim::SimulatedProgrammer& box, Interest interest = {true, 0})
      : box_(box), interest_(interest) {}

  Interest Follows() const override { return interest_; }
  void TransferCompleted(std::uint64_t time_ns, std::uint8_t reg, std::uint8_t value) override {
    transfers.push_back({time_ns, reg, value, box_.Output(reg)});
    log.push_back("transfer");
  }
  void OutputChanged(std::uint64_t time_ns, std::uint8_t reg, std::uint8_t output) override {
    EXPECT_EQ(box_.Output(reg), output);
    outputs.push_back({time_ns, reg, output});
    log.push_back("output");
  }
  void TransfersPassed(std::uint64_t time_ns) override { glances.push_back(time_ns); }
  void TimePassed(std::uint64_t now_ns) override { ticks.push_back(now_ns); }

  std::vector<Transfer> transfers;
  std::vector<Output> outputs;
  std::vector<std::string> log;
  std::vector<std::uint64_t> glances;
  std::vector<std::uint64_t> ticks;

 private:
  sim::SimulatedProgrammer& box_;
  Interest interest_;
};

// The completed transfers of the trace, oldest first.
std::vector<sim::TransferRecord> TracedTransfers(const sim::SimulatedProgrammer& box) {
  std::vector<sim::TransferRecord> transfers;
  for (const sim::TraceEvent& e : box.Trace())
    if (e.kind == sim::TraceKind::kReg)
      transfers.push_back(
          {e.time_ns, static_cast<std::uint8_t>(e.number), static_cast<std::uint8_t>(e.value)});
  return transfers;
}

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
  RecordingObserver observer(box, {});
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
  RecordingObserver observer(box, {});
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

// An observer that follows no transfer hears of none: it is given a glance at the first
// transfer after it was set or asked for one, and at every kTransfersPerGlance-th, and finds
// the transfers in the box.
TEST_F(ObserverTest, AnObserverOfNoTransferGetsAGlanceEveryFewDozenAndFindsThemInTheBox) {
  StartChips();
  for (int i = 0; i < 5; ++i) Transfer(reg::kData, 0x11);
  RecordingObserver observer(box, {});
  box.SetObserver(&observer);
  const std::size_t first = TracedTransfers(box).size();
  for (int i = 0; i < 100; ++i) Transfer(reg::kData, static_cast<std::uint8_t>(i));
  EXPECT_TRUE(observer.transfers.empty());
  EXPECT_TRUE(observer.outputs.empty());

  const std::vector<sim::TransferRecord> traced = TracedTransfers(box);
  ASSERT_EQ(traced.size(), first + 100);
  ASSERT_EQ(box.CompletedTransfers(), traced.size());
  std::vector<std::uint64_t> expected{traced[first].time_ns};
  for (std::size_t n = first + 1; n <= traced.size(); ++n)
    if (n % sim::kTransfersPerGlance == 0) expected.push_back(traced[n - 1].time_ns);
  EXPECT_EQ(observer.glances, expected);

  // Asked for the next one, it hears of it at once, and of the one after that no more.
  observer.glances.clear();
  box.TellNextTransfer();
  const std::uint64_t next_glance =
      sim::kTransfersPerGlance - box.CompletedTransfers() % sim::kTransfersPerGlance;
  ASSERT_GT(next_glance, 2u);
  Transfer(reg::kData, 0x42);
  Transfer(reg::kData, 0x43);
  ASSERT_EQ(observer.glances.size(), 1u);
  EXPECT_EQ(observer.glances[0], TracedTransfers(box).at(traced.size()).time_ns);

  // The box keeps the last of them, newest first, as the trace has them.
  const std::vector<sim::TransferRecord> all = TracedTransfers(box);
  const std::vector<sim::TransferRecord> last = box.LastTransfers(6);
  ASSERT_EQ(last.size(), 6u);
  for (std::size_t i = 0; i < last.size(); ++i) EXPECT_EQ(last[i], all[all.size() - 1 - i]) << i;
  EXPECT_EQ(box.LastTransfers(100).size(), sim::SimulatedProgrammer::kTransfersKept);
  box.SetObserver(nullptr);
}

TEST_F(ObserverTest, TheBoxKeepsItsLastTransfersWithoutTraceOrObserver) {
  sim::SimulatedProgrammer quiet;
  EXPECT_TRUE(quiet.LastTransfers(6).empty());
  TransferOn(quiet, reg::kLower8255Control, reg::k8255AllOutputs);
  TransferOn(quiet, reg::kData, 0x5A);
  const std::vector<sim::TransferRecord> last = quiet.LastTransfers(6);
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[0].reg, reg::kData);
  EXPECT_EQ(last[0].value, 0x5A);
  EXPECT_EQ(last[1].reg, reg::kLower8255Control);
  EXPECT_EQ(last[1].value, reg::k8255AllOutputs);
  EXPECT_LT(last[1].time_ns, last[0].time_ns);
  EXPECT_LE(last[0].time_ns, quiet.NowNs());
}

// Told of a change of what the 8255 drives for the registers it follows, however it comes: a
// write, a mode word that clears the chip's outputs, a chip that stops driving. Never of a
// write that changes nothing, nor of a register it does not follow; and before the transfer
// itself.
TEST_F(ObserverTest, IsToldOfAChangeOfTheOutputsItFollowsOnly) {
  RecordingObserver observer(
      box, {true, static_cast<std::uint16_t>(1u << reg::kStrobeDac | 1u << reg::kData)});
  box.SetObserver(&observer);
  struct Step {
    std::uint8_t reg;
    std::uint8_t value;
    std::vector<RecordingObserver::Output> told;  // the times are filled in from the trace
  };
  const std::vector<Step> steps = {
      {reg::kStrobeDac, 0x30, {}},                         // the chips do not drive yet
      {reg::kLower8255Control, reg::k8255AllOutputs, {}},  // they start at 0
      {reg::kStrobeDac, 0x30, {{0, reg::kStrobeDac, 0x30}}},
      {reg::kStrobeDac, 0x30, {}},   // the same byte again
      {reg::kLowAddress, 0x01, {}},  // the upper chip does not drive
      {reg::kUpper8255Control, reg::k8255AllOutputs, {}},
      {reg::kLowAddress, 0x01, {}},  // not followed
      {reg::kData, 0xA5, {{0, reg::kData, 0xA5}}},
      {reg::kHighAddressVccRelays, 0x10, {}},
      {reg::kLower8255Control, reg::k8255AllOutputs, {{0, reg::kStrobeDac, 0x00}}},
      {reg::kStrobeDac, 0x10, {{0, reg::kStrobeDac, 0x10}}},
      {reg::kLower8255Control, 0x9B, {{0, reg::kStrobeDac, 0x00}}},  // inputs: drives nothing
      {reg::kStrobeDac, 0x20, {}},
      {reg::kUpper8255Control, 0x9B, {{0, reg::kData, 0x00}}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    observer.outputs.clear();
    observer.log.clear();
    ASSERT_TRUE(Transfer(steps[i].reg, steps[i].value).finished);
    std::vector<RecordingObserver::Output> told = steps[i].told;
    for (auto& t : told) t.time_ns = TracedTransfers(box).back().time_ns;
    EXPECT_EQ(observer.outputs, told);
    EXPECT_EQ(observer.log.back(), "transfer");
    EXPECT_EQ(observer.log.size(), told.size() + 1);
  }

  // An observer set while the outputs stand somewhere hears of them only once they change.
  RecordingObserver later(box, {false, static_cast<std::uint16_t>(1u << reg::kLowAddress)});
  box.SetObserver(&later);
  Transfer(reg::kUpper8255Control, reg::k8255AllOutputs);  // drives again, A0-A7 at 0: no change
  Transfer(reg::kLowAddress, 0x01);
  ASSERT_EQ(later.outputs.size(), 1u);
  EXPECT_EQ(later.outputs[0].reg, reg::kLowAddress);
  EXPECT_EQ(later.outputs[0].output, 0x01);
  EXPECT_TRUE(later.transfers.empty());
  box.SetObserver(nullptr);
}

}  // namespace
