#include "PacedTexts.h"

#include <QAccessible>
#include <QEvent>
#include <QWidget>
#include <utility>

PacedTexts::PacedTexts(Apply apply, QObject* parent)
    : QObject(parent)
    , m_apply(std::move(apply)) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PacedTexts::flush);
}

void PacedTexts::add(int id, QWidget* widget, std::string text) {
    if (find(id)) return;
    m_entries.push_back({id, widget, std::move(text), false, {}, false});
    widget->installEventFilter(this);
    // The widget fills its own background with the window's colour, what shows behind it
    // anyway, so that Qt takes it as opaque: its repaints then leave alone what lies behind
    // it, such as a group box with its frame and title.
    widget->setBackgroundRole(QPalette::Window);
    widget->setAutoFillBackground(true);
}

PacedTexts::Entry* PacedTexts::find(int id) {
    for (Entry& entry : m_entries)
        if (entry.id == id) return &entry;
    return nullptr;
}

PacedTexts::Entry* PacedTexts::find(const QObject* widget) {
    for (Entry& entry : m_entries)
        if (entry.widget == widget) return &entry;
    return nullptr;
}

// Reading a text may make it, which the caller cannot tell from reading a kept one.
const std::string* PacedTexts::text(int id) const {
    Entry* entry = const_cast<PacedTexts*>(this)->find(id);
    return entry ? &latest(*entry) : nullptr;
}

bool PacedTexts::set(int id, std::string_view text) {
    Entry* entry = find(id);
    if (!entry) return false;
    entry->stale = false;
    if (entry->text != text) {
        entry->text = text;
        markChanged(*entry);
    }
    return true;
}

void PacedTexts::setMaker(int id, Make make) {
    if (Entry* entry = find(id)) entry->make = std::move(make);
}

bool PacedTexts::changed(int id) {
    Entry* entry = find(id);
    if (!entry || !entry->make) return false;
    entry->stale = true;
    markChanged(*entry);
    return true;
}

// A change that is already waiting has its refresh coming: a pending change always has the
// timer running, as only a refresh or a paint clears it. A burst of changes between two
// refreshes costs one flag each.
void PacedTexts::markChanged(Entry& entry) {
    if (std::exchange(entry.changed, true)) return;
    if (QAccessible::isActive())
        apply(entry);
    else if (!m_timer.isActive())
        m_timer.start(kIntervalMs);
}

const std::string& PacedTexts::latest(Entry& entry) {
    if (entry.stale) {
        entry.text = entry.make();
        entry.stale = false;
    }
    return entry.text;
}

void PacedTexts::apply(Entry& entry) {
    entry.changed = false;
    m_apply(entry.widget, latest(entry));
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
