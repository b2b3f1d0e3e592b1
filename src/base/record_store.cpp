// The record store of the hosted builds: one block from malloc, doubled as it grows.
#include "base/record_store.h"

#include <cstdlib>
#include <cstring>

namespace tidewell {

RecordStore::RecordStore(std::size_t recordSize) : recordSize_(recordSize) {}

RecordStore::~RecordStore() { Release(); }

bool RecordStore::Reserve(std::size_t count) {
  if (count <= capacity_) return true;
  std::size_t capacity = capacity_ < 32 ? 32 : capacity_ * 2;
  if (capacity < count) capacity = count;
  if (capacity > SIZE_MAX / recordSize_) return false;
  // realloc, not new: exhausted memory is an answer here, never an exception.
  auto* grown = static_cast<unsigned char*>(std::realloc(bytes_, capacity * recordSize_));
  if (grown == nullptr) return false;
  std::memset(grown + capacity_ * recordSize_, 0, (capacity - capacity_) * recordSize_);
  bytes_ = grown;
  capacity_ = capacity;
  return true;
}

void RecordStore::Release() {
  std::free(bytes_);
  bytes_ = nullptr;
  capacity_ = 0;
}

void RecordStore::Read(std::size_t index, void* record) const {
  std::memcpy(record, bytes_ + index * recordSize_, recordSize_);
}

void RecordStore::Write(std::size_t index, const void* record) {
  std::memcpy(bytes_ + index * recordSize_, record, recordSize_);
}

}  // namespace tidewell
