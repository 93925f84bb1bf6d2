// The program's plain values as Qt's: colours, and the Latin-1 byte strings
// the core writes (the degree sign is the byte 0xB0).
#pragma once

#include "core/main_view.h"

#include <QColor>
#include <QGuiApplication>
#include <QString>

#include <string_view>

namespace tarvos {

inline QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }
// Pictures drawn by code are drawn at the screens' device pixel ratio (the
// highest of them), so they stay sharp on a screen of twice the scale.
inline qreal ScreenPixelRatio() { return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0; }
inline QString FromBytes(std::string_view s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

// Laid over a view whose connection has ended: its last values stay
// readable but no longer look live.
inline const QColor DisconnectedVeil{128, 128, 128, 190};

} // namespace tarvos
