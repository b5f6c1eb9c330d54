#pragma once

#include <string>
#include <string_view>
#include <vector>

// A message that lists what could not be used: the heading line, then each problem on a line
// of its own, indented; empty when there is no problem.
inline std::string problemListMessage(std::string_view heading,
                                      const std::vector<std::string>& problems) {
    if (problems.empty()) return {};
    std::string message(heading);
    message += '\n';
    for (const std::string& problem : problems)
        message += "    " + problem + "\n";
    return message;
}
