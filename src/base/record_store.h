#pragma once

#include <cstddef>
#include <cstdint>

namespace tidewell {

// Records of one fixed size, numbered from 0, in memory that the build supplies: one block
// from malloc on the hosts; on MS-DOS, memory blocks that DOS gives outside the program's
// data segment, so that a table of records is bound by the memory the system has rather
// than by one segment. A record is read and written as a whole, by copy. Running out of
// memory is an answer, never a failure of the program. The store gives back all of its
// memory when it is released or goes.
class RecordStore {
 public:
  // A store of records of `recordSize` bytes (1 to 256), with no room yet.
  explicit RecordStore(std::size_t recordSize);
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;
  ~RecordStore();

  // Makes room for at least `count` records, keeping those held; the room added reads as
  // zero bytes. The store may take room for more at once (doubling on the hosts, whole
  // blocks on MS-DOS). False, with nothing changed, when the memory cannot be had.
  bool Reserve(std::size_t count);
  // Gives back all of the memory; no room is left.
  void Release();
  // How many records there is room for.
  std::size_t capacity() const { return capacity_; }
  // Copies record `index` (below capacity()) into the recordSize bytes at `record`.
  void Read(std::size_t index, void* record) const;
  // Copies the recordSize bytes at `record` into record `index` (below capacity()).
  void Write(std::size_t index, const void* record);

 private:
  std::size_t recordSize_;
  std::size_t capacity_ = 0;
#ifdef TIDEWELL_DOS
 public:
  // The memory blocks: each of this many paragraphs (4 KiB), holding whole records only, so
  // that no record straddles two blocks and each is reached by one copy. Blocks of one size
  // leave no gaps that another store could not use when one is given back.
  static constexpr std::uint16_t kBlockParagraphs = 0x100;
  // Enough blocks for all of the conventional memory there is.
  static constexpr std::size_t kMaxBlocks = 160;

 private:
  std::size_t perBlock_;  // records in a block
  std::uint16_t blocks_[kMaxBlocks] = {};
  std::size_t blockCount_ = 0;
#else
  unsigned char* bytes_ = nullptr;
#endif
};

}  // namespace tidewell
