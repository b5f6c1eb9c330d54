#include "PacedTexts.h"

#include <QAccessible>
#include <QEvent>
#include <QWidget>

PacedTexts::PacedTexts(Apply apply, QObject* parent)
    : QObject(parent)
    , m_apply(std::move(apply)) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PacedTexts::flush);
}

void PacedTexts::add(QWidget* widget, std::string text) {
    if (find(widget)) return;
    m_entries.push_back({widget, std::move(text), false});
    widget->installEventFilter(this);
}

PacedTexts::Entry* PacedTexts::find(const QObject* widget) {
    for (Entry& entry : m_entries)
        if (entry.widget == widget) return &entry;
    return nullptr;
}

const std::string* PacedTexts::text(const QWidget* widget) const {
    const Entry* entry = const_cast<PacedTexts*>(this)->find(widget);
    return entry ? &entry->text : nullptr;
}

bool PacedTexts::set(const QWidget* widget, std::string_view text) {
    Entry* entry = find(widget);
    if (!entry) return false;
    if (entry->text != text) {
        entry->text = text;
        entry->changed = true;
    }
    if (!entry->changed) return true;
    if (QAccessible::isActive())
        apply(*entry);
    else if (!m_timer.isActive())
        m_timer.start(kIntervalMs);
    return true;
}

void PacedTexts::apply(Entry& entry) {
    entry.changed = false;
    m_apply(entry.widget, entry.text);
}

void PacedTexts::flush() {
    m_timer.stop();
    for (Entry& entry : m_entries)
        if (entry.changed) apply(entry);
}

// A paint that comes before the next refresh, such as a grab of the window or an expose,
// shows the latest text as well.
bool PacedTexts::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint)
        if (Entry* entry = find(watched); entry && entry->changed) apply(*entry);
    return false;
}
