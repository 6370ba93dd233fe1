#include "tallix/core/window_place.h"

#include <algorithm>

namespace {

// The most of length that fits in room with margins before and after; at
// least a pixel, on a room smaller than the margins.
int fitted(int length, int room, int before, int after)
{
    return std::max(1, std::min(length, room - before - after));
}

// start moved as little as it takes for [start - before, start + length +
// after) to lie within [roomStart, roomStart + room); what does not fit
// keeps its beginning (the title bar) in the room.
int within(int start, int length, int roomStart, int room, int before, int after)
{
    const int last = roomStart + room - after - length;
    return std::max(roomStart + before, std::min(start, last));
}

} // namespace

Cscreen_rect CdrCentredWindow(const Cscreen_rect &room, int width, int height, const Cwindow_frame &frame)
{
    Cscreen_rect inside;
    inside.width = fitted(width, room.width, frame.left, frame.right);
    inside.height = fitted(height, room.height, frame.top, frame.bottom);
    // The frame's outside centred; of an odd pixel left over, the one more
    // goes right and below.
    inside.x = room.x + (room.width - (inside.width + frame.left + frame.right)) / 2 + frame.left;
    inside.y = room.y + (room.height - (inside.height + frame.top + frame.bottom)) / 2 + frame.top;
    inside.x = within(inside.x, inside.width, room.x, room.width, frame.left, frame.right);
    inside.y = within(inside.y, inside.height, room.y, room.height, frame.top, frame.bottom);
    return inside;
}

Cscreen_rect CdrWindowWithin(const Cscreen_rect &room, const Cscreen_rect &inside, const Cwindow_frame &frame)
{
    Cscreen_rect placed;
    placed.width = fitted(inside.width, room.width, frame.left, frame.right);
    placed.height = fitted(inside.height, room.height, frame.top, frame.bottom);
    placed.x = within(inside.x, placed.width, room.x, room.width, frame.left, frame.right);
    placed.y = within(inside.y, placed.height, room.y, room.height, frame.top, frame.bottom);
    return placed;
}
