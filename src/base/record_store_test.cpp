// The hosted builds' record store: records kept as the store grows, new room reading as
// zeros, and nothing left after a release.
#include "base/record_store.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace tidewell {
namespace {

TEST(RecordStoreTest, RecordsSurviveGrowthAndNewRoomIsZero) {
  RecordStore store(5);
  EXPECT_EQ(store.capacity(), 0u);
  ASSERT_TRUE(store.Reserve(3));
  ASSERT_GE(store.capacity(), 3u);
  for (std::size_t i = 0; i < store.capacity(); ++i) {
    const std::array<unsigned char, 5> record = {static_cast<unsigned char>(i), 1, 2, 3, 4};
    store.Write(i, record.data());
  }
  const std::size_t before = store.capacity();
  ASSERT_TRUE(store.Reserve(before + 1));
  ASSERT_GT(store.capacity(), before);
  std::array<unsigned char, 5> record{};
  for (std::size_t i = 0; i < before; ++i) {
    store.Read(i, record.data());
    EXPECT_EQ(record, (std::array<unsigned char, 5>{static_cast<unsigned char>(i), 1, 2, 3, 4}))
        << i;
  }
  for (std::size_t i = before; i < store.capacity(); ++i) {
    store.Read(i, record.data());
    EXPECT_EQ(record, (std::array<unsigned char, 5>{})) << i;
  }
  // Room already there is kept as it is.
  const std::size_t grown = store.capacity();
  ASSERT_TRUE(store.Reserve(1));
  EXPECT_EQ(store.capacity(), grown);

  store.Release();
  EXPECT_EQ(store.capacity(), 0u);
  ASSERT_TRUE(store.Reserve(1));
  store.Read(0, record.data());
  EXPECT_EQ(record, (std::array<unsigned char, 5>{}));
}

TEST(RecordStoreTest, RoomBeyondWhatMemoryCanHoldIsRefused) {
  RecordStore store(200);
  ASSERT_TRUE(store.Reserve(10));
  const std::size_t capacity = store.capacity();
  const std::array<unsigned char, 200> record{7};
  store.Write(9, record.data());
  EXPECT_FALSE(store.Reserve(SIZE_MAX / 100));
  EXPECT_EQ(store.capacity(), capacity);
  std::array<unsigned char, 200> read{};
  store.Read(9, read.data());
  EXPECT_EQ(read, record);
}

}  // namespace
}  // namespace tidewell
