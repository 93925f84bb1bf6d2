// The three restarts a receiver can be sent, by their codes, and the labels
// the time-to-fix display shows for them.
#pragma once

#include <string_view>

namespace tarvos {

// Restart kinds and their codes.
enum class TRestartKind : int { None = 0, Hot = 1, Cold = 4, Factory = 8 };
inline constexpr std::string_view LabelOf(TRestartKind k)
{
    switch (k) {
    case TRestartKind::Hot:
        return "(H)";
    case TRestartKind::Cold:
        return "(C)";
    case TRestartKind::Factory:
        return "(F)";
    case TRestartKind::None:
        break;
    }
    return "";
}

// The restart's name in reports, files and on the command line.
inline constexpr std::string_view RestartName(TRestartKind k)
{
    switch (k) {
    case TRestartKind::Hot:
        return "hot";
    case TRestartKind::Cold:
        return "cold";
    case TRestartKind::Factory:
        return "factory";
    case TRestartKind::None:
        break;
    }
    return "";
}

// A family's three restart commands as the receiver takes them, without a
// line end.
struct RestartCommands {
    std::string_view hot, cold, factory;
    constexpr std::string_view of(TRestartKind k) const
    {
        switch (k) {
        case TRestartKind::Hot:
            return hot;
        case TRestartKind::Cold:
            return cold;
        case TRestartKind::Factory:
            return factory;
        case TRestartKind::None:
            break;
        }
        return {};
    }
};

} // namespace tarvos
