#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

// Texts of controls that may change far faster than a screen can show them, such as live
// readings. A change is kept at once, so reading the text back always gives the latest one,
// but it reaches the widget, which lays the text out and repaints, a few times a second at
// most, as often as a person can read a changing number, and always after the last change of
// a burst. While an assistive technology
// listens, each change reaches the widget at once, so what it reads is current too.
class PacedTexts : public QObject {
public:
    // The longest a change waits before it reaches its widget.
    static constexpr int kIntervalMs = 250;
    // Writes a text into a widget.
    using Apply = std::function<void(QWidget*, const std::string&)>;
    // Makes a widget's latest text from what its owner keeps.
    using Make = std::function<std::string()>;

    explicit PacedTexts(Apply apply, QObject* parent = nullptr);

    // Paces the widget's text from now on, starting from the text it shows; the widget is
    // named by id from then on, as its window names its controls, so that a text that
    // changes with every received line is kept without looking its widget up. The widget
    // paints its own background from then on.
    void add(int id, QWidget* widget, std::string text);
    // The latest text of a paced widget; null when no widget is paced under the id.
    const std::string* text(int id) const;
    // Keeps the text for the widget; false when no widget is paced under the id.
    bool set(int id, std::string_view text);
    // The widget's text is made by make from now on, whenever it is read or reaches the
    // widget after a call of changed, not at every change: of many changes between two
    // refreshes, only the text that is seen is made. A set text holds until the next change.
    void setMaker(int id, Make make);
    // What the widget's maker makes has changed; false when no widget is paced under the id
    // or it has no maker.
    bool changed(int id);
    // Hands every changed text to its widget now.
    void flush();

private:
    struct Entry {
        int id;
        QWidget* widget;
        std::string text;
        bool changed;
        Make make;
        bool stale; // text is to be made again before it is used
    };

    Entry* find(int id);
    Entry* find(const QObject* widget);
    // Marks the entry's text as waiting for its widget and starts the refresh, or with an
    // assistive technology listening, applies it at once.
    void markChanged(Entry& entry);
    static const std::string& latest(Entry& entry);
    void apply(Entry& entry);
    bool eventFilter(QObject* watched, QEvent* event) override;

    Apply m_apply;
    std::vector<Entry> m_entries;
    QTimer m_timer;
};
