/* The ncurses floor: what any curses program pays to start, draw one boxed
   screen of the size of kdxcfg's main screen and end on Escape. Built the
   way Debian builds a small curses tool, with ncurses's defaults. */
#include <curses.h>
#include <locale.h>

int main(void) {
  setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  keypad(stdscr, TRUE);
  if (has_colors()) {
    start_color();
    init_pair(1, COLOR_WHITE, COLOR_BLACK);
    bkgdset(COLOR_PAIR(1));
  }
  mvaddstr(0, 0, "ncurses floor: one boxed screen");
  WINDOW* frame = newwin(13, 69, 3, 2);
  wbkgdset(frame, COLOR_PAIR(1));
  box(frame, 0, 0);
  mvwaddstr(frame, 1, 2, "floor");
  mvaddstr(23, 0, "ESC-Quit    INS-Add New    DEL-Delete    F1-Help    F3-Edit");
  refresh();
  wrefresh(frame);
  for (;;) {
    int key = getch();
    if (key == 27 || key == ERR) break;
  }
  endwin();
  return 0;
}
