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

    explicit PacedTexts(Apply apply, QObject* parent = nullptr);

    // Paces the widget's text from now on, starting from the text it shows.
    void add(QWidget* widget, std::string text);
    // The latest text of a paced widget; null when the widget is not paced.
    const std::string* text(const QWidget* widget) const;
    // Keeps the text for the widget; false when the widget is not paced.
    bool set(const QWidget* widget, std::string_view text);
    // Hands every changed text to its widget now.
    void flush();

private:
    struct Entry {
        QWidget* widget;
        std::string text;
        bool changed;
    };

    Entry* find(const QObject* widget);
    void apply(Entry& entry);
    bool eventFilter(QObject* watched, QEvent* event) override;

    Apply m_apply;
    std::vector<Entry> m_entries;
    QTimer m_timer;
};
