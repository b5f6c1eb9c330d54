#pragma once

#include "SettingsBytes.h"
#include "SettingsFile.h"

#include <QByteArray>
#include <array>
#include <map>
#include <string>
#include <vector>

// What loading the example applies, in order.
inline const std::vector<std::string> kExampleCalls = {
    "text 1032 \"0\"", "text 1031 \"32767\"", "text 1030 \"0\"",         "text 1029 \"100\"",
    "text 1022 \"0\"", "text 1020 \"32767\"", "text 1018 \"-10\"",       "text 1016 \"50\"",
    "text 1033 \"0\"", "text 1025 \"0.5\"",   "text 1026 \"probe.log\"", "channel 1042 0",
    "channel 1041 1",  "port \"1\" 1",        "line \"9600,N,8,1\"",     "echo 0",
};

// Writes down every field that a load applies, as one line each.
class RecordingTarget : public SettingsFileTarget {
public:
    // In the order of the calls, so after a full load field n stands at index n - 1.
    std::vector<std::string> calls;

    // The quotes make an empty text or a trailing blank visible in a comparison.
    void setCarrierText(int controlId, const std::string& text) override {
        calls.push_back("text " + std::to_string(controlId) + " \"" + text + "\"");
    }
    void selectChannel(int selectorId, std::int32_t position) override {
        calls.push_back("channel " + std::to_string(selectorId) + " " + std::to_string(position));
    }
    // Records text and number together, as they can differ: "0x3" goes with 3.
    void setPort(const std::string& carrierText, std::int16_t port) override {
        calls.push_back("port \"" + carrierText + "\" " + std::to_string(port));
    }
    void setLineSettings(const std::string& text) override {
        calls.push_back("line \"" + text + "\"");
    }
    void setEcho(bool on) override { calls.push_back(on ? "echo 1" : "echo 0"); }
};

// The main window's carriers as plain values: what a load puts in, a save takes out.
class Carriers : public SettingsFileTarget, public SettingsFileSource {
public:
    // Keyed by control id; the port's text is kept here too, under 1064.
    std::map<int, std::string> texts;
    std::map<int, std::int32_t> positions;
    std::int16_t port = 0;
    std::string settings;
    bool echo = false;

    void setCarrierText(int controlId, const std::string& text) override {
        texts[controlId] = text;
    }
    void selectChannel(int selectorId, std::int32_t position) override {
        positions[selectorId] = position;
    }
    // Text and number are stored side by side because a save uses both. A test that changes one
    // must set the other itself.
    void setPort(const std::string& carrierText, std::int16_t value) override {
        texts[1064] = carrierText;
        port = value;
    }
    void setLineSettings(const std::string& text) override { settings = text; }
    void setEcho(bool on) override { echo = on; }

    // at() throws std::out_of_range for an id that was never set, so a forgotten carrier fails the
    // test instead of being saved as an empty text.
    std::string carrierText(int controlId) const override { return texts.at(controlId); }
    std::int32_t channelPosition(int selectorId) const override { return positions.at(selectorId); }
    std::int16_t commPort() const override { return port; }
    std::string commSettings() const override { return settings; }
    bool echoChecked() const override { return echo; }
};
