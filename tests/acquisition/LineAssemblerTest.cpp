#include "LineAssembler.h"

#include <gtest/gtest.h>

namespace {

struct Event {
    std::string chunk;
    bool echo = false;
};

struct AssemblyCase {
    const char* name;
    std::vector<Event> events;
    std::vector<std::string> lines; // lines completed, in order
};

std::vector<std::string> run(LineAssembler& assembler, const std::vector<Event>& events) {
    std::vector<std::string> lines;
    for (const auto& e : events)
        if (auto line = assembler.feed(e.chunk, e.echo)) lines.push_back(*line);
    return lines;
}

TEST(LineAssembler, KeepsOneCharacterPerEventAndEndsLinesOnAFinalLineFeed) {
    using namespace std::string_literals;
    const AssemblyCase cases[] = {
        {"one character per event", {{"A"}, {"B"}, {"C"}, {"\n"}}, {"ABC"}},
        {"only a chunk's last character counts", {{"AB"}, {"\n"}}, {"B"}},
        {"a final line feed ends the line", {{"A\n"}}, {""}},
        {"a line feed inside a chunk goes unseen", {{"\nA"}, {"B"}, {"\n"}}, {"AB"}},
        {"two line feeds give an empty line", {{"X"}, {"\n"}, {"\n"}}, {"X", ""}},
        {"carriage return stays at the end", {{"A"}, {"\r"}, {"\n"}}, {"A\r"}},
        {"carriage return after the end starts the next line",
         {{"\n"}, {"\r"}, {"B"}, {"\n"}},
         {"", "\rB"}},
        {"an empty chunk repeats the last character", {{"A"}, {""}, {"\n"}}, {"AA"}},
        {"a NUL is kept, not the character before it",
         {{"5"}, {"\0"s}, {"\0B"s}, {"C\0\n"s}, {""}, {"\n"}},
         {"5\0\0\0\0"s}},
        {"an empty chunk with nothing received adds nothing", {{""}, {"\n"}}, {""}},
    };
    for (const auto& c : cases) {
        LineAssembler assembler;
        EXPECT_EQ(run(assembler, c.events), c.lines) << c.name;
    }
}

TEST(LineAssembler, EchoKeepsEveryOtherEventAndItsPhaseCarriesOver) {
    LineAssembler assembler;
    EXPECT_EQ(run(assembler, {{"X", true}, {"X", true}, {"Y", true}, {"Y", true}, {"\n", true}}),
              std::vector<std::string>{"XY"});
    // Three events with echo on leave the phase set: the next line's first event is dropped.
    EXPECT_EQ(run(assembler, {{"A", true}, {"B", true}, {"C", true}, {"\n", true}}),
              std::vector<std::string>{"AC"});
    EXPECT_EQ(run(assembler, {{"D", true}, {"E", true}, {"\n", true}}),
              std::vector<std::string>{"E"});
    // Events with echo off keep their character and leave the phase alone.
    EXPECT_EQ(run(assembler, {{"F", false}, {"G", true}, {"H", true}, {"\n", false}}),
              std::vector<std::string>{"FH"});
    // An empty chunk on an empty raw buffer adds nothing but still turns the phase.
    EXPECT_EQ(run(assembler, {{"", true}, {"I", true}, {"J", true}, {"\n", true}}),
              std::vector<std::string>{"I"});
    // An empty chunk repeats the last character only when its event falls on a keeping phase.
    EXPECT_EQ(run(assembler, {{"K", true}, {"", true}, {"", true}, {"\n", true}}),
              std::vector<std::string>{"KK"});
}

TEST(LineAssembler, ALineStopsGrowingAtItsBound) {
    LineAssembler assembler;
    for (std::size_t i = 0; i < LineAssembler::kMaxLine + 100; ++i)
        EXPECT_FALSE(assembler.feed(std::string(1, char('a' + i % 26)), false));
    const auto line = assembler.feed("\n", false);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->size(), LineAssembler::kMaxLine);
    EXPECT_EQ(line->substr(0, 3), "abc");
    line->append("tail"); // the caller may change a line; the next one starts afresh
    EXPECT_EQ(assembler.feed("Z", false), nullptr);
    const std::string* next = assembler.feed("\n", false);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, "Z");
}

// A line cut off by a lost device is forgotten, its last raw character and the echo phase
// with it, so the first line after it comes out alone.
TEST(LineAssembler, ADroppedPartialLineIsNeverJoinedToTheNextOne) {
    for (bool echo : {false, true}) {
        LineAssembler assembler;
        run(assembler, {{"X", echo}, {"S", echo}, {"M", echo}});
        assembler.dropPartialLine();
        std::vector<Event> next;
        for (char c : std::string("AB")) {
            next.push_back({std::string(1, c), echo});
            if (echo) next.push_back({std::string(1, c), echo});
        }
        next.push_back({"\n", echo});
        EXPECT_EQ(run(assembler, next), std::vector<std::string>{"AB"}) << echo;
    }
}

// The window's path for each character: an event with one character, or none, must leave
// the lines and the state that feed() leaves, also across echo phases and a line's bound.
TEST(LineAssembler, TakesOneCharacterAsItTakesAChunkOfOne) {
    using namespace std::string_literals;
    std::vector<Event> events;
    for (bool echo : {false, true, false})
        for (char c : "XsMADC,1\0\n\n\rAB\nC\0D\n"s) {
            events.push_back({std::string(1, c), echo});
            if (c == 'A') events.push_back({"", echo});
        }
    for (std::size_t i = 0; i < LineAssembler::kMaxLine + 3; ++i)
        events.push_back({"x", false});
    events.push_back({"\n", false});
    LineAssembler byChunk, byChar;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        const std::string* line = byChunk.feed(e.chunk, e.echo);
        const std::string* same = e.chunk.size() == 1 ? byChar.feedChar(e.chunk[0], e.echo)
                                                      : byChar.feed(e.chunk, e.echo);
        ASSERT_EQ(line != nullptr, same != nullptr) << "event " << i;
        if (line) ASSERT_EQ(*line, *same) << "event " << i;
    }
}

// An event with no character and then a line end: what they give shows the state a run of
// characters left behind.
void finish(LineAssembler& assembler, std::vector<std::string>& lines) {
    for (std::string_view chunk : {"", "\n"})
        if (auto line = assembler.feed(chunk, false)) lines.push_back(*line);
}

TEST(LineAssembler, TakesCharactersWholeAsItTakesThemOneByOne) {
    const std::string overlong = std::string(LineAssembler::kMaxLine + 10, 'x') + "\nY";
    for (std::string_view chars : {std::string_view(), std::string_view("A"),
                                   std::string_view("\n"), std::string_view("AB\n\nC"),
                                   std::string_view("5\0 7\n8", 6), std::string_view(overlong)}) {
        std::vector<std::string> expected;
        LineAssembler oneByOne;
        for (char c : chars)
            if (auto line = oneByOne.feed(std::string_view(&c, 1), false))
                expected.push_back(*line);
        finish(oneByOne, expected);
        // Cut into two reads everywhere, which also gives the whole and the empty read.
        for (std::size_t cut = 0; cut <= chars.size(); ++cut) {
            LineAssembler whole;
            std::vector<std::string> lines;
            const auto take = [&](std::string& line) { lines.push_back(line); };
            whole.feedEach(chars.substr(0, cut), take);
            whole.feedEach(chars.substr(cut), take);
            finish(whole, lines);
            ASSERT_EQ(lines, expected) << "cut at " << cut << " of " << chars.size();
        }
    }
}

} // namespace
