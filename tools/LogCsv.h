#pragma once

#include "LogReader.h"
#include "ProbeSetup.h"

#include <cstdint>
#include <string>

// ISO 8601 UTC with a Z: "2000-07-13T18:03:22Z".
void appendIsoTime(std::string& out, std::int64_t time);
std::string isoTime(std::int64_t time);
// The shortest text that reads back to the same float ("nan" for every NaN, "inf", "-inf").
void appendFloat(std::string& out, float value);

// The header row of `vemo-log csv`, with its CR LF (RFC 4180).
inline constexpr const char* kCsvHeader =
    "run,time,day_of_year,count0,count1,count2,probe1_c,probe2_c,probe1_out_of_range,"
    "probe2_out_of_range\r\n";
// One row per sample. Without a setup, or for a probe without a channel, that probe's
// temperature and range columns are empty.
void appendCsvRow(std::string& out, const LogSample& sample, const ProbeSetup* setup);
