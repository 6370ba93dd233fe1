// printEvent called directly, its standard output caught in a file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "print_event.h"
#include "test_support.h"
#include "zub3/zub_event.h"

namespace {

// Points file descriptor 1 at a temporary file until finish().
class StdoutCapture {
public:
    StdoutCapture()
    {
        // Text already buffered must reach the real output first, or it would land in the capture
        // file.
        fflush(stdout);
        m_file = tmpfile();
        m_saved = dup(1);
        if (m_file && m_saved >= 0)
            m_active = dup2(fileno(m_file), 1) >= 0;
    }
    ~StdoutCapture() { finish(); }

    bool active() const { return m_active; }

    // Puts the real output back and returns what was caught. The destructor calls it too, so a
    // test that leaves early on a failed ASSERT still restores descriptor 1; a second call finds
    // no file and returns an empty string.
    std::string finish()
    {
        std::string out;
        if (!m_file)
            return out;
        // Must come before descriptor 1 is switched back, so that buffered text still goes to the
        // file.
        fflush(stdout);
        if (m_saved >= 0) {
            dup2(m_saved, 1);
            close(m_saved);
            m_saved = -1;
        }
        // The duplicated descriptor shares its offset with m_file, so after the writes the
        // position is at the end of the text.
        rewind(m_file);
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, m_file)) > 0)
            out.append(buf, n);
        fclose(m_file);
        m_file = nullptr;
        return out;
    }

private:
    FILE *m_file = nullptr;
    int m_saved = -1;
    bool m_active = false;
};

// Prints texts one after the other; the lines and what follows the last
// line end.
std::vector<std::string> printLines(const std::vector<std::string> &texts, ZubTimestamp &from,
                                    ZubTimestamp &to, std::string &rest)
{
    Czub_obj subscriber(ZubGetGlobalObjID(), nullptr);
    StdoutCapture capture;
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(capture.active());
    // The two readings enclose every print, giving checkEventLine the bounds for the time in each
    // line.
    from = ZubGetCurrTimestamp();
    for (const std::string &t : texts)
        printEvent(&subscriber, t.c_str(), 10001);
    to = ZubGetCurrTimestamp();
    return splitCrLfLines(capture.finish(), &rest);
}

class ConsoleHostPrintEvent : public ::testing::TestWithParam<const char *> {};

TEST_P(ConsoleHostPrintEvent, OneLineWithTheTextUnchanged)
{
    ZubTimestamp from, to;
    std::string rest;
    std::vector<std::string> lines = printLines({GetParam()}, from, to, rest);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(rest, "") << "the line must end in CR LF";
    std::string text;
    EXPECT_EQ(checkEventLine(lines[0], from, to, &text), "");
    EXPECT_EQ(text, GetParam());
}

// The texts with percent signs would come out changed if the text were used as a printf format;
// the empty one must still give a line of its own.
INSTANTIATE_TEST_SUITE_P(Texts, ConsoleHostPrintEvent,
                         ::testing::Values("Velmora call server started", "%s", "%d%n", "100% load %",
                                           "", "a  |  b"));

// The cut line is 4093 characters plus CR LF, and the following "next" shows that nothing of the
// cut text spills into the line after it.
TEST(ConsoleHostPrintEventLong, TextLongerThanTheLineIsCutBeforeTheLineEnd)
{
    std::string longText = "START";
    // Running through the alphabet makes a skipped or shifted piece visible in the comparison with
    // the beginning of longText.
    for (int i = 0; longText.size() < 10000; ++i)
        longText += static_cast<char>('a' + i % 26);
    ZubTimestamp from, to;
    std::string rest;
    std::vector<std::string> lines = printLines({longText, "next"}, from, to, rest);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(rest, "");
    // The whole 4096-byte buffer is used: 4095 characters and the zero.
    EXPECT_EQ(lines[0].size() + 2, 4095u);
    std::string text;
    ASSERT_EQ(checkEventLine(lines[0], from, to, &text), "");
    EXPECT_EQ(longText.compare(0, text.size(), text), 0) << "the line holds the text's beginning";
    ASSERT_EQ(checkEventLine(lines[1], from, to, &text), "");
    EXPECT_EQ(text, "next");
}

// A line that cannot be written (here: standard output on /dev/full) is
// dropped, not kept for later: the next line arrives alone and whole.
TEST(ConsoleHostPrintEventFailure, LineThatCannotBeWrittenIsDroppedAndTheNextArrivesWhole)
{
    Czub_obj subscriber(ZubGetGlobalObjID(), nullptr);
    StdoutCapture capture;
    ASSERT_TRUE(capture.active());
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // A second handle on the capture file, since the dup2 below takes descriptor 1 away from it.
    // The capture's own saved descriptor leads to the real output, not to this file.
    const int file = dup(1);
    ASSERT_GE(file, 0);
    ZubTimestamp from = ZubGetCurrTimestamp();
    ASSERT_GE(dup2(full, 1), 0);
    printEvent(&subscriber, "lost", 1);
    ASSERT_GE(dup2(file, 1), 0);
    close(full);
    close(file);
    // Had "lost" stayed in a buffer, it would come out with this line, and the count or the text
    // below would be wrong.
    printEvent(&subscriber, "kept", 1);
    ZubTimestamp to = ZubGetCurrTimestamp();

    std::string rest;
    std::vector<std::string> lines = splitCrLfLines(capture.finish(), &rest);
    EXPECT_EQ(rest, "");
    ASSERT_EQ(lines.size(), 1u);
    std::string text;
    ASSERT_EQ(checkEventLine(lines[0], from, to, &text), "");
    EXPECT_EQ(text, "kept");
}

TEST(ConsoleHostPrintEventThreads, LinesFromEightThreadsNeverInterleave)
{
    const int kThreads = 8, kLines = 100;
    // Long lines make a torn write likely if lines were written piecewise.
    auto textOf = [](int t, int i) {
        // Each thread fills its lines with its own letter, 'a' for thread 0 up to 'h' for thread
        // 7, so bytes from another thread show. At about 1500 characters the lines stay well below
        // the length at which text is cut.
        return "T" + std::to_string(t) + " L" + std::to_string(i) + " " +
               std::string(1500, static_cast<char>('a' + t));
    };
    Czub_obj subscriber(ZubGetGlobalObjID(), nullptr);
    StdoutCapture capture;
    ASSERT_TRUE(capture.active());
    ZubTimestamp from = ZubGetCurrTimestamp();
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while the threads run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                printEvent(&subscriber, textOf(t, i).c_str(), 1);
        });
    // All threads must be done before finish() switches descriptor 1 back and reads the file.
    for (auto &th : threads)
        th.join();
    ZubTimestamp to = ZubGetCurrTimestamp();
    std::string rest;
    std::vector<std::string> lines = splitCrLfLines(capture.finish(), &rest);

    EXPECT_EQ(rest, "");
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    // The line number due next for each thread; a missing entry starts at 0, which matches the
    // first line. Together with the total of 800, this shows that no line was lost or repeated.
    std::map<int, int> nextOfThread;
    for (const std::string &line : lines) {
        std::string text;
        ASSERT_EQ(checkEventLine(line, from, to, &text), "");
        int t = -1, i = -1;
        // The head tells which text to expect; the whole line is then compared with that text
        // built anew.
        ASSERT_EQ(sscanf(text.c_str(), "T%d L%d ", &t, &i), 2) << text.substr(0, 40);
        ASSERT_TRUE(t >= 0 && t < kThreads);
        ASSERT_EQ(text, textOf(t, i)) << "torn line";
        EXPECT_EQ(i, nextOfThread[t]++) << "lines of one thread out of order";
    }
}

} // namespace
