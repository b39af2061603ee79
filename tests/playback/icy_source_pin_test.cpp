#include "playback/icy_source_pin.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "mp3_fixture.h"
#include "stream/chunk_pool.h"

namespace kestrune {
namespace {

constexpr int kChunk = 8192;

class FakeAllocator final : public MediaAllocator {
 public:
  explicit FakeAllocator(std::optional<std::int32_t> granted_size = std::nullopt)
      : granted_size_(granted_size) {}
  PinResult SetProperties(const AllocatorProperties& request,
                          AllocatorProperties& actual) override {
    asked = request;
    actual = request;
    if (granted_size_) {
      actual.buffer_size = *granted_size_;
    }
    return PinResult::kOk;
  }
  AllocatorProperties asked;

 private:
  std::optional<std::int32_t> granted_size_;
};

class FakeSample final : public MediaSample {
 public:
  FakeSample(std::size_t size, std::size_t carried) : bytes(size, 0xAB), length(carried) {}
  std::uint8_t* Pointer() override { return bytes.data(); }
  std::size_t Size() const override { return bytes.size(); }
  std::size_t ActualDataLength() const override { return length; }
  void SetActualDataLength(std::size_t value) override { length = value; }
  void SetSyncPoint(bool value) override { sync_point = value; }
  void SetDiscontinuity(bool value) override { discontinuity = value; }

  std::vector<std::uint8_t> bytes;
  std::size_t length;
  std::optional<bool> sync_point;
  std::optional<bool> discontinuity;
};

class IcySourcePinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ToneSettings tone;
    tone.milliseconds = 3000;
    mp3_ = testing::EncodeTone(tone);
    pool_ = ChunkPool::Create(kChunk, nullptr);
  }
  // Writes chunks until `count` complete ones wait in the pool.
  void FillTo(int count) {
    while (pool_->FilledCount() < count) {
      ASSERT_LT(next_ + kChunk, mp3_.size());
      pool_->WriteChunk(std::span(mp3_).subspan(next_, kChunk));
      next_ += kChunk;
    }
  }

  std::vector<std::uint8_t> mp3_;
  std::size_t next_ = 0;
  std::shared_ptr<ChunkPool> pool_;
};

TEST_F(IcySourcePinTest, OffersExactlyOneType) {
  FillTo(1);
  IcySourcePin pin(pool_);
  pin.SetFormatBlock(pool_->WaveFormat().Bytes());
  MediaType type;
  EXPECT_EQ(pin.GetMediaType(1, &type), PinResult::kNoMoreItems);
  EXPECT_EQ(pin.GetMediaType(-1, &type), PinResult::kInvalidArgument);
  EXPECT_EQ(pin.GetMediaType(0, nullptr), PinResult::kPointer);
  ASSERT_EQ(pin.GetMediaType(0, &type), PinResult::kOk);
  EXPECT_EQ(type.major_type, kMediaTypeAudio);
  EXPECT_EQ(type.subtype, kMediaSubtypeMpegLayer3);
  EXPECT_EQ(type.format_type, kFormatWaveFormatEx);
  EXPECT_TRUE(type.fixed_size_samples);
  EXPECT_FALSE(type.temporal_compression);
  EXPECT_EQ(type.sample_size, 0u);
  const auto block = pool_->WaveFormat().Bytes();
  EXPECT_EQ(type.format, std::vector<std::uint8_t>(block.begin(), block.end()));
}

TEST_F(IcySourcePinTest, ChecksTypesByTheirThreeIdentifiers) {
  IcySourcePin pin(pool_);
  MediaType mp3;
  mp3.major_type = kMediaTypeAudio;
  mp3.subtype = kMediaSubtypeMpegLayer3;
  mp3.format_type = kFormatWaveFormatEx;
  mp3.format = {1, 2, 3};  // the format block is not examined
  EXPECT_EQ(pin.CheckMediaType(&mp3), PinResult::kOk);
  MediaType pcm = mp3;
  pcm.subtype = kMediaSubtypePcm;
  EXPECT_EQ(pin.CheckMediaType(&pcm), PinResult::kFail);
  MediaType other_format = mp3;
  other_format.format_type = kMediaTypeAudio;
  EXPECT_EQ(pin.CheckMediaType(&other_format), PinResult::kFail);
  EXPECT_EQ(pin.CheckMediaType(nullptr), PinResult::kFail);
}

// AAC and Ogg streams are offered as their own subtypes, and only those are taken.
TEST_F(IcySourcePinTest, OffersTheStreamsFormat) {
  const struct {
    AudioCodec codec;
    const MediaGuid& subtype;
  } cases[] = {
      {AudioCodec::kAac, kMediaSubtypeAdtsAac},
      {AudioCodec::kVorbis, kMediaSubtypeOgg},
      {AudioCodec::kOpus, kMediaSubtypeOgg},
      {AudioCodec::kMp3, kMediaSubtypeMpegLayer3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.codec));
    IcySourcePin pin(pool_);
    StreamFormat format;
    format.codec = c.codec;
    pin.SetStreamFormat(format);
    MediaType type;
    ASSERT_EQ(pin.GetMediaType(0, &type), PinResult::kOk);
    EXPECT_EQ(type.subtype, c.subtype);
    EXPECT_EQ(pin.CheckMediaType(&type), PinResult::kOk);
    MediaType mp3 = type;
    mp3.subtype = kMediaSubtypeMpegLayer3;
    EXPECT_EQ(pin.CheckMediaType(&mp3) == PinResult::kOk, c.codec == AudioCodec::kMp3);
  }
}

TEST_F(IcySourcePinTest, DecideBufferSize) {
  FillTo(1);
  IcySourcePin pin(pool_);
  struct Case {
    AllocatorProperties request;
    std::optional<std::int32_t> granted;
    PinResult result;
    std::int32_t asked_buffers;
    std::int32_t asked_size;
  };
  const Case cases[] = {
      {{1, 4096, 1, 0}, std::nullopt, PinResult::kOk, 2, kChunk},
      {{4, 16384, 1, 0}, std::nullopt, PinResult::kOk, 4, 16384},
      {{2, kChunk, 1, 0}, kChunk - 1, PinResult::kFail, 2, kChunk},
  };
  for (const Case& c : cases) {
    FakeAllocator allocator(c.granted);
    AllocatorProperties request = c.request;
    EXPECT_EQ(pin.DecideBufferSize(allocator, request), c.result);
    EXPECT_EQ(allocator.asked.buffers, c.asked_buffers);
    EXPECT_EQ(allocator.asked.buffer_size, c.asked_size);
  }
  IcySourcePin no_pool(nullptr);
  FakeAllocator allocator;
  AllocatorProperties request;
  EXPECT_EQ(no_pool.DecideBufferSize(allocator, request), PinResult::kFail);
}

TEST_F(IcySourcePinTest, FillBuffer) {
  IcySourcePin pin(pool_);
  FakeSample empty(kChunk, 100);
  ASSERT_EQ(pin.FillBuffer(empty), PinResult::kOk);
  EXPECT_EQ(empty.length, 0u);
  EXPECT_EQ(std::count(empty.bytes.begin(), empty.bytes.begin() + 100, 0), 100)
      << "what the sample carried before is zeroed";
  EXPECT_EQ(empty.bytes[100], 0xAB);

  FillTo(3);
  FakeSample first(kChunk, kChunk);
  ASSERT_EQ(pin.FillBuffer(first), PinResult::kOk);
  EXPECT_GT(first.length, static_cast<std::size_t>(kChunk) - 1500) << "whole frames";
  EXPECT_LE(first.length, static_cast<std::size_t>(kChunk));
  EXPECT_EQ(first.sync_point, false);
  EXPECT_EQ(first.discontinuity, false) << "two chunks remain";
  FakeSample second(kChunk, 0);
  ASSERT_EQ(pin.FillBuffer(second), PinResult::kOk);
  EXPECT_EQ(second.discontinuity, true) << "one chunk remains";

  FakeSample no_memory(0, 0);
  EXPECT_EQ(pin.FillBuffer(no_memory), PinResult::kFail);
  IcySourcePin no_pool(nullptr);
  FakeSample sample(kChunk, 0);
  EXPECT_EQ(no_pool.FillBuffer(sample), PinResult::kFail);
}

}  // namespace
}  // namespace kestrune
