/*
 * Works out where a window goes on the screen and brings windows to the front. PlaceWindowCentred
 * combines the free room of a screen with the frame margins of a neighbouring window, or with
 * fallbacks where there is none.
 */
#include "tallix/gui/window_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// Borders and a title bar as most window managers draw them, for a window
// whose frame is not known yet.
const Cwindow_frame kFrameAllowance = {8, 32, 8, 8};

} // namespace

Cscreen_rect ScreenRoom(const QWidget *near)
{
    const QScreen *screen = near ? near->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return {room.x(), room.y(), room.width(), room.height()};
}

Cwindow_frame WindowFrame(const QWidget *shown)
{
    if (!shown || !shown->isVisible())
        return kFrameAllowance;
    const QWidget *window = shown->window();
    const QRect inside = window->geometry(), outside = window->frameGeometry();
    // A margin is the gap between the two rectangles: contents starting at x 108 in a frame
    // starting at 100 give a left margin of 8.
    return {inside.left() - outside.left(), inside.top() - outside.top(), outside.right() - inside.right(),
            outside.bottom() - inside.bottom()};
}

void PlaceWindowCentred(QWidget *window, const QWidget *near, int width, int height)
{
    const Cscreen_rect inside = CdrCentredWindow(ScreenRoom(near), width, height, WindowFrame(near));
    // setGeometry takes the area without the frame, hence the margins passed above.
    window->setGeometry(inside.x, inside.y, inside.width, inside.height);
}

void ShowInFront(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
}
