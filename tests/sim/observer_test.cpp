// The box's watcher: told of every completed transfer, in the trace's order and at its times,
// and of the passing clock even while no transfer completes.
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

}  // namespace
