#pragma once

#include "Handler.h"

#include <QWidget>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A hosted component: a widget of its own kind that a dialog template names by class id and
// that raises numbered events. The hosting dialog gives it the handlers of its event table,
// and each event runs behind the dialog's error boundary, as any other handler does.
class Component : public QWidget {
    Q_OBJECT
public:
    explicit Component(QWidget* parent = nullptr)
        : QWidget(parent) {}
    // The handlers of the component's events by event id, and the host they run on. An event
    // without a handler goes nowhere.
    void setEventHandlers(HandlerHost& host, std::vector<Handler> handlers) {
        m_host = &host;
        m_handlers = std::move(handlers);
    }

protected:
    void raiseEvent(int eventId) { runEvent(eventHandler(eventId)); }
    // Found once for many events by a component that raises one for every character.
    Handler eventHandler(int eventId) const {
        const auto id = std::size_t(eventId); // a negative id wraps past the end
        return id < m_handlers.size() ? m_handlers[id] : Handler();
    }
    // Runs the handler, if there is one, and reports an error that escapes it to the host.
    void runEvent(Handler handler) {
        if (handler) runBehind(*m_host, [&] { handler(*m_host, 0); });
    }

private:
    HandlerHost* m_host = nullptr;
    std::vector<Handler> m_handlers;
};

// Class id -> factory. Hosting is switched on once at start-up; until then, and for a class
// id nobody registered, creating a component fails and so does the window that holds it.
class ComponentRegistry {
public:
    using Factory = std::function<Component*(QWidget* parent)>;

    static void enableHosting();
    static void disableHosting();
    static void registerFactory(const std::string& classId, Factory factory);
    // Null when hosting is off, the class id is unknown or the factory fails.
    static Component* create(const std::string& classId, QWidget* parent);

private:
    static std::map<std::string, Factory>& factories();
    static bool s_enabled;
};
