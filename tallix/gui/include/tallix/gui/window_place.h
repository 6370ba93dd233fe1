// Windows opened where their screen has room for them: the core's
// CdrCentredWindow on the screen's available geometry.
#pragma once

#include "tallix/core/window_place.h"

class QWidget;

// The screen's room for windows (without its panels) where near is, or of
// the primary screen without it.
Cscreen_rect ScreenRoom(const QWidget *near);

// The frame the window manager gave shown, a window on screen; without one
// (shown null, not shown yet, or its frame not known yet) an allowance
// for borders and a title bar.
Cwindow_frame WindowFrame(const QWidget *shown);

// Gives window, not shown yet, an inside of width x height where the
// screen of near (the primary one without it) has room for that and its
// frame, framed as near is, and centres it there.
void PlaceWindowCentred(QWidget *window, const QWidget *near, int width, int height);

// Shows window in front of the others, with the keyboard's focus.
void ShowInFront(QWidget *window);
