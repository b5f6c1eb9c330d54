// Sample decoding over any bytes, read in place so that a read past the line's end is caught:
// a line the C library's scan reads as it is (no sign, no NUL, no count beyond 32 bits) must
// give the fields and counts that scan gives of the upper-cased line, and any line must give
// what the upper-cased line gives, as the window upper-cases only the lines it shows.
#include "Sample.h"
#include "Win1252.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool same(const Sample& a, const Sample& b) {
    return a.fields == b.fields && a.counts == b.counts && a.damaged == b.damaged;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const Sample sample = decodeSample(line);
    std::string upper(line);
    win1252::toUpperInPlace(upper);
    if (!same(sample, decodeSample(upper))) std::abort();
    if (sample.damaged) return 0;
    char lead, separators[3];
    unsigned counts[3] = {};
    const int fields =
        std::sscanf(upper.c_str(), "%cSMADC%c%u%c%u%c%u", &lead, &separators[0], &counts[0],
                    &separators[1], &counts[1], &separators[2], &counts[2]);
    if (fields != sample.fields) std::abort();
    for (int c = 0; c < 3; ++c)
        if (sample.counts[std::size_t(c)] != (fields >= 3 + 2 * c ? counts[c] : 0u)) std::abort();
    return 0;
}
