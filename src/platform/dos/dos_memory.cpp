// The record store of the MS-DOS build: memory blocks that DOS gives (function 48h) outside
// the program's data segment, each of one size, added one at a time as the records grow
// and given back (49h) when the store is released. The records are reached by far copies:
// a block's segment, and the record's offset within the block.
#include "base/record_store.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_interrupts.h"

namespace tidewell {

namespace {

constexpr std::size_t kBlockBytes = std::size_t{RecordStore::kBlockParagraphs} * 16;

// Zero bytes, copied over a new block.
const unsigned char kZeros[512] = {};

using platform::dos::DosFunction;

// A register block for a memory function: AH only, as these take no address of the data.
DosRegisters MemoryCall(DosFunction function) {
  DosRegisters registers;
  registers.eax = static_cast<std::uint32_t>(function) << 8;
  return registers;
}

// The 16-bit offset of an object of the data segment, as a far copy takes it.
std::uint16_t Offset(const void* address) {
  return static_cast<std::uint16_t>(platform::dos::Offset(address));
}

// A new block of kBlockParagraphs paragraphs, zero-filled; 0 when DOS has none.
std::uint16_t AllocateBlock() {
  DosRegisters registers = MemoryCall(DosFunction::kAllocate);
  registers.ebx = RecordStore::kBlockParagraphs;
  tidewell_dos_int21(&registers);
  if (platform::dos::Failed(registers)) return 0;
  const auto segment = static_cast<std::uint16_t>(registers.eax);
  for (std::size_t at = 0; at < kBlockBytes; at += sizeof kZeros) {
    tidewell_dos_far_copy(segment, static_cast<std::uint16_t>(at), tidewell_dos_data_segment,
                          Offset(kZeros), sizeof kZeros);
  }
  return segment;
}

// Gives a block back to DOS.
void FreeBlock(std::uint16_t segment) {
  DosRegisters registers = MemoryCall(DosFunction::kFreeBlock);
  registers.es = segment;
  tidewell_dos_int21(&registers);
}

}  // namespace

RecordStore::RecordStore(std::size_t recordSize)
    : recordSize_(recordSize), perBlock_(kBlockBytes / recordSize) {}

RecordStore::~RecordStore() { Release(); }

bool RecordStore::Reserve(std::size_t count) {
  if (count <= capacity_) return true;
  const std::size_t needed = (count + perBlock_ - 1) / perBlock_;
  if (needed > kMaxBlocks) return false;
  const std::size_t had = blockCount_;
  while (blockCount_ < needed) {
    const std::uint16_t segment = AllocateBlock();
    if (segment == 0) {
      while (blockCount_ > had) FreeBlock(blocks_[--blockCount_]);
      return false;
    }
    blocks_[blockCount_++] = segment;
  }
  capacity_ = blockCount_ * perBlock_;
  return true;
}

void RecordStore::Release() {
  while (blockCount_ > 0) FreeBlock(blocks_[--blockCount_]);
  capacity_ = 0;
}

void RecordStore::Read(std::size_t index, void* record) const {
  tidewell_dos_far_copy(tidewell_dos_data_segment, Offset(record), blocks_[index / perBlock_],
                        static_cast<std::uint16_t>(index % perBlock_ * recordSize_),
                        static_cast<std::uint16_t>(recordSize_));
}

void RecordStore::Write(std::size_t index, const void* record) {
  tidewell_dos_far_copy(
      blocks_[index / perBlock_], static_cast<std::uint16_t>(index % perBlock_ * recordSize_),
      tidewell_dos_data_segment, Offset(record), static_cast<std::uint16_t>(recordSize_));
}

}  // namespace tidewell
