#pragma once

#include "ExchangeRules.h"

#include <cstdint>
#include <string>
#include <vector>

class Dialog;

// One run of a dialog's data exchange, in one direction. Each call moves one member to or
// from its control. From the controls a value that fails its rule either shows its message,
// puts the focus on the control and ends the run (later calls of the same run do not
// happen), or, when the run collects, is noted and leaves its member as it was, and the run
// goes on: a settings file with one bad field still gives every other setting.
class DataExchange {
public:
    enum class OnFailure { Stop, Collect };

    DataExchange(Dialog& dialog, bool saveAndValidate, OnFailure onFailure = OnFailure::Stop)
        : m_dialog(dialog)
        , m_saving(saveAndValidate)
        , m_onFailure(onFailure) {}

    void text(int id, std::string& value);
    void number(int id, float& value);
    // Stored first, then range-checked: a value out of range that stops a run stays in the
    // member.
    void unsignedInteger(int id, std::uint32_t& value, std::uint32_t min, std::uint32_t max);
    // The member takes the 16-bit value; the range check applies to the number as read.
    void shortInteger(int id, std::int16_t& value, std::int32_t min, std::int32_t max);
    void comboText(int id, std::string& value);
    void checkBox(int id, int& value);

    // Thrown to end a run from the controls; Dialog::updateData catches it.
    struct Failed {
        int controlId;
    };
    // A value a collecting run refused: the control, its text and the rule's message.
    struct Refusal {
        int controlId;
        std::string text;
        std::string message;
    };
    const std::vector<Refusal>& refusals() const { return m_refusals; }

private:
    void refuse(int id, const std::string& text, const std::string& message);
    template <class T> bool takes(const exchange::Reading<T>& reading) const;

    Dialog& m_dialog;
    bool m_saving;
    OnFailure m_onFailure;
    std::vector<Refusal> m_refusals;
};
