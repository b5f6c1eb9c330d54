/*
 * Ends a line by handing it out or dropping it; only dropping resets echo counting.
 */
#include "LineAssembler.h"

std::string* LineAssembler::completeLine() {
    m_done.assign(m_line.data(), m_length);
    m_length = 0;
    m_rawLast.reset();
    return &m_done;
}

void LineAssembler::dropPartialLine() {
    m_rawLast.reset();
    m_length = 0;
    m_echoPhase = false;
}
