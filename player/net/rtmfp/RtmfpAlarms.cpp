/*
 * Keeps alarms in a multimap ordered by deadline and fires the due ones when the host calls
 * runDue. The list owns its alarms while they are scheduled, and each alarm points back to the
 * list and to its own map position, which schedule and unschedule keep in step.
 */
#include "player/net/rtmfp/RtmfpAlarms.h"

#include <vector>

namespace tuvo {

void RtmfpAlarm::cancel() {
  cancelled_ = true;
  // Must come last: erasing the entry may drop the final reference to this alarm.
  if (list_ && scheduled_) list_->unschedule(*this);
}

void RtmfpAlarm::moveTo(uint64_t deadline) {
  if (!list_) return;
  cancelled_ = false;
  list_->schedule(*this, deadline);
}

RtmfpAlarmList::~RtmfpAlarmList() { cancelAll(); }

void RtmfpAlarmList::cancelAll() {
  auto alarms = std::move(alarms_);
  alarms_.clear();
  for (auto& [deadline, alarm] : alarms) {
    // Holders may outlive the list, so each alarm is detached; a later moveTo then does nothing.
    alarm->scheduled_ = false;
    alarm->cancelled_ = true;
    alarm->list_ = nullptr;
    alarm->callback_ = nullptr;
  }
}

std::shared_ptr<RtmfpAlarm> RtmfpAlarmList::add(uint64_t delay, uint64_t period, RtmfpAlarm::Callback callback) {
  if (!callback) return nullptr;
  auto alarm = std::make_shared<RtmfpAlarm>();
  alarm->list_ = this;
  alarm->callback_ = std::move(callback);
  alarm->period_ = period;
  schedule(*alarm, clock_() + delay);
  return alarm;
}

void RtmfpAlarmList::schedule(RtmfpAlarm& alarm, uint64_t deadline) {
  std::shared_ptr<RtmfpAlarm> self;
  if (alarm.scheduled_) {
    // Holds a reference across the erase, which could otherwise destroy the alarm being moved.
    self = alarm.position_->second;
    alarms_.erase(alarm.position_);
  } else {
    self = alarm.shared_from_this();
  }
  std::optional<uint64_t> before = earliest();
  alarm.deadline_ = deadline;
  alarm.position_ = alarms_.emplace(deadline, self);
  alarm.scheduled_ = true;
  if (onChanged && (!before || deadline < *before)) onChanged();
}

void RtmfpAlarmList::unschedule(RtmfpAlarm& alarm) {
  if (!alarm.scheduled_) return;
  alarm.scheduled_ = false;
  alarms_.erase(alarm.position_);
}

std::optional<uint64_t> RtmfpAlarmList::earliest() const {
  if (alarms_.empty()) return std::nullopt;
  return alarms_.begin()->first;
}

size_t RtmfpAlarmList::runDue() {
  uint64_t now = clock_();
  std::vector<std::shared_ptr<RtmfpAlarm>> due;
  // Collected first, because callbacks may change the map.
  for (auto it = alarms_.begin(); it != alarms_.end() && it->first <= now; ++it) due.push_back(it->second);
  size_t fired = 0;
  for (auto& alarm : due) {
    // An earlier callback may have cancelled or postponed this one.
    if (!alarm->scheduled_ || alarm->deadline_ > now) continue;
    unschedule(*alarm);
    ++alarm->count_;
    ++fired;
    auto callback = alarm->callback_;
    if (callback) callback(*alarm);
    // Counts from now, not the old deadline: due at 1000 with period 500 but run at 1030, it
    // returns at 1530.
    if (!alarm->cancelled_ && !alarm->scheduled_ && alarm->period_ > 0 && alarm->list_) schedule(*alarm, now + alarm->period_);
  }
  return fired;
}

}  // namespace tuvo
