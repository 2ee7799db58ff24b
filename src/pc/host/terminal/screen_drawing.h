// The active page of display memory drawn in the terminal, or, in a
// terminal too small for it, the notice that stands in for it. Needs the
// terminal opened by curses.
#pragma once

namespace host::terminal {

// The first clear of the terminal curses has just opened; the first frame
// then hands curses every cell.
void StartDrawing();

// Shows the active page and places the cursor as the BIOS data area has
// it; in a terminal too small for the page, the notice instead.
void DrawScreen();

// Takes the terminal's new size after a resize or a return from being
// stopped; the next DrawScreen repaints every cell.
void FollowResize();

// Whether the terminal, as the kernel has its size at this moment (which
// a resize changes before its SIGWINCH is seen), shows the whole page.
bool PageFitsNow();

// The notice of a terminal too small shows, not the page: the last frame
// was the notice.
bool NoticeShows();

// Whether the page has just come back after the notice (once per return):
// the keys already waiting were typed while the notice showed.
bool TakeReturnFromNotice();

// One more key dropped while the notice shows, for the count it gives.
void CountIgnoredKey();

// Gives the cursor the terminal's default shape back where a frame set
// another, for the end.
void ResetCursorShape();

}  // namespace host::terminal
