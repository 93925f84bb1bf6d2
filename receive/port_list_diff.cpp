/*
 * Reports how one port list changed into another by comparing their counts. A shorter new list
 * reports the names it no longer holds. A longer one reports the names it newly holds. Each name
 * is looked up as a whole string.
 */
#include "receive/port_list_diff.h"

#include <algorithm>

namespace tarvos {

namespace {
bool Holds(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}
} // namespace

PortListDiff DiffPortLists(const std::vector<std::string>& oldList, const std::vector<std::string>& newList)
{
    PortListDiff diff;
    if (oldList == newList)
        return diff;
    // Lists of equal size that differ fall through both branches, leaving result 0 and no names.
    if (newList.size() < oldList.size()) {
        diff.result = -1;
        for (const auto& name : oldList)
            if (!Holds(newList, name))
                diff.changed.push_back(name);
    } else if (newList.size() > oldList.size()) {
        diff.result = 1;
        for (const auto& name : newList)
            if (!Holds(oldList, name))
                diff.changed.push_back(name);
    }
    return diff;
}

} // namespace tarvos
