// Where a window opens on a screen, worked out on plain numbers: the
// windows ask their screen for its room and give the answer back to it.
#pragma once

// A rectangle of the screen, in pixels: its top left corner and its size.
struct Cscreen_rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// What the window manager adds around a window's inside: its borders and
// title bar, in pixels.
struct Cwindow_frame {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The inside of a window that would like to be width x height, on a screen
// whose room for windows (its available geometry, without panels) is room:
// as large as it likes where the room allows, never so large that its frame
// passes the room, and centred in the room.
Cscreen_rect CdrCentredWindow(const Cscreen_rect &room, int width, int height, const Cwindow_frame &frame);

// The inside of a window placed at inside, moved, and made smaller where
// it must be, so that its frame, title bar included, lies within room.
Cscreen_rect CdrWindowWithin(const Cscreen_rect &room, const Cscreen_rect &inside, const Cwindow_frame &frame);
