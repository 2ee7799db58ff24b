// What --check reports of a KDX.CFG: every line that the program reads or
// saves otherwise than it stands, worked out on the file's bytes by the
// rules by which the program reads them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace host::commands {

enum class LineEnd { CrLf, Cr, Lf, None };

struct ConfigLine {
  size_t start;   // where its first character lies in the file
  size_t length;  // its characters, without the line end
  LineEnd end;
};

struct ConfigLines {
  std::vector<ConfigLine> lines;
  // Where reading stops: at the first Ctrl+Z, else at the file's end.
  size_t textEnd = 0;
};

// The lines of a KDX.CFG as the program's reader (editor/text_file.cpp)
// takes them: the file ends at its first Ctrl+Z; a line ends at CR LF, at a
// CR alone or at an LF alone; a last line without a line end is a line.
ConfigLines SplitConfigLines(const std::string& bytes);

// The 65-byte record that LoadTable makes of `line`: its first 3
// characters, two blanks, its characters 6 to 65, each part filled up with
// blanks (characters 4 and 5 and those past 65 are dropped).
std::string RecordOf(const std::string& bytes, const ConfigLine& line);

// One thing to report, on line `line` (from 1).
struct Finding {
  size_t line;
  std::string message;  // in the locale's characters, the file's text quoted as the screen shows it
};

// Everything the program reads or saves otherwise than the file has it, or
// would refuse, line by line in order: a line end other than CR LF, a line
// of other than 65 characters, characters 4 and 5 that are not blanks,
// tabs, NULs and other control characters, empty lines, an extension that
// comes again (the Add command's duplicate rule), an empty extension or
// viewer, lower-case letters, a Ctrl+Z before the end of the file, more
// than 500 lines. Of a file that the program saved, only what its entries
// hold (a duplicate, lower-case letters, an empty field), never its layout.
std::vector<Finding> CheckConfig(const std::string& bytes);

}  // namespace host::commands
