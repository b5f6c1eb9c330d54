#include "LineAssembler.h"

#include <algorithm>

std::string* LineAssembler::feed(std::string_view chunk, bool echo) {
    const std::size_t end = std::min(chunk.find('\0'), chunk.size());
    if (end > 0) m_rawLast = chunk[end - 1];
    if (m_rawLast == '\n') {
        m_done.swap(m_line);
        m_line.clear();
        m_rawLast.reset();
        return &m_done;
    }
    bool keep = true;
    if (echo) {
        m_echoPhase = !m_echoPhase;
        keep = m_echoPhase;
    }
    if (keep && m_rawLast && m_line.size() < kMaxLine) m_line.push_back(*m_rawLast);
    return nullptr;
}

void LineAssembler::dropPartialLine() {
    m_rawLast.reset();
    m_line.clear();
    m_echoPhase = false;
}
