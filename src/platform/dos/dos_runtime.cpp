// The few C library and compiler support routines the MS-DOS program needs, with no C
// library to take them from: memory copies, a heap in the data segment, 64-bit division,
// floor and fmod, and the C++ runtime's hooks. Compiled with -fno-builtin, so that the
// copy loops are not turned back into calls of themselves.

#include <cstddef>
#include <cstdint>

extern "C" {

// The end of bss, where the heap begins, and the heap's end, where the stack's room begins
// (from the linker script).
extern char __heap_start[];
extern char __heap_end[];

void* memcpy(void* destination, const void* source, std::size_t count) {
  auto* to = static_cast<unsigned char*>(destination);
  const auto* from = static_cast<const unsigned char*>(source);
  while (count-- > 0) *to++ = *from++;
  return destination;
}

void* memmove(void* destination, const void* source, std::size_t count) {
  auto* to = static_cast<unsigned char*>(destination);
  const auto* from = static_cast<const unsigned char*>(source);
  if (to < from) {
    while (count-- > 0) *to++ = *from++;
  } else {
    while (count > 0) {
      --count;
      to[count] = from[count];
    }
  }
  return destination;
}

void* memset(void* destination, int value, std::size_t count) {
  auto* to = static_cast<unsigned char*>(destination);
  while (count-- > 0) *to++ = static_cast<unsigned char>(value);
  return destination;
}

int memcmp(const void* a, const void* b, std::size_t count) {
  const auto* left = static_cast<const unsigned char*>(a);
  const auto* right = static_cast<const unsigned char*>(b);
  for (std::size_t i = 0; i < count; ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  }
  return 0;
}

void* memchr(const void* memory, int value, std::size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(memory);
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] == static_cast<unsigned char>(value)) return const_cast<unsigned char*>(bytes + i);
  }
  return nullptr;
}

std::size_t strlen(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

}  // extern "C"

namespace {

// The heap: blocks from __heap_start up to __heap_end, each a header and its bytes, found by
// walking the sizes. It holds the few texts the run forms from the command tail; the
// tables live in memory blocks of DOS's (dos_memory.cpp).

struct BlockHeader {
  std::uint16_t size;  // of the whole block, header included, a multiple of 4
  std::uint16_t free;
};
constexpr std::size_t kHeaderSize = sizeof(BlockHeader);

bool heap_ready = false;

BlockHeader* HeapBegin() { return reinterpret_cast<BlockHeader*>(__heap_start); }
#ifdef TIDEWELL_DOS_TEST_HEAP_BYTES
// A test build's heap: only its first bytes, so that the first texts exhaust it.
BlockHeader* HeapEnd() {
  return reinterpret_cast<BlockHeader*>(__heap_start + TIDEWELL_DOS_TEST_HEAP_BYTES);
}
#else
BlockHeader* HeapEnd() { return reinterpret_cast<BlockHeader*>(__heap_end); }
#endif
BlockHeader* Next(BlockHeader* block) {
  return reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(block) + block->size);
}

void PrepareHeap() {
  if (heap_ready) return;
  heap_ready = true;
  BlockHeader* first = HeapBegin();
  first->size = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(HeapEnd()) -
                                           reinterpret_cast<std::uintptr_t>(first));
  first->free = 1;
}

// Joins the free blocks that follow a free block to it.
void Coalesce(BlockHeader* block) {
  while (true) {
    BlockHeader* next = Next(block);
    if (next >= HeapEnd() || next->free == 0) return;
    block->size = static_cast<std::uint16_t>(block->size + next->size);
  }
}

// The block size for `bytes` of payload; 0 when it cannot be had at all.
std::size_t BlockSizeFor(std::size_t bytes) {
  if (bytes > reinterpret_cast<std::uintptr_t>(HeapEnd())) return 0;
  return (bytes + kHeaderSize + 3) & ~std::size_t{3};
}

// Cuts a block to `size`, making the rest a free block when it is big enough for one.
void Split(BlockHeader* block, std::size_t size) {
  if (block->size - size < 2 * kHeaderSize) return;
  auto* rest = reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(block) + size);
  rest->size = static_cast<std::uint16_t>(block->size - size);
  rest->free = 1;
  block->size = static_cast<std::uint16_t>(size);
}

}  // namespace

extern "C" {

void* malloc(std::size_t bytes) {
  PrepareHeap();
  const std::size_t size = BlockSizeFor(bytes);
  if (size == 0) return nullptr;
  for (BlockHeader* block = HeapBegin(); block < HeapEnd(); block = Next(block)) {
    if (block->free == 0) continue;
    Coalesce(block);
    if (block->size < size) continue;
    Split(block, size);
    block->free = 0;
    return reinterpret_cast<char*>(block) + kHeaderSize;
  }
  return nullptr;  // exhausted: the callers report failure 14
}

void free(void* memory) {
  if (memory == nullptr) return;
  auto* block = reinterpret_cast<BlockHeader*>(static_cast<char*>(memory) - kHeaderSize);
  block->free = 1;
  Coalesce(block);
}

void* realloc(void* memory, std::size_t bytes) {
  if (memory == nullptr) return malloc(bytes);
  auto* block = reinterpret_cast<BlockHeader*>(static_cast<char*>(memory) - kHeaderSize);
  const std::size_t size = BlockSizeFor(bytes);
  if (size == 0) return nullptr;
  // Grows in place over the free blocks that follow, when they are enough.
  const std::uint16_t had = block->size;
  block->free = 1;
  Coalesce(block);
  block->free = 0;
  if (block->size >= size) {
    Split(block, size);
    return memory;
  }
  Split(block, had);
  void* moved = malloc(bytes);
  if (moved == nullptr) return nullptr;  // the old block stays as it was
  memcpy(moved, memory, had - kHeaderSize);
  free(memory);
  return moved;
}

// 64-bit division, which the compiler calls for 32-bit code: shift and subtract.
std::uint64_t __udivmoddi4(std::uint64_t dividend, std::uint64_t divisor,
                           std::uint64_t* remainder) {
  std::uint64_t quotient = 0;
  std::uint64_t rest = 0;
  for (int bit = 63; bit >= 0; --bit) {
    rest = (rest << 1) | ((dividend >> bit) & 1);
    if (rest >= divisor) {
      rest -= divisor;
      quotient |= std::uint64_t{1} << bit;
    }
  }
  if (remainder != nullptr) *remainder = rest;
  return quotient;
}

std::uint64_t __udivdi3(std::uint64_t dividend, std::uint64_t divisor) {
  return __udivmoddi4(dividend, divisor, nullptr);
}

std::uint64_t __umoddi3(std::uint64_t dividend, std::uint64_t divisor) {
  std::uint64_t rest = 0;
  __udivmoddi4(dividend, divisor, &rest);
  return rest;
}

std::int64_t __divdi3(std::int64_t dividend, std::int64_t divisor) {
  const bool negative = (dividend < 0) != (divisor < 0);
  const std::uint64_t a = dividend < 0 ? 0 - static_cast<std::uint64_t>(dividend)
                                       : static_cast<std::uint64_t>(dividend);
  const std::uint64_t b =
      divisor < 0 ? 0 - static_cast<std::uint64_t>(divisor) : static_cast<std::uint64_t>(divisor);
  const std::uint64_t quotient = __udivmoddi4(a, b, nullptr);
  return static_cast<std::int64_t>(negative ? 0 - quotient : quotient);
}

std::int64_t __moddi3(std::int64_t dividend, std::int64_t divisor) {
  const std::uint64_t a = dividend < 0 ? 0 - static_cast<std::uint64_t>(dividend)
                                       : static_cast<std::uint64_t>(dividend);
  const std::uint64_t b =
      divisor < 0 ? 0 - static_cast<std::uint64_t>(divisor) : static_cast<std::uint64_t>(divisor);
  std::uint64_t rest = 0;
  __udivmoddi4(a, b, &rest);
  return static_cast<std::int64_t>(dividend < 0 ? 0 - rest : rest);
}

// The largest integer not above x, exactly, from the bits of the double.
double floor(double x) {
  std::uint64_t bits = __builtin_bit_cast(std::uint64_t, x);
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  const bool negative = (bits >> 63) != 0;
  if (exponent >= 52) return x;  // already an integer, an infinity or NaN
  if (exponent < 0) {
    if (x == 0.0) return x;
    return negative ? -1.0 : 0.0;
  }
  const std::uint64_t fraction = (std::uint64_t{1} << (52 - exponent)) - 1;
  if ((bits & fraction) == 0) return x;
  bits &= ~fraction;
  const double truncated = __builtin_bit_cast(double, bits);
  return negative ? truncated - 1.0 : truncated;
}

// The remainder of x / y with the sign of x, by the x87's partial remainder.
double fmod(double x, double y) {
  double result;
  asm("1: fprem\n\t"
      "fnstsw %%ax\n\t"
      "sahf\n\t"
      "jp 1b"
      : "=t"(result)
      : "0"(x), "u"(y)
      : "ax", "cc");
  return result;
}

// Ends the program (start-up code) with the exit code, putting back what it found: DOS's
// interrupt-key checking, its transfer record and the x87's control word.
[[noreturn]] void tidewell_dos_exit(std::uint8_t code);

// Ends the program at once with exit code 255.
[[noreturn]] void tidewell_dos_abandon() { tidewell_dos_exit(0xFF); }

// The C++ runtime's hooks. A call of a pure virtual function cannot happen in a complete
// object; should it, the program is abandoned.
void __cxa_pure_virtual() { tidewell_dos_abandon(); }

// Destructors of static objects are not run at exit: the program's static objects hold
// nothing that DOS does not take back when the program ends.
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }
void* __dso_handle = nullptr;

}  // extern "C"

void operator delete(void* memory) noexcept { free(memory); }
void operator delete(void* memory, std::size_t) noexcept { free(memory); }

// The library's checks of a position out of range, which raise an exception in a hosted
// build, abandon the program: none of the program's own calls passes such a position.
namespace std {
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { tidewell_dos_abandon(); }
}  // namespace std
