#pragma once

#include <cstdint>

// The system's clocks as the kernel last moved them on, at its timer tick: at most a tick (a
// few milliseconds) behind the exact clocks, and a fraction of their cost to read, which
// counts where every sample of a flood is timed. std::time() reads the same calendar clock,
// so a sample's data log stamp, its trend point and its alarm events agree to the second.
// Milliseconds.
std::int64_t tickUtcMs();       // UTC since the epoch; may be set forward or back
std::int64_t tickMonotonicMs(); // moves on at a steady pace, and stops while the system sleeps
