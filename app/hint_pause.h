#pragma once

class QApplication;

namespace tarvos {

// How long the pointer rests on a control before its hint shows.
inline constexpr int HintPauseMs = 300;

// Gives the application's style the hint pause above; the style keeps
// everything else it draws.
void InstallHintPause(QApplication& app);

} // namespace tarvos
