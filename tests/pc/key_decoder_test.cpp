// The key decoder: terminal bytes to the pairs a PC keyboard BIOS gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pc/host/terminal/key_decoder.h"

// Last: term.h defines a macro for every capability name.
#include <curses.h>
#include <term.h>

namespace host::terminal {
namespace {

std::string PairText(KeyPress key) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X:%02X", key.character, key.scan);
  return text;
}

// Bytes in bursts: the bytes of one burst come together, and between two
// bursts the terminal is silent for longer than any sequence timeout.
class Bursts : public ByteSource {
 public:
  Bursts(std::initializer_list<std::string> bursts) : bursts_(bursts) {}

  int ReadByte(int timeoutMs) override {
    while (burst_ < bursts_.size()) {
      if (offset_ < bursts_[burst_].size()) {
        return static_cast<unsigned char>(bursts_[burst_][offset_++]);
      }
      ++burst_;
      offset_ = 0;
      // A silence: a read that waits for ever sits it out, a timed one ends.
      if (timeoutMs >= 0 && burst_ < bursts_.size()) return NoByte;
    }
    return NoByte;
  }
  bool Exhausted() const { return burst_ >= bursts_.size(); }

 private:
  std::vector<std::string> bursts_;
  size_t burst_ = 0;
  size_t offset_ = 0;
};

// Every key the bytes make, as "character:scan" in hex, space-separated.
std::string Decode(std::initializer_list<std::string> bursts, bool utf8 = true) {
  Bursts source(bursts);
  KeyDecoder decoder(source, utf8);
  std::string keys;
  for (int guard = 0; guard < 1000 && (!source.Exhausted() || decoder.HasPendingByte()); ++guard) {
    KeyPress key;
    if (!decoder.ReadKey(key)) continue;
    if (!keys.empty()) keys += ' ';
    keys += PairText(key);
  }
  return keys;
}

struct CapabilityCase {
  const char* capability;
  const char* pair;
  bool everyTerminal;  // else only some of the terminals list it
};

// The keys as the terminal database describes them for the terminals that
// matter most (the sequences sent in keypad-transmit mode, which the front
// end turns on).
const CapabilityCase CapabilityCases[] = {
    {"kcuu1", "00:48", true},  {"kcud1", "00:50", true},  {"kcub1", "00:4B", true},
    {"kcuf1", "00:4D", true},  {"khome", "00:47", true},  {"kend", "00:4F", true},
    {"kpp", "00:49", true},    {"knp", "00:51", true},    {"kich1", "00:52", true},
    {"kdch1", "00:53", true},  {"kf1", "00:3B", true},    {"kf2", "00:3C", true},
    {"kf3", "00:3D", true},    {"kf4", "00:3E", true},    {"kf5", "00:3F", true},
    {"kf6", "00:40", true},    {"kf7", "00:41", true},    {"kf8", "00:42", true},
    {"kf9", "00:43", true},    {"kf10", "00:44", true},   {"kf11", "00:85", true},
    {"kf12", "00:86", true},   {"kcbt", "00:0F", true},   {"kbs", "08:0E", true},
    {"kent", "0D:1C", false},  {"kHOM5", "00:77", false}, {"kEND5", "00:75", false},
    {"kLFT5", "00:73", false}, {"kRIT5", "00:74", false}, {"kDC", "00:53", false},
    {"kIC", "00:52", false},   {"kf13", "00:54", false},  {"kf25", "00:5E", false},
};

TEST(KeyDecoder, DecodesEveryKeyAsTheTerminalDatabaseGivesIt) {
  for (const char* terminal : {"xterm-256color", "tmux-256color", "screen"}) {
    int status = 0;
    ASSERT_EQ(setupterm(terminal, fileno(stderr), &status), OK)
        << "the terminal database has no " << terminal;
    for (const CapabilityCase& test : CapabilityCases) {
      const char* sequence = tigetstr(test.capability);
      bool listed = sequence != nullptr && sequence != reinterpret_cast<const char*>(-1);
      if (!listed) {
        EXPECT_FALSE(test.everyTerminal) << terminal << " lists no " << test.capability;
        continue;
      }
      EXPECT_EQ(Decode({sequence}), test.pair) << terminal << " " << test.capability;
    }
    del_curterm(cur_term);
  }
}

// The Linux console (TERM=linux): the keys the editor needs, as its entry
// in the terminal database gives them, and Alt as Escape with the letter.
TEST(KeyDecoder, DecodesTheLinuxConsolesKeys) {
  int status = 0;
  ASSERT_EQ(setupterm("linux", fileno(stderr), &status), OK)
      << "the terminal database has no linux";
  for (const CapabilityCase& test : CapabilityCases) {
    const std::string name = test.capability;
    if (name == "kcbt" || name == "kf13" || name == "kf25") continue;  // shifted keys: not needed
    const char* sequence = tigetstr(test.capability);
    if (sequence == nullptr || sequence == reinterpret_cast<const char*>(-1)) {
      EXPECT_FALSE(test.everyTerminal) << "linux lists no " << name;
      continue;
    }
    EXPECT_EQ(Decode({sequence}), test.pair) << "linux " << name;
  }
  del_curterm(cur_term);
  EXPECT_EQ(Decode({"\x1b"
                    "c"}),
            "00:2E");
  EXPECT_EQ(Decode({"\x1b"
                    "r"}),
            "00:13");
}

struct BytesCase {
  const char* bytes;
  const char* pairs;
};

TEST(KeyDecoder, DecodesOtherTerminalsSequencesAndPlainBytes) {
  const BytesCase cases[] = {
      // Cursor keys outside keypad-transmit mode, and other terminals' forms.
      {"\x1b[A", "00:48"},
      {"\x1b[B", "00:50"},
      {"\x1b[C", "00:4D"},
      {"\x1b[D", "00:4B"},
      {"\x1b[H", "00:47"},
      {"\x1b[F", "00:4F"},
      {"\x1b[1~", "00:47"},
      {"\x1b[4~", "00:4F"},
      {"\x1b[7~", "00:47"},
      {"\x1b[8~", "00:4F"},
      {"\x1b[11~", "00:3B"},
      {"\x1b[14~", "00:3E"},
      {"\x1b[[A", "00:3B"},
      {"\x1b[[E", "00:3F"},
      {"\x1bOM", "0D:1C"},
      {"\x1bOp", "30:0B"},
      // Modifiers: Ctrl, Alt and Shift with extended keys.
      {"\x1b[1;5H", "00:77"},
      {"\x1b[1;5F", "00:75"},
      {"\x1b[5;5~", "00:84"},
      {"\x1b[6;5~", "00:76"},
      {"\x1b[1;3A", "00:98"},
      {"\x1b[1;2B", "00:50"},
      {"\x1b[1;2P", "00:54"},
      {"\x1b[15;3~", "00:6C"},
      {"\x1b[24;5~", "00:8A"},
      // xterm's Meta (8 in the modifier) is Alt, alone and beside Ctrl.
      {"\x1b[1;9A", "00:98"},
      {"\x1b[3;9~", "00:A3"},
      {"\x1b[1;9P", "00:68"},
      {"\x1b[1;13H", "00:97"},
      {"\x1bO9B", "00:A0"},
      // Single bytes.
      {"\r", "0D:1C"},
      {"\n", "0D:1C"},
      {"\t", "09:0F"},
      {"\x7f", "08:0E"},
      {"\x08", "08:0E"},
      {"\x01", "01:1E"},
      {"\x02", "02:30"},
      {"\x03", "03:2E"},
      {"\x11", "11:10"},
      {"\x1a", "1A:2C"},
      {"a", "61:1E"},
      {"A", "41:1E"},
      {" ", "20:39"},
      {"1", "31:02"},
      {"/", "2F:35"},
      // Alt with a key: the key's scan code, the digit row's own codes.
      {"\x1b"
       "c",
       "00:2E"},
      {"\x1b"
       "C",
       "00:2E"},
      {"\x1br", "00:13"},
      {"\x1bx", "00:2D"},
      {"\x1b"
       "1",
       "00:78"},
      {"\x1b"
       "0",
       "00:81"},
      {"\x1b-", "00:82"},
      {"\x1b\x7f", "00:0E"},
  };
  for (const BytesCase& test : cases) {
    EXPECT_EQ(Decode({test.bytes}), test.pairs) << "bytes " << testing::PrintToString(test.bytes);
  }
}

TEST(KeyDecoder, TellsEscapeFromAltAndFromSequencesBySilence) {
  EXPECT_EQ(Decode({"\x1b"}), "1B:01");
  EXPECT_EQ(Decode({"\x1b", "c"}), "1B:01 63:2E");
  EXPECT_EQ(Decode({"\x1b"
                    "c"}),
            "00:2E");
  EXPECT_EQ(Decode({"\x1b", "\x1bOP"}), "1B:01 00:3B");
  // Two Escapes at once are two Escape keys; so is Escape before a sequence.
  EXPECT_EQ(Decode({"\x1b\x1b"}), "1B:01 1B:01");
  EXPECT_EQ(Decode({"\x1b\x1b[A"}), "1B:01 00:48");
  // A sequence introducer alone is Alt with its key.
  EXPECT_EQ(Decode({"\x1b["}), "00:1A");
  EXPECT_EQ(Decode({"\x1bO"}), "00:18");
}

TEST(KeyDecoder, IgnoresSequencesNoKeySendsNeverAsABareEscape) {
  const BytesCase cases[] = {
      {"\x1b[99~", ""},
      {"\x1b[?1;2c", ""},
      {"\x1b[I", ""},
      {"\x1b[200~", ""},
      {"\x1b[1;5Xa", "61:1E"},
      {"\x1bOz", ""},
      {"\x1b[[Z", ""},
      {"\x1b[1;2", ""},           // cut short: no key at all
      {"\x1b[1\x1b[A", "00:48"},  // an Escape inside a sequence begins the next key
      {"\x1b[12345678901234567890123456789012345678~b", "62:30"},
  };
  for (const BytesCase& test : cases) {
    EXPECT_EQ(Decode({test.bytes}), test.pairs) << "bytes " << testing::PrintToString(test.bytes);
  }
  EXPECT_EQ(Decode({"\x1b[1", "a"}), "61:1E");
}

// Every sequence ends at its final byte, so that the key typed right after
// it comes through; only forms that terminals send for keys make keys.
TEST(KeyDecoder, EndsSequencesAtTheirFinalByteAndMakesKeysOnlyOfKeySequences) {
  const BytesCase cases[] = {
      // rxvt's modified keys end in $ (Shift), ^ (Ctrl) or @ (Ctrl+Shift).
      {"\x1b[3$abc", "00:53 61:1E 62:30 63:2E"},
      {"\x1b[2$a", "00:52 61:1E"},
      {"\x1b[5$a", "00:49 61:1E"},
      {"\x1b[6$a", "00:51 61:1E"},
      {"\x1b[7$a", "00:47 61:1E"},
      {"\x1b[8$a", "00:4F 61:1E"},
      {"\x1b[3^a", "00:93 61:1E"},
      {"\x1b[7^a", "00:77 61:1E"},
      {"\x1b[11^a", "00:5E 61:1E"},
      {"\x1b[2@a", "00:92 61:1E"},
      {"\x1b[99$a", "61:1E"},
      // A sequence cut short by a byte that cannot be part of it gives that
      // byte back as the next key.
      {"\x1b[1\r", "0D:1C"},
      {"\x1b[1\t", "09:0F"},
      {"\x1b[1\x7f", "08:0E"},
      {"\x1b[1;\x01", "01:1E"},
      {"\x1b[[\r", "0D:1C"},
      {"\x1bO\r", "0D:1C"},
      {"\x1bO5\r", "0D:1C"},
      // Modifiers within xterm's range of 1 to 16.
      {"\x1b[3;1~", "00:53"},
      {"\x1b[3;16~", "00:A3"},
      {"\x1b[1;16A", "00:98"},
      {"\x1bO5A", "00:8D"},
      {"\x1bO2P", "00:54"},
      // Reports and forms no key sends: dropped whole, never a key.
      {"\x1b[1;1R", ""},
      {"\x1b[12;40R", ""},
      {"\x1b[1R", ""},
      {"\x1b[3;~", ""},
      {"\x1b[3;0~", ""},
      {"\x1b[3;17~", ""},
      {"\x1b[3;1;5~", ""},
      {"\x1b[;5~", ""},
      {"\x1b[2;~", ""},
      {"\x1b[50P", ""},
      {"\x1b[2;5A", ""},
      {"\x1b[1;17A", ""},
      {"\x1b[1Z", ""},
      {"\x1b[1;2$y", ""},
      {"\x1bO0M", ""},
      {"\x1bO1A", ""},
      {"\x1bO12A", ""},
      {"\x1bO5M", ""},
      {"\x1b[06^", ""},
      {"\x1b[03~", ""},
      {"\x1b[1;05A", ""},
      {"\x1b[1;1Rx", "78:2D"},
  };
  for (const BytesCase& test : cases) {
    EXPECT_EQ(Decode({test.bytes}), test.pairs) << "bytes " << testing::PrintToString(test.bytes);
  }
}

TEST(KeyDecoder, TurnsTypedCharactersIntoCodePage437) {
  const BytesCase cases[] = {
      {"ä", "84:00"},
      {"Ä", "8E:00"},
      {"é", "82:00"},
      {"£", "9C:00"},
      {"ß", "E1:00"},
      {"β", "E1:00"},
      {"µ", "E6:00"},
      {"│", "B3:00"},
      {"\u00a0", "FF:00"},
      {"äö", "84:00 94:00"},
      // No code page 437 byte, or only one below 80h: nothing.
      {"€", ""},
      {"\U0001F600", ""},
      {"☺", ""},
      // Broken UTF-8: nothing, and what follows is read afresh.
      {"\xff", ""},
      {"\xc0\x80", ""},
      {"\xed\xa0\x80", ""},
      {"\xc3"
       "a",
       "61:1E"},
      {"\xe2\x94", ""},
  };
  for (const BytesCase& test : cases) {
    EXPECT_EQ(Decode({test.bytes}), test.pairs) << "bytes " << testing::PrintToString(test.bytes);
  }
  EXPECT_EQ(Decode({"\xc3", "\xa4"}), "") << "a character split by a silence";
  EXPECT_EQ(Decode({"\xe4\xdf"}, false), "84:00 E1:00") << "Latin-1";
}

// A typed character that makes no key is counted, so that the user can be
// told it was not stored; keys and sequences are not.
TEST(KeyDecoder, CountsTypedCharactersThatCannotBeStored) {
  struct Case {
    std::string bytes;
    bool utf8;
    int unstorable;
  };
  const Case cases[] = {
      {"a\u00e4\u00e9", true, 0},
      {"\x1b[A\x1b[11~\x1b"
       "c",
       true, 0},
      {"\u20ac", true, 1},
      {"\u20ac\u263a\U0001F600", true, 3},
      {"\xff", true, 1},
      {"\xe4\xdf", false, 0},
      // UTF-8 read in a Latin-1 locale: \u00e4 is C3 A4, neither a letter
      // of code page 437 in Latin-1.
      {"\u00e4", false, 2},
  };
  for (const Case& c : cases) {
    Bursts source({c.bytes});
    KeyDecoder decoder(source, c.utf8);
    for (int guard = 0; guard < 100 && (!source.Exhausted() || decoder.HasPendingByte()); ++guard) {
      KeyPress key;
      decoder.ReadKey(key);
    }
    EXPECT_EQ(decoder.UnstorableCharacters(), c.unstorable)
        << testing::PrintToString(c.bytes) << (c.utf8 ? " in UTF-8" : " in Latin-1");
  }
}

// xterm's default sends Alt with a key as the key's character with the
// eighth bit set (Alt+c is ã, U+00E3). Only the terminal's own answers about
// its Meta key make such a character an Alt key.
TEST(KeyDecoder, TakesEightBitAltOnlyWhenTheTerminalReportsIt) {
  const std::string eighthBit = "\x1b[?1034;1$y";
  const std::string noEscape = "\x1b[?1036;2$y";
  const std::string escape = "\x1b[?1036;1$y";
  struct ReportCase {
    std::string reports;
    const char* pairs;  // of ã (no code page 437 letter) ä é ñ, as Alt+c d i q, and Ω
  };
  const ReportCase cases[] = {
      {"", "84:00 82:00 A4:00 EA:00"},
      {eighthBit + noEscape, "00:2E 00:20 00:17 00:10 EA:00"},
      {noEscape + eighthBit, "00:2E 00:20 00:17 00:10 EA:00"},
      {eighthBit + escape, "84:00 82:00 A4:00 EA:00"},
      {noEscape, "84:00 82:00 A4:00 EA:00"},
      {eighthBit, "84:00 82:00 A4:00 EA:00"},
      {"\x1b[?1034;1$y\x1b[?1036;0$y", "84:00 82:00 A4:00 EA:00"},        // 1036 unknown
      {"\x1b[?1034;3$y\x1b[?1036;4$y", "00:2E 00:20 00:17 00:10 EA:00"},  // for good
      {"\x1b[1034;1$y\x1b[1036;2$y", "84:00 82:00 A4:00 EA:00"},          // not DEC modes
  };
  for (const ReportCase& test : cases) {
    EXPECT_EQ(Decode({test.reports, "ã", "ä", "é", "ñ", "Ω"}), test.pairs)
        << "reports " << testing::PrintToString(test.reports);
  }
  // Capitals and digits too; a report that comes later turns it off again.
  EXPECT_EQ(Decode({eighthBit + noEscape, "Ã", "Ò", "±", escape, "ã"}), "00:2E 00:13 00:78");
  // Latin-1 terminals send the byte alone.
  EXPECT_EQ(Decode({eighthBit + noEscape, "\xe3", "\xf2"}, false), "00:2E 00:13");
}

}  // namespace
}  // namespace host::terminal
