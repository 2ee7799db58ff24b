// SortRecords on plain host memory: the order of each key kind, the sense of
// descending, keys inside records, the calls that must read nothing, the
// exact outcome for equal keys, random arrays of every kind, and the orders
// that drive a quicksort deep, against a model of the partition steps and
// with the depth of the recursion bounded.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "services/record_sort.h"
#include "services/services.h"

namespace {

using Bytes = std::vector<uint8_t>;

template <typename T>
Bytes BytesOf(T value) {
  Bytes bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);  // the host is little-endian, as the PC
  return bytes;
}

Bytes TextOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// An array of records, each the key followed by one tag byte naming it.
struct TaggedArray {
  int16_t recordSize;
  Bytes memory;
};

TaggedArray Tagged(const std::vector<Bytes>& keys, const std::vector<int>& order) {
  TaggedArray array{static_cast<int16_t>(keys.front().size() + 1), {}};
  for (int index : order) {
    array.memory.insert(array.memory.end(), keys[index].begin(), keys[index].end());
    array.memory.push_back(static_cast<uint8_t>(index));
  }
  return array;
}

std::vector<int> TagsOf(const TaggedArray& array) {
  std::vector<int> tags;
  for (size_t at = array.recordSize - 1; at < array.memory.size(); at += array.recordSize)
    tags.push_back(array.memory[at]);
  return tags;
}

void Sort(TaggedArray& array, int16_t descending, int16_t keyType) {
  int16_t count = static_cast<int16_t>(array.memory.size() / array.recordSize);
  int16_t keyOffset = 0;
  SortRecords(array.memory.data(), count, descending, array.recordSize, keyOffset, keyType);
}

struct OrderCase {
  const char* name;
  int16_t keyType;
  std::vector<Bytes> ascending;  // strictly ascending keys
};

std::vector<OrderCase> OrderCases() {
  const double one = 1.0;
  const double minusOne = -1.0;
  return {
      {"text folds only a to z; 91 to 96 lie after the letters; 142 (octal 216) after ASCII",
       5,
       {TextOf("     "), TextOf("0zzzz"), TextOf("aaaaa"), TextOf("Bbbbb"), TextOf("zebra"),
        TextOf("[abcd"), TextOf("\\abcd"), TextOf("]abcd"), TextOf("^abcd"), TextOf("_abcd"),
        TextOf("`abcd"), TextOf("{abcd"), TextOf("~abcd"), TextOf("\177abcd"), TextOf("\216abcd"),
        TextOf("\377abcd")}},
      {"text decides at the first differing byte",
       3,
       {TextOf("AB "), TextOf("ABa"), TextOf("AbB"), TextOf("b  ")}},
      {"integer",
       IntegerKey,
       {BytesOf<int16_t>(-32768), BytesOf<int16_t>(-256), BytesOf<int16_t>(-1), BytesOf<int16_t>(0),
        BytesOf<int16_t>(1), BytesOf<int16_t>(255), BytesOf<int16_t>(256),
        BytesOf<int16_t>(32767)}},
      {"long",
       LongKey,
       {BytesOf<int32_t>(INT32_MIN), BytesOf<int32_t>(-65536), BytesOf<int32_t>(-1),
        BytesOf<int32_t>(0), BytesOf<int32_t>(65535), BytesOf<int32_t>(65536),
        BytesOf<int32_t>(INT32_MAX)}},
      {"single",
       SingleKey,
       {BytesOf(-std::numeric_limits<float>::infinity()), BytesOf(-2.5f), BytesOf(-1.0f),
        BytesOf(-std::numeric_limits<float>::denorm_min()), BytesOf(-0.0f), BytesOf(0.0f),
        BytesOf(std::numeric_limits<float>::denorm_min()), BytesOf(0.5f), BytesOf(1e30f),
        BytesOf(std::numeric_limits<float>::infinity())}},
      {"double, the low half deciding too",
       DoubleKey,
       {BytesOf(-1e300), BytesOf(-2.5), BytesOf(std::nextafter(minusOne, -2.0)), BytesOf(-1.0),
        BytesOf(-0.0), BytesOf(0.0), BytesOf(0.5), BytesOf(one), BytesOf(std::nextafter(one, 2.0)),
        BytesOf(std::numeric_limits<double>::infinity())}},
      {"64-bit integer",
       LongLongKey,
       {BytesOf<int64_t>(INT64_MIN), BytesOf<int64_t>(-(int64_t{1} << 32)), BytesOf<int64_t>(-1),
        BytesOf<int64_t>(0), BytesOf<int64_t>(1), BytesOf<int64_t>(int64_t{1} << 31),
        BytesOf<int64_t>((int64_t{1} << 32) - 1), BytesOf<int64_t>(int64_t{1} << 32),
        BytesOf<int64_t>(int64_t{1} << 47), BytesOf<int64_t>(INT64_MAX)}},
  };
}

// Inputs that put the keys far from their places: reversed, and interleaved.
std::vector<std::vector<int>> Shuffles(int count) {
  std::vector<int> reversed, interleaved;
  for (int i = count - 1; i >= 0; --i)
    reversed.push_back(i);
  for (int i = 1; i < count; i += 2)
    interleaved.push_back(i);
  for (int i = 0; i < count; i += 2)
    interleaved.push_back(i);
  return {reversed, interleaved};
}

TEST(SortRecords, OrdersEachKeyKindAscendingAndDescending) {
  for (const OrderCase& test : OrderCases()) {
    int count = static_cast<int>(test.ascending.size());
    std::vector<int> ascending, descending;
    for (int i = 0; i < count; ++i)
      ascending.push_back(i);
    descending.assign(ascending.rbegin(), ascending.rend());
    for (const std::vector<int>& input : Shuffles(count)) {
      for (int16_t sense : {0, 1, -1}) {
        TaggedArray array = Tagged(test.ascending, input);
        Sort(array, sense, test.keyType);
        EXPECT_EQ(TagsOf(array), sense == 0 ? ascending : descending)
            << test.name << ", descending " << sense;
      }
    }
  }
}

// Two records: an equal pair changes places (the pivot is the first, and the
// downward scan stops at the second at once); an ordered pair stays.
TEST(SortRecords, TwoRecordsStayOnlyWhenStrictlyInOrder) {
  struct Case {
    const char* first;
    const char* second;
    int16_t keyType;
    bool exchanged;
  } cases[] = {
      {"ABC", "abc", 3, true},                                // equal without regard to case
      {"abc", "ABC", 3, true},  {"Zebra", "zebra", 5, true},  // so both lie before "_"
      {"DOC", "DOT", 2, true},                                // two bytes compared, no more
      {"DOC", "DOT", 3, false}, {"DOT", "DOC", 3, true},     {"ABD", "abc", 3, true},
  };
  for (const Case& test : cases) {
    TaggedArray array = Tagged({TextOf(test.first), TextOf(test.second)}, {0, 1});
    Sort(array, 0, test.keyType);
    std::vector<int> expected = test.exchanged ? std::vector<int>{1, 0} : std::vector<int>{0, 1};
    EXPECT_EQ(TagsOf(array), expected)
        << test.first << " / " << test.second << ", key of " << test.keyType;
    EXPECT_EQ(LastSortFoundKeysInOrder(), !test.exchanged)
        << test.first << " / " << test.second << ", key of " << test.keyType;
  }
}

// What a caller may skip: a sort again of records a sort found strictly in
// order. Equal keys are never found so, since the partition steps may move
// them on every sort.
TEST(SortRecords, SaysWhenItFoundTheKeysStrictlyInOrder) {
  std::vector<Bytes> distinct = {TextOf("BAT"), TextOf("com"), TextOf("EXE")};
  TaggedArray array = Tagged(distinct, {2, 0, 1});
  Sort(array, 0, 3);
  EXPECT_FALSE(LastSortFoundKeysInOrder());
  Sort(array, 0, 3);
  EXPECT_TRUE(LastSortFoundKeysInOrder());
  Sort(array, 1, 3);  // the other order
  EXPECT_FALSE(LastSortFoundKeysInOrder());

  std::vector<Bytes> keys;
  for (int16_t key : {1, 1, 2, 1, 1, 2})
    keys.push_back(BytesOf(key));
  TaggedArray equal = Tagged(keys, {0, 1, 2, 3, 4, 5});
  for (int pass = 0; pass < 3; ++pass) {
    Sort(equal, 0, IntegerKey);
    EXPECT_FALSE(LastSortFoundKeysInOrder()) << "sort " << pass + 1;
  }

  TaggedArray one = Tagged({TextOf("TXT")}, {0});
  Sort(one, 0, 3);
  EXPECT_TRUE(LastSortFoundKeysInOrder());
}

// Worked by hand from the partition steps, keys 1a 1b 2c 1d 1e 2f:
//   (0,5) pivot 2c at 2. i stops at 2, j at 5 (2f = 2c): p moves to 5, swap
//         -> 1a 1b 2f 1d 1e 2c. i=3 passes 1d, 1e, stops at 5 on the pivot;
//         j=4 stops at 1e; i > j.
//   (0,4) pivot 2f at 2. i stops at 2, j at 4: p moves to 4, swap
//         -> 1a 1b 1e 1d 2f. i=3 stops at 4, j=3 at once; i > j.
//   (0,3) pivot 1b at 1. swap 0,3 -> 1d 1b 1e 1a; i=1 and j=2 stop at
//         once: p moves to 2, swap -> 1d 1e 1b 1a.
//   (0,1) 1d 1e swap -> 1e 1d.  (2,3) 1b 1a swap -> 1a 1b.
// Result 1e 1d 1a 1b 2f 2c. A stable sort gives 1a 1b 1d 1e 2c 2f; the pivot
// taken right of the middle gives 1d 1e ...; a pivot index that does not
// follow its record gives 1e 1b 1a 1d ...
TEST(SortRecords, EqualKeysEndWhereThePartitionsPutThem) {
  std::vector<Bytes> keys;
  for (int16_t key : {1, 1, 2, 1, 1, 2})
    keys.push_back(BytesOf(key));
  TaggedArray array = Tagged(keys, {0, 1, 2, 3, 4, 5});
  Sort(array, 0, IntegerKey);
  EXPECT_EQ(TagsOf(array), (std::vector<int>{4, 3, 0, 1, 5, 2}));
}

TEST(SortRecords, KeyInsideTheRecordMovesWholeRecords) {
  // 9-byte records: a 4-character name, a flag byte, a 16-bit key at the odd
  // offset 5, and two trailing bytes.
  auto record = [](const char* name, int16_t key, uint8_t tail) {
    Bytes bytes = TextOf(name);
    bytes.push_back(0xEE);
    Bytes keyBytes = BytesOf(key);
    bytes.insert(bytes.end(), keyBytes.begin(), keyBytes.end());
    bytes.push_back(tail);
    bytes.push_back(static_cast<uint8_t>(~tail));
    return bytes;
  };
  std::vector<Bytes> records = {record("AAAA", 300, 1), record("BBBB", -5, 2),
                                record("CCCC", 7, 3)};
  Bytes memory;
  for (const Bytes& r : records)
    memory.insert(memory.end(), r.begin(), r.end());
  int16_t count = 3, descending = 0, recordSize = 9, keyOffset = 5, keyType = IntegerKey;
  SortRecords(memory.data(), count, descending, recordSize, keyOffset, keyType);

  Bytes expected;
  for (int index : {1, 2, 0})
    expected.insert(expected.end(), records[index].begin(), records[index].end());
  EXPECT_EQ(memory, expected);
}

// Any read of a record would fault on the null address, so each call runs in
// a child process that must end normally.
TEST(SortRecords, CountBelowTwoReadsNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int16_t count : {0, 1, -1, -32768}) {
    const int16_t descending = 0, recordSize = 65, keyOffset = 0, keyType = 3;
    EXPECT_EXIT(
        (SortRecords(nullptr, count, descending, recordSize, keyOffset, keyType), std::exit(0)),
        ::testing::ExitedWithCode(0), "")
        << "count " << count;
  }
}

TEST(SortRecords, KeyTypesAndRecordSizesOutsideTheTableLeaveTheArray) {
  struct Case {
    int16_t recordSize;
    int16_t keyType;
  } cases[] = {{2, 0}, {2, -6}, {2, -32768}, {0, 1}, {-2, 1}};
  for (const Case& test : cases) {
    Bytes memory = TextOf("ZYXWVU");
    int16_t count = 3, descending = 0, keyOffset = 0;
    SortRecords(memory.data(), count, descending, test.recordSize, keyOffset, test.keyType);
    EXPECT_EQ(memory, TextOf("ZYXWVU"))
        << "record size " << test.recordSize << ", key type " << test.keyType;
  }
}

// ------------------------------------------------------ random arrays

// An order worked out from the values themselves, not from their bits.
int CompareByValue(int16_t keyType, const uint8_t* a, const uint8_t* b) {
  auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  auto real = [&](auto x, auto y) {
    if (x == 0 && y == 0) return sign(!std::signbit(x), !std::signbit(y));  // -0 first
    return sign(x, y);
  };
  switch (keyType) {
    case IntegerKey: {
      int16_t x, y;
      std::memcpy(&x, a, 2), std::memcpy(&y, b, 2);
      return sign(x, y);
    }
    case LongKey: {
      int32_t x, y;
      std::memcpy(&x, a, 4), std::memcpy(&y, b, 4);
      return sign(x, y);
    }
    case SingleKey: {
      float x, y;
      std::memcpy(&x, a, 4), std::memcpy(&y, b, 4);
      return real(x, y);
    }
    case DoubleKey: {
      double x, y;
      std::memcpy(&x, a, 8), std::memcpy(&y, b, 8);
      return real(x, y);
    }
    case LongLongKey: {
      int64_t x, y;
      std::memcpy(&x, a, 8), std::memcpy(&y, b, 8);
      return sign(x, y);
    }
    default: {
      auto fold = [](uint8_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
      for (int i = 0; i < keyType; ++i) {
        if (fold(a[i]) != fold(b[i])) return sign(fold(a[i]), fold(b[i]));
      }
      return 0;
    }
  }
}

// Random key bytes, drawn often from a small pool so that equal keys are
// common; reals never NaN, whose order by bits is no numeric order.
Bytes RandomKey(int16_t keyType, size_t keyLength, std::mt19937& random,
                const std::vector<Bytes>& pool) {
  if (!pool.empty() && random() % 3 == 0) return pool[random() % pool.size()];
  Bytes key(keyLength);
  for (;;) {
    for (uint8_t& byte : key)
      byte = static_cast<uint8_t>(random());
    if (keyType == SingleKey) {
      float value;
      std::memcpy(&value, key.data(), 4);
      if (std::isnan(value)) continue;
    }
    if (keyType == DoubleKey) {
      double value;
      std::memcpy(&value, key.data(), 8);
      if (std::isnan(value)) continue;
    }
    return key;
  }
}

std::vector<Bytes> RecordsOf(const Bytes& memory, int recordSize) {
  std::vector<Bytes> records;
  for (size_t at = 0; at < memory.size(); at += recordSize)
    records.emplace_back(memory.begin() + at, memory.begin() + at + recordSize);
  return records;
}

TEST(SortRecords, RandomArraysComeOutAsOrderedPermutations) {
  // Each kind with the size of the value it holds: a text key is as long as
  // its type says.
  struct Kind {
    int16_t keyType;
    size_t keyLength;
  };
  const Kind kinds[] = {
      {1, 1},
      {3, 3},
      {12, 12},
      {IntegerKey, sizeof(int16_t)},
      {LongKey, sizeof(int32_t)},
      {SingleKey, sizeof(float)},
      {DoubleKey, sizeof(double)},
      {LongLongKey, sizeof(int64_t)},
  };
  for (const Kind& kind : kinds) {
    const int16_t keyType = kind.keyType;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      std::mt19937 random(seed * 7919 + static_cast<uint32_t>(keyType + 100));
      int16_t keyLength = static_cast<int16_t>(kind.keyLength);
      int16_t keyOffset = static_cast<int16_t>(random() % 4);
      int16_t recordSize = static_cast<int16_t>(keyOffset + keyLength + random() % 3);
      int16_t count = static_cast<int16_t>(random() % 300);
      int16_t descending = static_cast<int16_t>(seed % 3 == 0 ? 0 : (seed % 3 == 1 ? 1 : -7));

      std::vector<Bytes> pool;
      for (int i = 0; i < 4; ++i)
        pool.push_back(RandomKey(keyType, kind.keyLength, random, {}));
      Bytes memory;
      for (int i = 0; i < count; ++i) {
        Bytes record(recordSize);
        for (uint8_t& byte : record)
          byte = static_cast<uint8_t>(random());
        Bytes key = RandomKey(keyType, kind.keyLength, random, pool);
        std::copy(key.begin(), key.end(), record.begin() + keyOffset);
        memory.insert(memory.end(), record.begin(), record.end());
      }
      Bytes before = memory;

      SortRecords(memory.data(), count, descending, recordSize, keyOffset, keyType);

      std::vector<Bytes> original = RecordsOf(before, recordSize);
      std::vector<Bytes> sorted = RecordsOf(memory, recordSize);
      std::vector<Bytes> originalSet = original, sortedSet = sorted;
      std::sort(originalSet.begin(), originalSet.end());
      std::sort(sortedSet.begin(), sortedSet.end());
      ASSERT_EQ(sortedSet, originalSet)
          << "not a permutation: key " << keyType << ", seed " << seed;
      for (size_t i = 1; i < sorted.size(); ++i) {
        int order =
            CompareByValue(keyType, sorted[i - 1].data() + keyOffset, sorted[i].data() + keyOffset);
        ASSERT_TRUE(descending == 0 ? order <= 0 : order >= 0)
            << "records " << i - 1 << " and " << i << " out of order: key " << keyType << ", seed "
            << seed << ", descending " << descending;
      }
    }
  }
}

// ------------------------------------------------- the partition steps

// A model of the sort as its steps are written: both parts of each partition
// by recursion, left then right, on records of a text key and a tag.
struct ModelRecord {
  std::string key;
  int tag;
};

int CompareFolded(const std::string& a, const std::string& b) {
  for (size_t n = 0; n < a.size(); ++n) {
    int x = a[n] >= 'a' && a[n] <= 'z' ? a[n] - 32 : static_cast<uint8_t>(a[n]);
    int y = b[n] >= 'a' && b[n] <= 'z' ? b[n] - 32 : static_cast<uint8_t>(b[n]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

void ModelRange(std::vector<ModelRecord>& records, int lo, int hi, bool descending) {
  if (lo == hi) return;
  int i = lo, j = hi, p = (lo + hi) / 2;
  auto upwardStops = [&](int at) {
    int order = CompareFolded(records[at].key, records[p].key);
    return descending ? order <= 0 : order >= 0;
  };
  auto downwardStops = [&](int at) {
    int order = CompareFolded(records[at].key, records[p].key);
    return descending ? order >= 0 : order <= 0;
  };
  do {
    while (!upwardStops(i) && i < hi)
      i++;
    while (!downwardStops(j) && j > lo)
      j--;
    if (i > j) break;
    if (i < j) {
      if (p == i)
        p = j;
      else if (p == j)
        p = i;
      std::swap(records[i], records[j]);
    }
    i++;
    j--;
  } while (i <= j);
  if (lo < j) ModelRange(records, lo, j, descending);
  if (i < hi) ModelRange(records, i, hi, descending);
}

// A three-digit text key, 000 to 999; digits sort as their values.
std::string Key3(int value) {
  char key[8];
  std::snprintf(key, sizeof key, "%03d", value % 1000);
  return key;
}

// The orders that push a middle-pivot quicksort deep, by the 3-digit
// extension of each line: the lines of a sorted file twice over (what
// COPY KDX.CFG+KDX.CFG gives), an organ pipe, all keys equal, a reversed file
// twice over.
struct DeepOrder {
  const char* name;
  int (*key)(int line, int count);
};

const DeepOrder deepOrders[] = {
    {"sorted twice", [](int line, int count) { return line % (count / 2); }},
    {"organ pipe", [](int line, int count) { return std::min(line, count - 1 - line); }},
    {"all keys equal", [](int, int) { return 7; }},
    {"reversed twice", [](int line, int count) { return count / 2 - 1 - line % (count / 2); }},
};

// 65-byte records as the editor's table holds them: the extension, two
// blanks, then the line's own number, so that equal keys stay told apart.
Bytes DeepTable(const DeepOrder& order, int count, std::vector<ModelRecord>& model) {
  Bytes memory;
  for (int line = 0; line < count; ++line) {
    char start[20];
    std::snprintf(start, sizeof start, "%03d  LINE%03d.EXE ~", order.key(line, count) % 1000,
                  line % 1000);
    std::string record = start;
    record.resize(65, ' ');
    memory.insert(memory.end(), record.begin(), record.end());
    model.push_back({record.substr(0, 3), line});
  }
  return memory;
}

int LineOf(const uint8_t* record) {
  return std::atoi(std::string(reinterpret_cast<const char*>(record) + 9, 3).c_str());
}

TEST(SortRecords, DeepOrdersGiveThePartitionStepsOrderAtABoundedDepth) {
  for (const DeepOrder& order : deepOrders) {
    for (int count : {104, 260, 500}) {
      for (int16_t descending : {0, 1}) {
        std::vector<ModelRecord> model;
        Bytes memory = DeepTable(order, count, model);
        const int16_t records = static_cast<int16_t>(count), recordSize = 65, keyOffset = 0,
                      keyType = 3;
        SortRecords(memory.data(), records, descending, recordSize, keyOffset, keyType);
        ModelRange(model, 0, count - 1, descending != 0);

        std::vector<int> expected, sorted;
        for (const ModelRecord& record : model)
          expected.push_back(record.tag);
        for (int line = 0; line < count; ++line)
          sorted.push_back(LineOf(memory.data() + line * 65));
        EXPECT_EQ(sorted, expected)
            << order.name << ", " << count << " records, descending " << descending;
        // Each level at most half the records of the one above it.
        int bound = 0;
        while ((count >> bound) > 1)
          ++bound;
        EXPECT_LE(DeepestSortRecursion(), bound)
            << order.name << ", " << count << " records, descending " << descending;
      }
    }
  }
}

// Tables already in order, the case the sort leaves as it is, and the near
// misses that must take the partition steps: one pair of keys equal, the
// last record out of place, the whole table in the other order.
TEST(SortRecords, TablesInOrderGiveThePartitionStepsOrder) {
  struct Case {
    const char* name;
    std::string (*key)(int line, int count);
  } cases[] = {
      {"ascending", [](int line, int) { return Key3(line); }},
      {"ascending, one pair equal",
       [](int line, int count) { return Key3(line == count / 2 ? line - 1 : line); }},
      {"ascending, last out of place",
       [](int line, int count) { return Key3(line == count - 1 ? 0 : line + 1); }},
      {"descending", [](int line, int count) { return Key3(count - 1 - line); }},
  };
  for (const Case& test : cases) {
    for (int count : {2, 3, 10, 500}) {
      for (int16_t descending : {0, 1}) {
        Bytes memory;
        std::vector<ModelRecord> model;
        for (int line = 0; line < count; ++line) {
          std::string key = test.key(line, count);
          model.push_back({key, line});
          memory.insert(memory.end(), key.begin(), key.end());
          memory.push_back(static_cast<uint8_t>(line));
          memory.push_back(static_cast<uint8_t>(line >> 8));
        }
        const int16_t records = static_cast<int16_t>(count), recordSize = 5, keyOffset = 0,
                      keyType = 3;
        SortRecords(memory.data(), records, descending, recordSize, keyOffset, keyType);
        ModelRange(model, 0, count - 1, descending != 0);
        std::vector<int> expected, sorted;
        for (int line = 0; line < count; ++line) {
          expected.push_back(model[line].tag);
          sorted.push_back(memory[line * 5 + 3] | memory[line * 5 + 4] << 8);
        }
        EXPECT_EQ(sorted, expected)
            << test.name << ", " << count << " records, descending " << descending;
      }
    }
  }
}

// The model on random text keys from a small pool (many equal keys), with
// the depth bound for every count up to the table's 500.
TEST(SortRecords, RandomTextKeysGiveThePartitionStepsOrder) {
  std::mt19937 random(4711);
  for (int run = 0; run < 300; ++run) {
    int count = 2 + static_cast<int>(random() % 499);
    int16_t descending = static_cast<int16_t>(run % 2);
    int pool = 1 + static_cast<int>(random() % 40);
    Bytes memory;
    std::vector<ModelRecord> model;
    for (int line = 0; line < count; ++line) {
      std::string key = {static_cast<char>("aAbB_zZ\x8E"[random() % 8]),
                         static_cast<char>('0' + random() % pool % 10),
                         static_cast<char>('0' + random() % pool / 10)};
      model.push_back({key, line});
      memory.insert(memory.end(), key.begin(), key.end());
      memory.push_back(static_cast<uint8_t>(line));
      memory.push_back(static_cast<uint8_t>(line >> 8));
    }
    const int16_t records = static_cast<int16_t>(count), recordSize = 5, keyOffset = 0, keyType = 3;
    SortRecords(memory.data(), records, descending, recordSize, keyOffset, keyType);
    ModelRange(model, 0, count - 1, descending != 0);
    for (int line = 0; line < count; ++line) {
      int tag = memory[line * 5 + 3] | memory[line * 5 + 4] << 8;
      ASSERT_EQ(tag, model[line].tag)
          << "run " << run << ", " << count << " records, line " << line;
    }
    int bound = 0;
    while ((count >> bound) > 1)
      ++bound;
    ASSERT_LE(DeepestSortRecursion(), bound) << "run " << run << ", " << count << " records";
  }
}

}  // namespace
