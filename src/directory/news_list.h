#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrune {

// The directory's news texts in answer order: 20 slots at first, grown in steps of 20. Filled by
// the refresh worker, then handed to the UI thread, which alone reads it from then on.
class NewsList {
 public:
  static constexpr std::int32_t kCapacityStep = 20;

  NewsList() { texts_.reserve(kCapacityStep); }

  // Appends the text; false only when the slots cannot be grown.
  bool Add(std::string text);

  std::int32_t Count() const { return static_cast<std::int32_t>(texts_.size()); }
  std::int32_t Capacity() const { return capacity_; }

  // The text at `index`, or an empty text when `index` is negative or not below Count().
  std::string Item(std::int32_t index) const;

 private:
  std::int32_t capacity_ = kCapacityStep;
  std::vector<std::string> texts_;
};

}  // namespace kestrune
