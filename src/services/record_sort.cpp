// SortRecords: an in-place quicksort of fixed-size records by one typed key.
// The parameters of the running call sit in one fixed record, so the
// recursion passes only its two bounds; records change places byte by byte,
// so no buffer for a record is needed however large the records are. Each
// partition recurses into its smaller part and goes on with the larger one
// in the same call, so the recursion is at most log2(count) deep whatever
// the order; the parts are disjoint, so the result is the same as sorting
// both by recursion in turn. Keys already strictly in order are left as
// they are after one pass over them.
//
// Numbers are read byte by byte (little-endian, no alignment assumed) and
// wide keys are compared as two 32-bit halves, so the 16-bit build needs
// neither 64-bit helpers nor a floating-point runtime.

#include "services/record_sort.h"

#include "services/services.h"

namespace {

enum Ordering : int8_t { Less = -1, Equal = 0, Greater = 1 };

typedef Ordering (*KeyComparison)(const uint8_t* a, const uint8_t* b);

// The running call's parameters, set at its start and only read after.
struct SortState {
  uint8_t* firstRecord;
  uint32_t recordSize;
  uint16_t keyLength;
  uint16_t keyOffset;
  KeyComparison compareKeys;
  // The result of CompareKeys(record, pivot) on which each scan moves on;
  // any other result stops it.
  Ordering upwardPasses;
  Ordering downwardPasses;
  uint16_t depth;     // SortRange calls open now
  uint16_t deepest;   // the most open at once in this call
  bool foundInOrder;  // this call's keys were strictly in order
};

SortState sort;

uint32_t ReadLittleEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

Ordering CompareUnsigned(uint32_t a, uint32_t b) {
  if (a < b) return Less;
  if (a > b) return Greater;
  return Equal;
}

Ordering CompareSigned(int32_t a, int32_t b) {
  if (a < b) return Less;
  if (a > b) return Greater;
  return Equal;
}

constexpr uint8_t FoldLetter(uint8_t character) {
  if (character >= 'a' && character <= 'z') return character - 32;
  return character;
}

Ordering CompareText(const uint8_t* a, const uint8_t* b) {
  for (uint16_t i = 0; i < sort.keyLength; ++i) {
    uint8_t left = FoldLetter(a[i]);
    uint8_t right = FoldLetter(b[i]);
    if (left != right) return left < right ? Less : Greater;
  }
  return Equal;
}

Ordering CompareInteger(const uint8_t* a, const uint8_t* b) {
  int16_t left = static_cast<int16_t>(a[0] | a[1] << 8);
  int16_t right = static_cast<int16_t>(b[0] | b[1] << 8);
  return CompareSigned(left, right);
}

Ordering CompareLong(const uint8_t* a, const uint8_t* b) {
  return CompareSigned(static_cast<int32_t>(ReadLittleEndian32(a)),
                       static_cast<int32_t>(ReadLittleEndian32(b)));
}

// Signed two's complement of 64 bits: the high halves decide as signed
// numbers, equal high halves leave it to the low halves as unsigned ones.
Ordering CompareLongLong(const uint8_t* a, const uint8_t* b) {
  Ordering high = CompareSigned(static_cast<int32_t>(ReadLittleEndian32(a + 4)),
                                static_cast<int32_t>(ReadLittleEndian32(b + 4)));
  if (high != Equal) return high;
  return CompareUnsigned(ReadLittleEndian32(a), ReadLittleEndian32(b));
}

// IEEE 754 reals by their bits: a clear sign bit is the greater; with both
// clear the bit patterns compare as unsigned numbers, with both set in
// reverse. This is their numeric order, with -0 before +0.
Ordering CompareRealBits(uint32_t highA, uint32_t lowA, uint32_t highB, uint32_t lowB) {
  bool negativeA = (highA & 0x80000000u) != 0;
  bool negativeB = (highB & 0x80000000u) != 0;
  if (negativeA != negativeB) return negativeA ? Less : Greater;
  Ordering bits = CompareUnsigned(highA, highB);
  if (bits == Equal) bits = CompareUnsigned(lowA, lowB);
  if (negativeA) return static_cast<Ordering>(-bits);
  return bits;
}

Ordering CompareSingle(const uint8_t* a, const uint8_t* b) {
  return CompareRealBits(ReadLittleEndian32(a), 0, ReadLittleEndian32(b), 0);
}

Ordering CompareDouble(const uint8_t* a, const uint8_t* b) {
  return CompareRealBits(ReadLittleEndian32(a + 4), ReadLittleEndian32(a),
                         ReadLittleEndian32(b + 4), ReadLittleEndian32(b));
}

// Picks the comparison for `keyType`; false for a value that names no key.
bool ChooseComparison(int16_t keyType) {
  switch (keyType) {
    case IntegerKey:
      sort.compareKeys = CompareInteger;
      sort.keyLength = 2;
      return true;
    case LongKey:
      sort.compareKeys = CompareLong;
      sort.keyLength = 4;
      return true;
    case SingleKey:
      sort.compareKeys = CompareSingle;
      sort.keyLength = 4;
      return true;
    case DoubleKey:
      sort.compareKeys = CompareDouble;
      sort.keyLength = 8;
      return true;
    case LongLongKey:
      sort.compareKeys = CompareLongLong;
      sort.keyLength = 8;
      return true;
    default:
      if (keyType < 1) return false;
      sort.compareKeys = CompareText;
      sort.keyLength = static_cast<uint16_t>(keyType);
      return true;
  }
}

uint8_t* RecordAt(int32_t index) {
  return sort.firstRecord + static_cast<uint32_t>(index) * sort.recordSize;
}

Ordering CompareRecords(int32_t index, int32_t pivot) {
  return sort.compareKeys(RecordAt(index) + sort.keyOffset, RecordAt(pivot) + sort.keyOffset);
}

void ExchangeRecords(int32_t first, int32_t second) {
  uint8_t* a = RecordAt(first);
  uint8_t* b = RecordAt(second);
  for (uint32_t i = 0; i < sort.recordSize; ++i) {
    uint8_t byte = a[i];
    a[i] = b[i];
    b[i] = byte;
  }
}

// Quicksort of records lo to hi with the middle record as the pivot. `p`
// follows the pivot record through the exchanges, so every scan of this
// partition compares with the same record.
void SortRange(int32_t lo, int32_t hi) {
  if (++sort.depth > sort.deepest) sort.deepest = sort.depth;
  while (lo < hi) {
    int32_t i = lo;
    int32_t j = hi;
    int32_t p = (lo + hi) / 2;
    for (;;) {
      while (CompareRecords(i, p) == sort.upwardPasses && i < hi)
        ++i;
      while (CompareRecords(j, p) == sort.downwardPasses && j > lo)
        --j;
      if (i > j) break;
      if (i < j) {
        if (p == i) {
          p = j;
        } else if (p == j) {
          p = i;
        }
        ExchangeRecords(i, j);
      }
      ++i;
      --j;
      if (i > j) break;
    }
    // lo..j and i..hi are left to sort (j < i): the smaller by recursion,
    // the larger by this loop.
    if (j - lo < hi - i) {
      if (lo < j) SortRange(lo, j);
      lo = i;
    } else {
      if (i < hi) SortRange(i, hi);
      hi = j;
    }
  }
  --sort.depth;
}

// FoldLetter of every byte, looked up: the check below folds every byte of
// every key, and a look-up is fewer instructions than the test.
struct FoldTable {
  uint8_t folded[256];
  constexpr FoldTable() : folded() {
    for (uint16_t i = 0; i < 256; ++i)
      folded[i] = FoldLetter(static_cast<uint8_t>(i));
  }
};
constexpr FoldTable foldTable;

// A text key of `Length` bytes (at most 4) with its letters folded, as one
// number that orders as CompareText orders the keys.
template <uint16_t Length>
uint32_t FoldedKey(const uint8_t* key) {
  uint32_t value = 0;
  for (uint16_t i = 0; i < Length; ++i)
    value = value << 8 | foldTable.folded[key[i]];
  return value;
}

// The check below for short text keys: each key read once, as a number,
// and compared with the one before; one loop for each order, with a 16-bit
// count, so the loop holds nothing but the keys.
template <uint16_t Length, bool Ascending>
bool TextKeysStrictlyInOrder(const uint8_t* key, uint16_t count) {
  uint16_t step = static_cast<uint16_t>(sort.recordSize);
  uint32_t previous = FoldedKey<Length>(key);
  for (uint16_t left = static_cast<uint16_t>(count - 1); left != 0; --left) {
    key += step;
    uint32_t next = FoldedKey<Length>(key);
    if (Ascending ? next <= previous : next >= previous) return false;
    previous = next;
  }
  return true;
}

template <uint16_t Length>
bool TextKeysStrictlyInOrder(const uint8_t* key, int32_t count) {
  if (sort.downwardPasses == Greater)
    return TextKeysStrictlyInOrder<Length, true>(key, static_cast<uint16_t>(count));
  return TextKeysStrictlyInOrder<Length, false>(key, static_cast<uint16_t>(count));
}

// True when every key comes strictly after the one before it in the order
// asked for. That order is then the only sorted one, which any sort gives,
// so the records can stay as they are; with two keys equal the partition
// steps decide their order and must run.
bool StrictlyInOrder(int32_t count) {
  const uint8_t* key = sort.firstRecord + sort.keyOffset;
  if (sort.compareKeys == CompareText) {
    switch (sort.keyLength) {
      case 1:
        return TextKeysStrictlyInOrder<1>(key, count);
      case 2:
        return TextKeysStrictlyInOrder<2>(key, count);
      case 3:
        return TextKeysStrictlyInOrder<3>(key, count);
      case 4:
        return TextKeysStrictlyInOrder<4>(key, count);
      default:
        break;
    }
  }
  for (int32_t i = 1; i < count; ++i) {
    const uint8_t* next = key + sort.recordSize;
    if (sort.compareKeys(next, key) != sort.downwardPasses) return false;
    key = next;
  }
  return true;
}

}  // namespace

void SortRecords(uint8_t* firstRecord, const int16_t& count, const int16_t& descending,
                 const int16_t& recordSize, const int16_t& keyOffset, const int16_t& keyType) {
  sort.foundInOrder = false;
  if (count < 0) return;
  // Key kinds and record sizes the caller never passes: leave the array as it is.
  if (!ChooseComparison(keyType) || recordSize < 1) return;
  // No key has one before it: in order, vacuously.
  sort.foundInOrder = true;
  if (count <= 1) return;

  sort.firstRecord = firstRecord;
  sort.recordSize = static_cast<uint32_t>(recordSize);
  sort.keyOffset = static_cast<uint16_t>(keyOffset);
  // Ascending: the upward scan stops at a key >= the pivot's, the downward
  // scan at one <= it. Descending reverses both.
  if (descending == 0) {
    sort.upwardPasses = Less;
    sort.downwardPasses = Greater;
  } else {
    sort.upwardPasses = Greater;
    sort.downwardPasses = Less;
  }
  sort.depth = 0;
  sort.deepest = 0;
  sort.foundInOrder = StrictlyInOrder(count);
  if (sort.foundInOrder) return;
  SortRange(0, count - 1);
}

bool LastSortFoundKeysInOrder() {
  return sort.foundInOrder;
}

uint16_t DeepestSortRecursion() {
  return sort.deepest;
}
