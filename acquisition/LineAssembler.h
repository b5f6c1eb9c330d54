#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

// Builds received characters into lines. Each receive event contributes at most one
// character, the last one received so far, and a line ends only when a chunk's last
// character is a line feed. With echo on, only every other event's character is kept.
// The state lives as long as the object: port changes do not reset it.
class LineAssembler {
public:
    // A line longer than this is cut: later characters are dropped until the line end.
    static constexpr std::size_t kMaxLine = 4096;

    // Handles one receive chunk. Returns the completed line, without its line feed, when this
    // chunk ended one, else null. The line is the caller's to change until the next call; its
    // buffer is reused, so a flood of lines allocates nothing. A chunk holding a NUL adds a
    // NUL to the line, which makes the line invalid data: repeating the character before it,
    // as a C string would have it, turned "5<NUL>" into the count 55.
    // Inline, as it runs once for every character received.
    std::string* feed(std::string_view chunk, bool echo) {
        std::size_t end = 0;
        while (end < chunk.size() && chunk[end] != '\0')
            ++end;
        if (end < chunk.size())
            m_rawLast = 0;
        else if (end > 0)
            m_rawLast = static_cast<unsigned char>(chunk[end - 1]);
        if (m_rawLast == '\n') return completeLine();
        if (echo && !(m_echoPhase = !m_echoPhase)) return nullptr; // every other one is the echo
        if (m_rawLast != kNoCharacter && m_length < kMaxLine) m_line[m_length++] = char(m_rawLast);
        return nullptr;
    }
    // A receive chunk of one character, taken as feed() takes it: the path of every
    // character a window receives, without feed()'s scan of the chunk for a NUL.
    std::string* feedChar(char c, bool echo) {
        m_rawLast = static_cast<unsigned char>(c);
        if (c == '\n') return completeLine();
        if (echo && !(m_echoPhase = !m_echoPhase)) return nullptr;
        if (m_length < kMaxLine) m_line[m_length++] = c;
        return nullptr;
    }
    // Handles each character of `chars` as a receive event of its own, without echo, as
    // feed() would, a run of characters at a time; hands each line it completes to onLine.
    // For a reader that takes what the port brings whole, as a flood brings it.
    template <class OnLine> void feedEach(std::string_view chars, OnLine&& onLine) {
        while (!chars.empty()) {
            const std::size_t end = std::min(chars.find('\n'), chars.size());
            const std::size_t kept = std::min(end, kMaxLine - m_length);
            std::memcpy(m_line.data() + m_length, chars.data(), kept);
            m_length += kept;
            if (end == chars.size()) {
                m_rawLast = static_cast<unsigned char>(chars.back());
                return;
            }
            onLine(*completeLine());
            chars.remove_prefix(end + 1);
        }
    }
    // Forgets a line that was cut off, so it is never joined to the next one; echo counting
    // starts afresh with the next character.
    void dropPartialLine();

private:
    std::string* completeLine();

    // Everything received since the last line end matters only through its last character,
    // kept as an unsigned char, or kNoCharacter. One word, written whole for every character:
    // a std::optional<char> takes two stores.
    static constexpr int kNoCharacter = -1;
    int m_rawLast = kNoCharacter;
    std::array<char, kMaxLine> m_line; // the line so far: its first m_length characters
    std::size_t m_length = 0;
    std::string m_done; // the last completed line
    bool m_echoPhase = false;
};
