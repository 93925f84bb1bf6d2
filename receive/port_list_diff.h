// What changed between two port lists: the ports that went or the ports that
// came. Entries are compared whole, so a removed ttyUSB1 is found while
// ttyUSB10 is still present.
#pragma once

#include <string>
#include <vector>

namespace tarvos {

struct PortListDiff {
    // -1 ports were removed, 1 ports were added, 0 nothing to report: the
    // lists are equal, or they hold as many entries (one port swapped for
    // another within one notice is not reported).
    int result = 0;
    // The removed or added names, in the order of the list they are in.
    std::vector<std::string> changed;
};

PortListDiff DiffPortLists(const std::vector<std::string>& oldList, const std::vector<std::string>& newList);

} // namespace tarvos
