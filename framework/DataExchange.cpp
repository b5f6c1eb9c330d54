/*
 * Moves dialog members to and from their controls, one member per call, in the direction fixed
 * when the run was constructed. Saving reads the control's text, has the exchange rules turn it
 * into a value and a possible refusal, then stores, refuses or does both; loading writes the
 * member to the control unchecked. Refusals meet in one method that either throws or notes them
 * and returns, so its callers must be correct in both cases.
 */
#include "DataExchange.h"

#include "Dialog.h"
#include "ExchangeRules.h"
#include "MessageBox.h"

void DataExchange::refuse(int id, const std::string& text, const std::string& message) {
    if (m_onFailure == OnFailure::Collect) {
        m_refusals.push_back({id, text, message});
        return;
    }
    showMessage(message, MessageIcon::Exclamation, &m_dialog);
    m_dialog.focusControl(id);
    throw Failed{id};
}

// A value out of range is stored before its refusal stops the run; a collecting run keeps
// the member as it was.
template <class T> bool DataExchange::takes(const exchange::Reading<T>& reading) const {
    // False when nothing could be read, so a caller may dereference the value after a true result.
    return reading.value && (!reading.refused() || m_onFailure == OnFailure::Stop);
}

void DataExchange::text(int id, std::string& value) {
    if (m_saving)
        value = m_dialog.controlText(id);
    else
        m_dialog.setControlText(id, value);
}

void DataExchange::number(int id, float& value) {
    if (!m_saving) {
        m_dialog.setControlText(id, exchange::formatFloat(value));
        return;
    }
    const std::string text = m_dialog.controlText(id);
    const auto reading = exchange::readNumber(text);
    // The return matters in a collecting run, where refuse comes back and the value below must not
    // be touched.
    if (reading.refused()) return refuse(id, text, reading.refusal);
    value = *reading.value;
}

void DataExchange::unsignedInteger(int id, std::uint32_t& value, std::uint32_t min,
                                   std::uint32_t max) {
    if (!m_saving) {
        m_dialog.setControlText(id, std::to_string(value));
        return;
    }
    const std::string text = m_dialog.controlText(id);
    const auto reading = exchange::readUnsigned(text, min, max);
    // Storing comes first because refuse may throw.
    if (takes(reading)) value = *reading.value;
    if (reading.refused()) refuse(id, text, reading.refusal);
}

void DataExchange::shortInteger(int id, std::int16_t& value, std::int32_t min, std::int32_t max) {
    if (!m_saving) {
        m_dialog.setControlText(id, std::to_string(value));
        return;
    }
    const std::string text = m_dialog.controlText(id);
    const auto reading = exchange::readSigned(text, min, max);
    // The cast keeps the low 16 bits: 70000 would become 4464.
    if (takes(reading)) value = std::int16_t(*reading.value);
    if (reading.refused()) refuse(id, text, reading.refusal);
}

void DataExchange::comboText(int id, std::string& value) {
    if (m_saving)
        value = m_dialog.controlText(id);
    else if (!m_dialog.selectComboPrefix(id, value))
        m_dialog.setControlText(id, value);
}

void DataExchange::checkBox(int id, int& value) {
    if (m_saving) {
        value = m_dialog.checkState(id);
        return;
    }
    // The member itself is corrected, not just the display: 3 becomes 0.
    if (value < 0 || value > 2) value = 0;
    m_dialog.setCheckState(id, value);
}
