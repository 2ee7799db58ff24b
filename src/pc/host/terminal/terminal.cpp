#include "pc/host/terminal/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <utility>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "pc/host/terminal/code_page.h"
#include "pc/host/terminal/key_decoder.h"
#include "pc/host/terminal/screen_style.h"
#include "pc/host/terminal/terminal_input.h"
#include "pc/host/terminal/terminal_type.h"
#include "pc/pc.h"

namespace host::terminal {
namespace {

constexpr int PageRows = 25;
// The program writes rows 1 to 24 only (row 25 is never written), so a
// terminal of 24 rows shows all of it.
constexpr int NeededRows = 24;
constexpr int MaxPageColumns = 132;

// xterm sends Alt with a key as the key's character with its eighth bit set
// unless mode 1036 (Meta sends Escape) is on: save the mode, turn it on, and
// ask how the Meta key now behaves (modes 1036 and 1034, eighth bit); the
// key decoder reads the answers. The saved mode is put back at the end.
constexpr char MetaSendsEscapeOn[] = "\x1b[?1036s\x1b[?1036h\x1b[?1036$p\x1b[?1034$p";
constexpr char MetaSendsEscapeRestore[] = "\x1b[?1036r";

// Set by the signal handlers, acted on by the key loop: curses is never
// called from a handler. The wake pipe ends the key loop's wait.
volatile sig_atomic_t endingSignal = 0;
volatile sig_atomic_t redrawWanted = 0;
int wakeRead = -1;
int wakeWrite = -1;

// The first four end the program; the last two (a resize, a return from
// being stopped) ask for a full repaint.
constexpr int HandledSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH, SIGCONT};
constexpr int HandledCount = sizeof(HandledSignals) / sizeof(HandledSignals[0]);

// PC colour numbers 0-7 as curses colours.
constexpr short CursesColours[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

struct TerminalState {
  bool open = false;
  bool utf8 = false;
  bool colours = false;
  bool brightColours = false;  // colours 8-15 exist; else bright is bold
  // Colour pairs as they are first needed, by curses foreground (0-15) and
  // background (0-7); 0: not made yet.
  short pairs[16][8] = {};
  short nextPair = 1;
  // Light grey on black is curses's pair 0, the pair every update returns
  // to at its end, so that an update ending on such a cell changes no
  // colours. Only on a terminal that erases in the current colours (bce):
  // curses takes pair 0 for what an erase leaves, and on other terminals
  // that is the terminal's own default colours.
  bool greyOnBlackIsPairZero = false;
  int cursorVisibility = -1;
  // The terminal sets the cursor's shape itself (Ss); else curses's
  // visibility levels stand for the shapes. The shape last sent, 0 none.
  bool cursorShapes = false;
  int cursorShape = 0;
  // The last frame was the notice of a terminal too small, not the page.
  bool wasTooSmall = false;
  // The page has just been drawn again after the notice: the keys already
  // waiting were typed while the notice showed.
  bool backFromNotice = false;
  // Keys dropped while the notice shows (counted on it); 0 once the page
  // is back.
  int ignoredKeys = 0;
  bool metaModeSet = false;  // MetaSendsEscapeOn was sent
  // The cells of the page as curses now has them, laid out as in display
  // memory, so that a frame hands curses only the cells that changed.
  // Forgotten whenever curses's picture is something else: after a clear,
  // a resize, the too-small notice.
  uint8_t shown[PageRows][MaxPageColumns * 2] = {};
  bool shownValid = false;
  int shownColumns = 0;
  struct sigaction previousActions[HandledCount] = {};
  std::terminate_handler previousTerminate = nullptr;
};

TerminalState& State() {
  static TerminalState state;
  return state;
}

void OnSignal(int signalNumber) {
  int savedErrno = errno;
  if (signalNumber == SIGWINCH || signalNumber == SIGCONT) {
    redrawWanted = 1;
  } else {
    endingSignal = signalNumber;
  }
  char byte = 0;
  if (wakeWrite >= 0) (void)!write(wakeWrite, &byte, 1);
  errno = savedErrno;
}

void OnTerminate() {
  std::terminate_handler previous = State().previousTerminate;
  CloseTerminal();
  if (previous != nullptr) previous();
  std::abort();
}

void AppendUtf8(std::string& text, char32_t glyph) {
  if (glyph < 0x80) {
    text += static_cast<char>(glyph);
  } else if (glyph < 0x800) {
    text += static_cast<char>(0xC0 | (glyph >> 6));
    text += static_cast<char>(0x80 | (glyph & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (glyph >> 12));
    text += static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (glyph & 0x3F));
  }
}

short PairOf(short foreground, short background) {
  TerminalState& state = State();
  if (foreground == COLOR_WHITE && background == COLOR_BLACK && state.greyOnBlackIsPairZero) {
    return 0;
  }
  short& pair = state.pairs[foreground][background];
  if (pair == 0) {
    if (state.nextPair >= COLOR_PAIRS) {
      // Out of pairs (a terminal of 8 colours and 64 pairs, with every one
      // of them on the screen): fall back to light grey on black, pair 0
      // or the pair made first of all when the terminal was opened.
      return state.pairs[COLOR_WHITE][COLOR_BLACK];
    }
    pair = state.nextPair++;
    init_pair(pair, foreground, background);
  }
  return pair;
}

struct Look {
  attr_t attributes;
  short pair;
  bool blank;  // show a blank in place of the character
};

// A monochrome display has no colours to give: its cells are shown in the
// terminal's own colours, reverse, bold or underlined.
Look LookOf(const CellStyle& style, bool monochrome) {
  TerminalState& state = State();
  Look look{A_NORMAL, 0, style.hidden};
  if (style.underline) look.attributes |= A_UNDERLINE;
  if (style.blink) look.attributes |= A_BLINK;
  bool bright = style.foreground >= 8;
  if (state.colours && !monochrome) {
    short foreground = CursesColours[style.foreground & 7];
    if (bright && state.brightColours) {
      foreground = static_cast<short>(foreground + 8);
    } else if (bright) {
      look.attributes |= A_BOLD;
    }
    look.pair = PairOf(foreground, CursesColours[style.background]);
  } else {
    if (style.background != 0) look.attributes |= A_REVERSE;
    if (bright) look.attributes |= A_BOLD;
    // Without colours, characters the PC shows in their background's colour
    // would show: blank them.
    if (ShowsNoCharacter(style)) look.blank = true;
  }
  return look;
}

void DrawCell(int row, int column, Cell cell, bool monochrome) {
  Look look = LookOf(StyleOf(cell.attribute, monochrome), monochrome);
  uint8_t character = look.blank ? ' ' : cell.character;
  if (State().utf8) {
    wchar_t text[2] = {static_cast<wchar_t>(GlyphOf(character)), 0};
    cchar_t wide;
    setcchar(&wide, text, look.attributes, look.pair, nullptr);
    mvadd_wch(row, column, &wide);
  } else {
    StandIn standIn = StandInOf(character);
    chtype narrow = standIn.acsLetter != 0 ? NCURSES_ACS(standIn.acsLetter)
                                           : static_cast<unsigned char>(standIn.ascii);
    mvaddch(row, column, narrow | look.attributes | COLOR_PAIR(look.pair));
  }
}

void SetCursorVisibility(int visibility) {
  TerminalState& state = State();
  if (state.cursorVisibility == visibility) return;
  curs_set(visibility);
  state.cursorVisibility = visibility;
}

// Sends the cursor shape when it changes, once curses has placed the cursor.
void SetCursorShape(int shape) {
  TerminalState& state = State();
  if (!state.cursorShapes || state.cursorShape == shape) return;
  std::fputs(CursorShapeSequence(shape).c_str(), stdout);
  std::fflush(stdout);
  state.cursorShape = shape;
}

// Hands curses the cells of one row that differ from what it has.
void DrawRow(int row, int columns, const uint8_t* cells, bool monochrome) {
  TerminalState& state = State();
  uint8_t* shown = state.shown[row];
  size_t bytes = static_cast<size_t>(columns) * 2;
  if (state.shownValid && std::memcmp(shown, cells, bytes) == 0) return;
  for (int column = 0; column < columns; ++column) {
    Cell cell{cells[2 * column], cells[2 * column + 1]};
    if (state.shownValid && shown[2 * column] == cell.character &&
        shown[2 * column + 1] == cell.attribute) {
      continue;
    }
    DrawCell(row, column, cell, monochrome);
  }
  std::memcpy(shown, cells, bytes);
}

// Adds `text` to the notice from `row` on, broken at blanks into lines
// that fit; the row after it.
int AddNoticeParagraph(int row, const char* text) {
  while (*text != '\0' && row < LINES) {
    int length = static_cast<int>(std::strlen(text));
    int take = length <= COLS ? length : COLS;
    if (take < length) {
      // Break at the last blank that fits, if there is one.
      int blank = take;
      while (blank > 0 && text[blank] != ' ')
        --blank;
      if (blank > 0) take = blank;
    }
    mvaddnstr(row++, 0, text, take);
    text += take;
    while (*text == ' ')
      ++text;
  }
  return row;
}

// A terminal too small for the page: a cleared screen with only the notice,
// broken into lines that fit, so that nothing of the program stands half
// erased beside it. Under tmux, whose status line takes the row that an
// 80x24 terminal lacks, it says how to get the row back; and it counts
// the keys typed meanwhile, which the program never gets.
void DrawTooSmallNotice(int pageColumns) {
  char needed[96];
  std::snprintf(needed, sizeof needed,
                "kdxcfg needs a terminal of at least %dx%d; this one is %dx%d.", pageColumns,
                NeededRows, COLS, LINES);
  erase();
  int row = AddNoticeParagraph(0, needed);
  const char* tmux = std::getenv("TMUX");
  if (LINES < NeededRows && tmux != nullptr && *tmux != '\0') {
    row = AddNoticeParagraph(row + 1,
                             "Inside tmux, its status line takes a row: 'tmux set status off' "
                             "(or the prefix key, then :set status off) gives it back, as does "
                             "a larger window.");
  }
  char ignored[96];
  int count = State().ignoredKeys;
  if (count == 0) {
    std::snprintf(ignored, sizeof ignored, "Keys are ignored until it is large enough.");
  } else {
    std::snprintf(ignored, sizeof ignored,
                  "Keys are ignored until it is large enough; %d ignored so far.", count);
  }
  AddNoticeParagraph(row + 1, ignored);
  SetCursorVisibility(0);
  refresh();
}

// Shows the active page of display memory and places the cursor as the
// BIOS data area has it. Only the cells that changed since the last frame
// reach curses, which then sends only what the terminal lacks.
int PageColumns() {
  int pageColumns = ReadFarWord(BiosDataSegment, BdaColumns);
  if (pageColumns < 1) pageColumns = 1;
  if (pageColumns > MaxPageColumns) pageColumns = MaxPageColumns;
  return pageColumns;
}

// Whether the terminal, as the kernel has its size at this moment (which
// a resize changes before its SIGWINCH is seen), shows the whole page.
// Where the size cannot be asked, curses's is taken.
bool PageFitsNow() {
  winsize size{};
  int rows = LINES;
  int columns = COLS;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  }
  return rows >= NeededRows && columns >= PageColumns();
}

void DrawScreen() {
  int pageColumns = PageColumns();
  TerminalState& state = State();
  if (LINES < NeededRows || COLS < pageColumns) {
    DrawTooSmallNotice(pageColumns);
    // The next frame that shows the page hands curses every cell.
    state.shownValid = false;
    state.wasTooSmall = true;
    return;
  }
  if (state.wasTooSmall) {
    // Grown back: repaint the lot.
    clearok(curscr, TRUE);
    state.wasTooSmall = false;
    state.backFromNotice = true;
    state.ignoredKeys = 0;
  }
  bool monochrome = IsMonochromeAdapter(CurrentSetup().adapter);
  int rows = PageRows < LINES ? PageRows : LINES;
  int columns = pageColumns;
  if (columns != state.shownColumns) state.shownValid = false;
  state.shownColumns = columns;
  size_t rowBytes = static_cast<size_t>(pageColumns) * 2;
  const uint8_t* page = PageBytes(rowBytes * PageRows);
  for (int row = 0; row < rows; ++row) {
    if (page != nullptr) {
      DrawRow(row, columns, page + row * rowBytes, monochrome);
      continue;
    }
    // A page that would run past the end of memory, cell by cell: its
    // addresses wrap round as the memory does.
    uint8_t cells[MaxPageColumns * 2];
    for (int column = 0; column < columns; ++column) {
      Cell cell = ScreenCell(row + 1, column + 1);
      cells[2 * column] = cell.character;
      cells[2 * column + 1] = cell.attribute;
    }
    DrawRow(row, columns, cells, monochrome);
  }
  state.shownValid = true;

  Cursor cursor = BiosCursor();
  CursorLook cursorLook = CursorLookOf(cursor.startLine, cursor.endLine);
  bool onScreen = cursor.row < rows && cursor.column < columns;
  bool shown = cursorLook != CursorLook::Hidden && onScreen;
  bool block = cursorLook == CursorLook::Block;
  if (!shown) {
    SetCursorVisibility(0);
  } else {
    move(cursor.row, cursor.column);
    SetCursorVisibility(block && !state.cursorShapes ? 2 : 1);
  }
  refresh();
  if (shown) SetCursorShape(block ? SteadyBlockCursor : SteadyUnderlineCursor);
}

// Clears curses's screen, and the terminal's at the next refresh; the next
// frame then hands curses every cell. The terminal clears in the colours
// last set, which after another program had it may be its own default
// ones. Curses sets pair 0's colours only on its way there from another
// pair, so where pair 0 is light grey on black it is first sent to another;
// vid_attr writes through stdio at once, not through curses's buffer,
// hence the flush.
void ClearScreen() {
  if (State().greyOnBlackIsPairZero) {
    vid_attr(A_NORMAL, PairOf(COLOR_BLACK, COLOR_WHITE), nullptr);
    std::fflush(stdout);
  }
  clear();
  State().shownValid = false;
}

// Takes the terminal's new size; the next DrawScreen repaints every cell.
void FollowResize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  ClearScreen();
  // Back from being stopped, another program may have had the terminal.
  State().cursorShape = 0;
}

std::function<std::string(const std::string&)>& ClosingNote() {
  static std::function<std::string(const std::string&)> note;
  return note;
}

// The message of the fatal error that ends the run, for the closing note;
// empty for a normal end.
std::string& EndMessage() {
  static std::string message;
  return message;
}

// What became of typed characters that could not be stored, one line; ""
// when there were none.
std::string UnstorableNote();

void WriteClosingNote() {
  std::string lines = UnstorableNote();
  if (ClosingNote()) lines += ClosingNote()(EndMessage()) + "\n";
  std::fputs(lines.c_str(), stderr);
  std::fflush(stderr);
}

[[noreturn]] void EndBySignal(int signalNumber) {
  CloseTerminal();
  WriteClosingNote();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
  _exit(128 + signalNumber);
}

class TerminalKeySource : public KeySource {
 public:
  explicit TerminalKeySource(bool utf8) : input_(STDIN_FILENO), decoder_(input_, utf8) {}

  // A key reaches the program only while its page is on the screen: while
  // the notice of a terminal too small shows, keys are read and dropped,
  // each with the bell, and so are those still waiting when the page comes
  // back (typed while the notice showed) and one that arrives once the
  // kernel has the terminal too small but before the notice is drawn.
  KeyPress WaitForKey() override {
    TerminalState& state = State();
    for (;;) {
      if (endingSignal != 0) EndBySignal(endingSignal);
      // A terminal that has gone away hangs up on its program.
      if (input_.Ended()) EndBySignal(SIGHUP);
      if (redrawWanted != 0) {
        redrawWanted = 0;
        FollowResize();
      }
      DrawScreen();
      if (state.backFromNotice) {
        state.backFromNotice = false;
        DropWaitingKeys();
        continue;
      }
      if (!decoder_.HasPendingByte() && !WaitForInput()) continue;
      KeyPress key;
      Read read = ReadOneKey(key);
      if (read == Read::Nothing) continue;
      // A resize is seen at the latest when the read of the key's bytes
      // returns, as the signal is delivered then: with one pending, the
      // kernel's size says whether the page is still whole on the screen.
      bool hidden = state.wasTooSmall || (redrawWanted != 0 && !PageFitsNow());
      if (hidden) {
        // The notice (with its count) is drawn before the next key.
        ++state.ignoredKeys;
        if (read == Read::Key) beep();
        continue;
      }
      if (read == Read::Key) return key;
    }
  }

  int UnstorableCharacters() const { return decoder_.UnstorableCharacters(); }

 private:
  enum class Read { Key, Unstorable, Nothing };

  // Reads one keystroke: a key, in `key`; a typed character that cannot
  // be stored, which rings the bell at once (the line after the end says
  // why); or bytes that make no key (a report the terminal sends, a
  // sequence no key sends), which pass in silence.
  Read ReadOneKey(KeyPress& key) {
    int unstorable = decoder_.UnstorableCharacters();
    if (decoder_.ReadKey(key)) return Read::Key;
    if (decoder_.UnstorableCharacters() == unstorable) return Read::Nothing;
    beep();
    return Read::Unstorable;
  }

  // Reads and drops every key that has already arrived, without waiting.
  void DropWaitingKeys() {
    while (!input_.Ended()) {
      if (!decoder_.HasPendingByte()) {
        pollfd wait{STDIN_FILENO, POLLIN, 0};
        if (poll(&wait, 1, 0) <= 0) return;
      }
      KeyPress key;
      if (ReadOneKey(key) == Read::Key) beep();
    }
  }

  // Waits for a byte from the terminal; false when a signal came first.
  bool WaitForInput() {
    pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeRead, POLLIN, 0}};
    int ready = poll(waits, 2, -1);
    if (ready < 0) return false;
    if (waits[1].revents != 0) {
      char drain[64];
      while (read(wakeRead, drain, sizeof drain) > 0) {
      }
      return false;
    }
    return true;
  }

  FileBytes input_;
  KeyDecoder decoder_;
};

TerminalKeySource* keySource = nullptr;

std::string UnstorableNote() {
  int count = keySource != nullptr ? keySource->UnstorableCharacters() : 0;
  if (count == 0) return "";
  char line[320];
  if (State().utf8) {
    std::snprintf(line, sizeof line,
                  "kdxcfg: %d typed character%s not stored: code page 437 has no such letter\n",
                  count, count == 1 ? " was" : "s were");
  } else {
    std::snprintf(line, sizeof line,
                  "kdxcfg: %d typed byte%s not stored: no code page 437 letter in the "
                  "locale's %s (a terminal that sends UTF-8 needs a UTF-8 LANG)\n",
                  count, count == 1 ? " was" : "s were", nl_langinfo(CODESET));
  }
  return line;
}

bool OpenWakePipe() {
  if (wakeRead >= 0) return true;
  int ends[2];
  if (pipe(ends) != 0) return false;
  for (int end : ends) {
    fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
    fcntl(end, F_SETFD, FD_CLOEXEC);
  }
  wakeRead = ends[0];
  wakeWrite = ends[1];
  return true;
}

}  // namespace

bool OpenTerminal(std::string& error) {
  TerminalState& state = State();
  if (state.open) return true;
  if (!isatty(STDIN_FILENO)) {
    error = "standard input is not a terminal";
    return false;
  }
  if (!isatty(STDOUT_FILENO)) {
    error = "standard output is not a terminal";
    return false;
  }
  const char* term = std::getenv("TERM");
  if (!TerminalTypeIsSet(term, error)) return false;
  if (!OpenWakePipe()) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  state.utf8 = LocaleIsUtf8();
  // The terminal database is read once, by curses; only when curses cannot
  // start is it read again, to say why. The record curses sets up before
  // the screen (what newterm would make and, when it fails, lose) is kept.
  static SCREEN* prescreen = new_prescr();
  SCREEN* screen = newterm_sp(prescreen, term, stdout, stdin);
  if (screen == nullptr) {
    if (CheckTerminalType(term, error))
      error = "curses cannot start on TERM=" + ShownTerminalType(term);
    return false;
  }
  if (!OpenTerminalCanPlaceCursor(term, error)) {
    // Nothing has been drawn: only the terminal's modes are given back.
    reset_shell_mode();
    delscreen(screen);
    return false;
  }
  state.open = true;
  raw();  // every key to the program: Ctrl+C, Ctrl+S and Ctrl+Z are keys
  noecho();
  nonl();
  meta(stdscr, TRUE);    // all eight bits of typed UTF-8
  keypad(stdscr, TRUE);  // application keypad mode: the key sequences terminfo lists
  if (has_colors() && start_color() == OK && COLORS >= 8) {
    state.colours = true;
    state.brightColours = COLORS >= 16;
    if (ErasesInCurrentColours()) {
      assume_default_colors(COLOR_WHITE, COLOR_BLACK);
      state.greyOnBlackIsPairZero = true;
    } else {
      // Light grey on black first, so that it is there to fall back on
      // when the pairs run out.
      PairOf(COLOR_WHITE, COLOR_BLACK);
    }
  }
  state.cursorShapes = !CursorShapeSequence(SteadyBlockCursor).empty();
  state.cursorShape = 0;
  state.metaModeSet = IsXtermCompatible();
  if (state.metaModeSet) {
    std::fputs(MetaSendsEscapeOn, stdout);
    std::fflush(stdout);
  }
  // Curses sets its colours for pair 0 before the first clear; only later
  // clears need ClearScreen's care. (Colours sent before curses's first
  // refresh would go to the screen that the alternate one saves, and come
  // back to the shell at the end.)
  clear();
  state.shownValid = false;

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < HandledCount; ++i) {
    sigaction(HandledSignals[i], &action, &state.previousActions[i]);
  }
  state.previousTerminate = std::set_terminate(OnTerminate);
  // A long read of a file stops for an ending signal, as the key wait does.
  SetReadCheck([] {
    if (endingSignal != 0) EndBySignal(endingSignal);
  });
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    std::atexit(CloseTerminal);
    atExitRegistered = true;
  }
  if (keySource == nullptr) keySource = new TerminalKeySource(state.utf8);
  return true;
}

void CloseTerminal() {
  TerminalState& state = State();
  if (!state.open) return;
  state.open = false;
  if (state.cursorShape != 0) {
    std::fputs(CursorShapeReset().c_str(), stdout);
    std::fflush(stdout);
  }
  if (state.metaModeSet) {
    std::fputs(MetaSendsEscapeRestore, stdout);
    std::fflush(stdout);
    state.metaModeSet = false;
  }
  curs_set(1);
  endwin();
  std::fflush(stdout);
  for (int i = 0; i < HandledCount; ++i) {
    sigaction(HandledSignals[i], &state.previousActions[i], nullptr);
  }
  std::set_terminate(state.previousTerminate);
}

KeySource& TerminalKeys() {
  if (keySource == nullptr) {
    std::fputs("kdxcfg: the terminal's keys were asked for before the terminal was opened\n",
               stderr);
    std::abort();
  }
  return *keySource;
}

void SetClosingNote(std::function<std::string(const std::string& errorMessage)> note) {
  ClosingNote() = std::move(note);
}

void EndOnTerminal(int exitCode, const std::string& errorMessage) {
  CloseTerminal();
  EndMessage() = errorMessage;
  if (!errorMessage.empty()) {
    // The DOS message as the console printed it, then the host's own line
    // that names the file and the reason, when a file operation failed.
    std::string line = ShowableText(errorMessage) + "\n";
    std::string note = FileFailureNote();
    if (!note.empty()) line += note + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }
  // An ending signal that came while the program could not stop (during
  // the save) ends it now, as that signal.
  if (endingSignal != 0) EndBySignal(endingSignal);
  WriteClosingNote();
  std::exit(exitCode);
}

std::string ShowableText(const std::string& text) {
  std::string shown;
  bool utf8 = LocaleIsUtf8();
  for (char byte : text) {
    uint8_t character = static_cast<uint8_t>(byte);
    if (utf8) {
      AppendUtf8(shown, GlyphOf(character));
    } else {
      shown += StandInOf(character).ascii;
    }
  }
  return shown;
}

}  // namespace host::terminal
