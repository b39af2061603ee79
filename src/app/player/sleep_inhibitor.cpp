/*
 * Turns touches from any thread into one inhibition, acquired by a queued call on this object's
 * thread.
 */
#include "app/player/sleep_inhibitor.h"

namespace kestrune {

SleepInhibitor::SleepInhibitor(std::unique_ptr<InhibitBackend> backend)
    : backend_(std::move(backend)) {}

SleepInhibitor::~SleepInhibitor() {
  Release();
}

void SleepInhibitor::Touch() {
  // Only the touch that flips the flag queues a call; repeated ones cost one atomic exchange.
  if (!wanted_.exchange(true, std::memory_order_acq_rel)) {
    QMetaObject::invokeMethod(
        this, [this] { AcquireIfWanted(); }, Qt::QueuedConnection);
  }
}

void SleepInhibitor::AcquireIfWanted() {
  // Touch, release, touch may queue two calls; held_ stops the second from acquiring again.
  if (wanted_.load(std::memory_order_acquire) && !held_ && backend_) {
    backend_->Acquire();
    held_ = true;
  }
}

void SleepInhibitor::Release() {
  wanted_.store(false, std::memory_order_release);
  if (held_ && backend_) {
    backend_->Release();
  }
  held_ = false;
}

}  // namespace kestrune
