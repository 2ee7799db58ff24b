/*
 * Works on a byte string in memory and reports where a configuration file's lines differ from the
 * fixed 65-character records made of them. CheckConfig drives it: SplitConfigLines finds the lines
 * and the end of the text, RecordOf builds the record of each line, and the messages about the two
 * gather per line before they become findings. Findings therefore come out in file order, with the
 * one about an early Ctrl+Z last. No state outlives a call.
 */
#include "pc/host/commands/config_check.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "editor/viewer_table.h"
#include "pc/host/terminal/terminal.h"

namespace host::commands {
namespace {

constexpr char LineFeed = '\n';
constexpr char EndOfFileMark = '\x1a';                   // Ctrl+Z
// 3 + 2 = 5, so the viewer starts at column 6 when counted from 1, as the messages count.
constexpr size_t ViewerColumn = ExtWidth + SpacerWidth;  // from 0
// Of a line's text beyond column 65, this much is quoted.
constexpr size_t QuotedCutLength = 20;

std::string Quoted(const std::string& codePageText) {
  return "\"" + terminal::ShowableText(codePageText) + "\"";
}

// NULs become blanks first, so that a field of NULs and blanks counts as empty. Leading blanks
// stay.
std::string Trimmed(std::string text) {
  std::replace(text.begin(), text.end(), '\0', ' ');
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Only a to z count; accented letters of the code page do not.
bool HasLowerCase(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// `one` brings its own article or number: 1 gives "a tab", 3 gives "3 tabs".
std::string Plural(size_t count, const std::string& one, const std::string& many) {
  return count == 1 ? one : std::to_string(count) + " " + many;
}

// The control characters in the columns the program keeps, by kind.
void CheckControls(const std::string& text, std::vector<std::string>& messages) {
  // The count covers the kept columns, but column and code belong to the first hit only.
  struct Kind {
    size_t count = 0;
    size_t column = 0;  // of the first, from 1
    unsigned char code = 0;
  };
  Kind tabs, nuls, others;
  for (size_t i = 0; i < text.size() && i < EntryWidth; ++i) {
    if (i >= ExtWidth && i < ViewerColumn) continue;  // dropped, told apart
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Tab and NUL must be tested before the range below 20h, which contains them both.
    Kind* kind = c == '\t' ? &tabs : c == 0 ? &nuls : c < 0x20 || c == 0x7F ? &others : nullptr;
    if (kind == nullptr) continue;
    if (kind->count++ == 0) {
      kind->column = i + 1;
      kind->code = c;
    }
  }
  auto where = [](const Kind& kind) {
    return kind.count == 1 ? " (column " + std::to_string(kind.column) + ")"
                           : " (the first in column " + std::to_string(kind.column) + ")";
  };
  if (tabs.count > 0) {
    messages.push_back("holds " + Plural(tabs.count, "a tab", "tabs") + where(tabs) +
                       ", taken as one character, not as blanks");
  }
  if (nuls.count > 0) {
    messages.push_back("holds " + Plural(nuls.count, "a NUL", "NULs") + where(nuls) +
                       ", which a save writes as a blank");
  }
  if (others.count > 0) {
    // Only the singular message names the code, since several control characters may differ from
    // each other.
    char code[8];
    std::snprintf(code, sizeof code, "%02Xh", others.code);
    messages.push_back(
        "holds " +
        Plural(others.count, std::string("the control character ") + code, "control characters") +
        where(others));
  }
}

}  // namespace

ConfigLines SplitConfigLines(const std::string& bytes) {
  ConfigLines split;
  size_t end = bytes.find(EndOfFileMark);
  split.textEnd = end == std::string::npos ? bytes.size() : end;
  size_t start = 0;
  // A line end that is the last thing in the text starts no further line. "AB", CR LF, CR LF, "C"
  // gives three lines: start 0 length 2, start 4 length 0, and start 6 length 1 without a line
  // end.
  while (start < split.textEnd) {
    size_t stop = bytes.find_first_of("\r\n", start);
    // The search runs over all the bytes, so a line end found behind the Ctrl+Z must not count.
    if (stop == std::string::npos || stop >= split.textEnd) {
      split.lines.push_back({start, split.textEnd - start, LineEnd::None});
      break;
    }
    ConfigLine line{start, stop - start, bytes[stop] == LineFeed ? LineEnd::Lf : LineEnd::Cr};
    start = stop + 1;
    // A CR takes a directly following LF with it, but only within the text. An LF followed by a CR
    // makes two line ends.
    if (line.end == LineEnd::Cr && start < split.textEnd && bytes[start] == LineFeed) {
      line.end = LineEnd::CrLf;
      ++start;
    }
    split.lines.push_back(line);
  }
  return split;
}

std::string RecordOf(const std::string& bytes, const ConfigLine& line) {
  std::string text = bytes.substr(line.start, std::min<size_t>(line.length, EntryWidth));
  std::string ext = text.substr(0, ExtWidth);
  ext.resize(ExtWidth, ' ');
  // The length test is needed because substr throws when its start lies past the end of a short
  // line. The viewer cannot exceed 60 characters, as the text was cut to 65 above.
  std::string viewer = text.size() > ViewerColumn ? text.substr(ViewerColumn) : std::string();
  viewer.resize(ViewerWidth, ' ');
  return ext + std::string(SpacerWidth, ' ') + viewer;
}

std::vector<Finding> CheckConfig(const std::string& bytes) {
  const ConfigLines split = SplitConfigLines(bytes);
  std::vector<Finding> findings;
  // Keyed by the extension padded to three characters, with its case kept, so "TXT" and "txt" are
  // two keys. The value is the line number, from 1.
  std::map<std::string, size_t> firstWithExt;
  for (size_t index = 0; index < split.lines.size(); ++index) {
    const ConfigLine& line = split.lines[index];
    // The whole line, with what the record drops; the checks below need both.
    const std::string text = bytes.substr(line.start, line.length);
    const std::string record = RecordOf(bytes, line);
    const std::string ext = record.substr(0, ExtWidth);
    const std::string viewer = record.substr(ViewerColumn);
    std::vector<std::string> messages;

    switch (line.end) {
      case LineEnd::CrLf:
        break;
      case LineEnd::Cr:
        messages.push_back("ends in CR alone, not CR LF (a save writes CR LF)");
        break;
      case LineEnd::Lf:
        messages.push_back("ends in LF alone, not CR LF (a save writes CR LF)");
        break;
      case LineEnd::None:
        messages.push_back("has no line end (a save writes CR LF)");
        break;
    }
    // An empty line gets this one message about its content; the field checks would only repeat
    // it.
    if (text.empty()) {
      messages.push_back("is empty: it is read as an entry of blanks, no extension and no viewer");
    } else {
      if (text.size() < EntryWidth) {
        messages.push_back("has " + Plural(text.size(), "1 character", "characters") +
                           ", not 65: it is read as if filled up with blanks");
      } else if (text.size() > EntryWidth) {
        // For a line of 90 characters, 25 are dropped: the message names characters 66 to 90,
        // quotes the first 20 of them and adds "...".
        std::string cut = text.substr(EntryWidth, QuotedCutLength);
        messages.push_back("has " + std::to_string(text.size()) +
                           " characters, not 65: characters 66 to " + std::to_string(text.size()) +
                           " are dropped: " + Quoted(cut) +
                           (text.size() - EntryWidth > QuotedCutLength ? "..." : ""));
      }
      if (text.size() > ExtWidth) {
        // A line of four characters has a spacer of one, hence the two wordings below. In "TXT
        // C:\V.EXE" the C stands in column 5 and is dropped, so the viewer is read as ":\V.EXE".
        std::string spacer = text.substr(ExtWidth, SpacerWidth);
        if (spacer.find_first_not_of(' ') != std::string::npos) {
          messages.push_back(
              (spacer.size() == 1
                   ? "character 4 is " + Quoted(spacer) + ", not a blank: dropped"
                   : "characters 4 and 5 are " + Quoted(spacer) + ", not blanks: dropped") +
              ", so the viewer is read as " + Quoted(Trimmed(viewer)));
        }
      }
      CheckControls(text, messages);
      const std::string shownExt = Trimmed(ext);
      if (HasLowerCase(ext)) {
        messages.push_back("the extension " + Quoted(shownExt) +
                           " has lower-case letters, which an Edit turns into capitals");
      }
      if (HasLowerCase(viewer)) {
        messages.push_back("the viewer has lower-case letters, which an Edit turns into capitals");
      }
      if (shownExt.empty()) {
        messages.push_back("the extension is empty");
      } else {
        auto [first, isNew] = firstWithExt.emplace(ext, index + 1);
        if (!isNew) {
          messages.push_back("the extension " + Quoted(shownExt) + " comes again (first on line " +
                             std::to_string(first->second) + "): an Add of it is refused");
        }
      }
      if (Trimmed(viewer).empty()) messages.push_back("the viewer is empty");
    }
    // The index counts from 0, so this is reported once, on the first line past the limit, however
    // many follow.
    if (index == static_cast<size_t>(MaxEntries)) {
      messages.push_back("the file has " + std::to_string(split.lines.size()) +
                         " lines: the program takes at most 500 and refuses the file");
    }
    for (std::string& message : messages)
      findings.push_back({index + 1, std::move(message)});
  }

  // A Ctrl+Z ends the file; one that is the last byte is the old DOS way
  // of ending a text file, and leaves nothing unread.
  if (split.textEnd + 1 < bytes.size()) {
    size_t number = split.lines.size() + 1;
    size_t lineStart = split.textEnd;
    if (!split.lines.empty()) {
      const ConfigLine& last = split.lines.back();
      if (last.end == LineEnd::None) {
        number = split.lines.size();
        lineStart = last.start;
      }
    }
    findings.push_back(
        {number, "a Ctrl+Z (column " + std::to_string(split.textEnd - lineStart + 1) +
                     ") ends the file: the " + std::to_string(bytes.size() - split.textEnd - 1) +
                     " bytes after it are never read"});
  }
  return findings;
}

}  // namespace host::commands
