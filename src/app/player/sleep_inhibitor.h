#pragma once

#include <QObject>

#include <atomic>
#include <memory>

namespace kestrune {

// Something that can keep the desktop from going to sleep (or blanking) while it is held.
// Acquire and Release alternate and run on the UI thread; neither may fail loudly.
class InhibitBackend {
 public:
  virtual ~InhibitBackend() = default;
  virtual void Acquire() = 0;
  virtual void Release() = 0;
};

// The stream session's "keep the machine awake" hook. The session and graph threads call
// Touch() while a station plays; the first touch asks the UI thread to acquire the inhibition,
// and the window releases it when the player stops or its session ends. A touch that arrives
// after the release (a late queued request) does not take it again.
//
// Touch() is safe from any thread; the rest belongs to the thread this object lives on, which
// must outlive every thread that touches it.
class SleepInhibitor final : public QObject {
 public:
  explicit SleepInhibitor(std::unique_ptr<InhibitBackend> backend);
  ~SleepInhibitor() override;

  void Touch();
  void Release();
  bool Held() const { return held_; }

 private:
  void AcquireIfWanted();

  const std::unique_ptr<InhibitBackend> backend_;
  std::atomic<bool> wanted_{false};  // set by Touch, cleared by Release
  bool held_ = false;                // UI thread only
};

}  // namespace kestrune
