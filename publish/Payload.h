#pragma once

#include "AlarmRules.h"
#include "Calibration.h"

#include <cstdint>
#include <string>

// The JSON payloads of the published topics, one object per message.

// "2026-03-01T12:00:00.250Z": UTC to the millisecond.
std::string utcMillisText(std::int64_t utcMs);

// <prefix>/probe1 and <prefix>/probe2:
// {"time":"…Z","temperature":21.5,"count":2048,"channel":0,"out_of_range":false}
// The temperature is null when the conversion gives no finite number.
std::string probePayload(std::int64_t utcMs, const ProbeReading& reading, std::uint32_t count,
                         int channel);

// <prefix>/alarm: {"time":"…Z","probe":1,"alarm":"high","state":"active","value":31.2,
// "limit":30}; probe is null for the port's no-data alarm, limit null for a probe fault,
// value null when it is no finite number.
std::string alarmPayload(const AlarmEvent& event);
