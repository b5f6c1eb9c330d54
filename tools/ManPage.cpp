// man-page: writes a tool's manual page from its template, whose line "@OPTIONS@" becomes
// the options that the tool's --help lists, so that the two cannot drift apart.
// Usage: man-page vemo-sim|vemo-log TEMPLATE OUTPUT

#include "LogOptions.h"
#include "SimOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: man-page vemo-sim|vemo-log TEMPLATE OUTPUT\n");
        return 2;
    }
    const std::string tool = argv[1];
    if (tool != "vemo-sim" && tool != "vemo-log") {
        std::fprintf(stderr, "man-page: unknown tool '%s'\n", argv[1]);
        return 2;
    }
    std::ifstream in(argv[2]);
    std::stringstream page;
    if (!(page << in.rdbuf())) {
        std::fprintf(stderr, "man-page: %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    std::string text = page.str();
    const std::string marker = "@OPTIONS@\n";
    const auto at = text.find(marker);
    if (at == std::string::npos) {
        std::fprintf(stderr, "man-page: %s has no line @OPTIONS@\n", argv[2]);
        return 1;
    }
    text.replace(at, marker.size(),
                 optionsManual(tool == "vemo-sim" ? simOptionDocs() : logManualOptionDocs()));
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "man-page: %s: %s\n", argv[3], std::strerror(errno));
        return 1;
    }
    return 0;
}
