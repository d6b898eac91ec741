#pragma once

// The alarms that drive every RTMFP time-out, on the host's millisecond
// clock. An alarm fires once its deadline has come; a periodic one comes
// back after its period unless its callback moved or cancelled it. The list
// tells its owner when the earliest deadline moved earlier, so the host can
// wake in time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tuvo {

class RtmfpAlarmList;

class RtmfpAlarm : public std::enable_shared_from_this<RtmfpAlarm> {
 public:
  using Callback = std::function<void(RtmfpAlarm&)>;

  void cancel();
  // Schedules the alarm at an absolute time (also from its own callback).
  void moveTo(uint64_t deadline);
  bool scheduled() const { return scheduled_; }
  bool cancelled() const { return cancelled_; }
  uint64_t deadline() const { return deadline_; }
  // How many times it has fired.
  uint32_t count() const { return count_; }
  uint64_t period() const { return period_; }
  void setPeriod(uint64_t period) { period_ = period; }

 private:
  friend class RtmfpAlarmList;
  RtmfpAlarmList* list_ = nullptr;
  Callback callback_;
  uint64_t deadline_ = 0;
  uint64_t period_ = 0;
  uint32_t count_ = 0;
  bool scheduled_ = false;
  bool cancelled_ = false;
  std::multimap<uint64_t, std::shared_ptr<RtmfpAlarm>>::iterator position_;
};

class RtmfpAlarmList {
 public:
  explicit RtmfpAlarmList(std::function<uint64_t()> clock) : clock_(std::move(clock)) {}
  ~RtmfpAlarmList();

  // First after `delay` ms, then every `period` ms (0: once).
  std::shared_ptr<RtmfpAlarm> add(uint64_t delay, uint64_t period, RtmfpAlarm::Callback callback);
  // Fires every alarm due now; an alarm its callback makes due again fires
  // on the next call. Returns the count fired.
  size_t runDue();
  std::optional<uint64_t> earliest() const;
  size_t size() const { return alarms_.size(); }
  void cancelAll();

  // Called when the earliest deadline changed.
  std::function<void()> onChanged;

 private:
  friend class RtmfpAlarm;
  void schedule(RtmfpAlarm& alarm, uint64_t deadline);
  void unschedule(RtmfpAlarm& alarm);

  std::function<uint64_t()> clock_;
  std::multimap<uint64_t, std::shared_ptr<RtmfpAlarm>> alarms_;
};

}  // namespace tuvo
