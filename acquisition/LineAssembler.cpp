#include "LineAssembler.h"

std::string* LineAssembler::feed(std::string_view chunk, bool echo) {
    std::size_t end = 0;
    while (end < chunk.size() && chunk[end] != '\0')
        ++end;
    if (end > 0) m_rawLast = chunk[end - 1];
    if (m_rawLast == '\n') {
        m_done.assign(m_line.data(), m_length);
        m_length = 0;
        m_rawLast.reset();
        return &m_done;
    }
    bool keep = true;
    if (echo) {
        m_echoPhase = !m_echoPhase;
        keep = m_echoPhase;
    }
    if (keep && m_rawLast && m_length < kMaxLine) m_line[m_length++] = *m_rawLast;
    return nullptr;
}

void LineAssembler::dropPartialLine() {
    m_rawLast.reset();
    m_length = 0;
    m_echoPhase = false;
}
