#pragma once

#include <exception>

// What table handlers run on: a dialog, or whatever else takes a component's events. An
// error that escapes a handler is reported to it, and the program goes on.
class HandlerHost {
public:
    virtual ~HandlerHost() = default;
    virtual void reportError(std::exception_ptr error) = 0;
};

// Runs body behind the host's boundary: an error that escapes it is reported to the host.
template <class Body> void runBehind(HandlerHost& host, Body&& body) {
    try {
        body();
    } catch (...) {
        host.reportError(std::current_exception());
    }
}

// A table's handler: a member function of the host's class, with the message's parameter or
// without, called through a plain function made for it at compile time (handler<&D::f>()),
// not a std::function or a pointer to member: a serial port's handler runs for every
// character received.
class Handler {
public:
    using Call = void (*)(HandlerHost&, int param);
    Handler() = default;
    explicit Handler(Call call)
        : m_call(call) {}

    void operator()(HandlerHost& host, int param) const { m_call(host, param); }
    explicit operator bool() const { return m_call != nullptr; }

private:
    Call m_call = nullptr;
};

template <class F> struct HandlerMember;
template <class D> struct HandlerMember<void (D::*)()> {
    using Class = D;
    static constexpr bool kTakesParam = false;
};
template <class D> struct HandlerMember<void (D::*)(int)> {
    using Class = D;
    static constexpr bool kTakesParam = true;
};

// Makes a table handler from a member function of a host's class: handler<&D::OnSetup>().
template <auto F> Handler handler() {
    using Member = HandlerMember<decltype(F)>;
    return Handler([](HandlerHost& host, [[maybe_unused]] int param) {
        auto& d = static_cast<typename Member::Class&>(host);
        if constexpr (Member::kTakesParam)
            (d.*F)(param);
        else
            (d.*F)();
    });
}
