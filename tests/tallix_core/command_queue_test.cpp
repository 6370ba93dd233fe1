// Commands that come while the store is held wait, in order, for it to be
// free.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tallix/core/command_queue.h"

namespace {

// A store held or not, and a log of the commands that ran.
struct Fixture {
    bool held = false;
    std::string ran;
    Ccommand_queue queue{[this] { return held; }};

    // Runs the command now, or leaves it waiting, as a window's command does.
    void command(char name, bool holds = false)
    {
        const auto run = [this, name, holds] {
            ran += name;
            held = holds;
        };
        if (!queue.waitFor(run))
            run();
    }
};

TEST(CommandQueue, RunsAtOnceOrWaitsForTheStore)
{
    struct Case {
        const char *name;
        // Before the store is freed: (command, whether the store is held
        // when it comes, whether it holds the store once it has run).
        std::vector<std::pair<char, std::pair<bool, bool>>> commands;
        std::string ranBefore;       // what ran before the store was freed
        std::string ranAfter;        // after one runWaiting
        bool waitingAfter;
    };
    const Case cases[] = {
        {"store free: at once", {{'a', {false, false}}, {'b', {false, false}}}, "ab", "ab", false},
        {"store held: in the order they came", {{'a', {true, false}}, {'b', {true, false}}, {'c', {true, false}}},
         "", "abc", false},
        {"one ran before the store was taken", {{'a', {false, false}}, {'b', {true, false}}}, "a", "ab", false},
        // A command that begins a statement leaves the rest for the next end.
        {"a command holds the store again", {{'a', {true, true}}, {'b', {true, false}}}, "", "a", true},
    };
    for (const Case &c : cases) {
        Fixture f;
        for (const auto &command : c.commands) {
            f.held = command.second.first;
            f.command(command.first, command.second.second);
        }
        EXPECT_EQ(f.ran, c.ranBefore) << c.name;
        f.held = false;
        f.queue.runWaiting();
        EXPECT_EQ(f.ran, c.ranAfter) << c.name;
        EXPECT_EQ(f.queue.waiting(), c.waitingAfter) << c.name;
    }
}

TEST(CommandQueue, HeldStoreRunsNothingAndTheRestWaitsForItsEnd)
{
    Fixture f;
    f.held = true;
    f.command('a', true);
    f.command('b');
    f.queue.runWaiting(); // still held: nothing runs
    EXPECT_EQ(f.ran, "");
    EXPECT_TRUE(f.queue.waiting());

    f.held = false;
    f.queue.runWaiting(); // a runs, and holds the store
    EXPECT_EQ(f.ran, "a");
    f.held = false;
    f.queue.runWaiting();
    EXPECT_EQ(f.ran, "ab");
    EXPECT_FALSE(f.queue.waiting());
}

TEST(CommandQueue, CommandQueuedByAWaitingOneRunsAfterThoseBeforeIt)
{
    Fixture f;
    f.held = true;
    f.queue.waitFor([&f] {
        f.ran += 'a';
        // Held again for a moment while a runs, as a nested statement would.
        f.held = true;
        f.command('c');
        f.held = false;
    });
    f.command('b');
    f.held = false;
    f.queue.runWaiting();
    EXPECT_EQ(f.ran, "abc");
    EXPECT_FALSE(f.queue.waiting());
}

} // namespace
