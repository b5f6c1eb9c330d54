#pragma once

#include <stdexcept>
#include <string>

// An error that a handler lets escape on purpose: the handler boundary reports its text
// in a stop box. An empty text stands for an error that carries no description.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& text)
        : std::runtime_error(text) {}
};

// The system's words for the errno value `error`, in English whatever the locale: they go
// into the program's own English texts, many of them Windows-1252, which a translation in
// UTF-8 would garble ("le pÃ©riphÃ©rique").
std::string errorText(int error);
