#pragma once

#include "ProbeSettings.h"

class DataExchange;

// Moves one setting between its member and its control by its field's rule: a number, a
// count from 0 to kMaxCounts, a text, a channel selector's text, a port from kMinPort to
// kMaxPort, or a check box state.
void exchangeSetting(DataExchange& dx, const SettingField& field, ProbeSettings& settings);
