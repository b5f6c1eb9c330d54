/*
 * Ends a line, by completion or by loss; only a loss restarts echo counting.
 */
#include "LineAssembler.h"

std::string* LineAssembler::completeLine() {
    m_done.assign(m_line.data(), m_length);
    m_length = 0;
    m_rawLast = kNoCharacter;
    return &m_done;
}

void LineAssembler::dropPartialLine() {
    m_rawLast = kNoCharacter;
    m_length = 0;
    m_echoPhase = false;
}
