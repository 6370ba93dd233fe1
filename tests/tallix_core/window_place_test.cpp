// Where windows open: as large as they like where the screen has room,
// centred, never past the screen's room for windows, title bar included.
// The figures are worked out by hand.
#include <gtest/gtest.h>

#include <string>

#include "tallix/core/window_place.h"

namespace {

std::string text(const Cscreen_rect &r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

// Borders of 4 pixels and a title bar of 30 with its border.
const Cwindow_frame kFrame = {4, 30, 4, 4};

TEST(WindowPlace, CentredAsLargeAsTheRoomAllows)
{
    const struct {
        const char *name;
        Cscreen_rect room;
        int width, height;
        Cwindow_frame frame;
        std::string inside;
    } cases[] = {
        // Wider and about as high as the screen: as wide as it goes, the
        // frame's 794 rows centred in 800.
        {"1280 x 800", {0, 0, 1280, 800}, 1400, 760, kFrame, "4,33 1272x760"},
        // Room to spare below a panel of 28 rows.
        {"under a panel", {0, 28, 1280, 772}, 1000, 600, kFrame, "140,127 1000x600"},
        {"the second screen", {1920, 0, 1920, 1080}, 1400, 760, kFrame, "2180,173 1400x760"},
        {"an odd pixel left over", {0, 0, 101, 101}, 50, 50, {}, "25,25 50x50"},
        // Smaller than the frame: a pixel at least, the title bar in the room.
        {"a room smaller than the frame", {0, 0, 20, 20}, 100, 100, kFrame, "4,30 12x1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text(CdrCentredWindow(c.room, c.width, c.height, c.frame)), c.inside) << c.name;
}

TEST(WindowPlace, WithinTheRoomTitleBarIncluded)
{
    const Cscreen_rect screen = {0, 0, 1280, 800};
    const struct {
        const char *name;
        Cscreen_rect room;
        Cscreen_rect inside;
        std::string placed;
    } cases[] = {
        // The statistics window as a dialog centred over a small main
        // window put it: its title bar above the screen.
        {"title bar above the screen", screen, {65, 8, 1150, 760}, "65,30 1150x760"},
        {"within already", screen, {100, 100, 800, 600}, "100,100 800x600"},
        {"past the bottom right", screen, {900, 500, 800, 600}, "476,196 800x600"},
        {"larger than the room", screen, {-50, -50, 1400, 900}, "4,30 1272x766"},
        {"above a panel's edge", {0, 28, 1280, 772}, {10, 20, 500, 400}, "10,58 500x400"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text(CdrWindowWithin(c.room, c.inside, kFrame)), c.placed) << c.name;
}

} // namespace
