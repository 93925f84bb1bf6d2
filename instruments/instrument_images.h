// The instruments' pictures, drawn by code: the motion panel's LED strip and
// intensity gauge, the USB connection info window's five pictures, the
// maker's picture of the About box and the FM tuning buttons' glyphs.
#pragma once

#include "presentation/motion_sensor.h"
#include "presentation/usb_info.h"

#include <QIcon>
#include <QPixmap>

namespace tarvos {

// The LED picture strip, 184 x 23: its cell (0,0)-(22,22) is an LED off,
// its cell (161,0)-(183,22) an LED on.
inline constexpr int LedCell = 23;
inline constexpr int LedOnLeft = 161;
QPixmap LedStrip();

// The intensity gauge's picture, 24 x 52: weak at the bottom, strong at the top.
inline constexpr int GaugeWidth = 24;
QPixmap IntensityGaugeBase();

// The USB connection info window's pictures, 32 x 32.
QPixmap UsbInfoImage(UsbPicture picture);

// The maker's picture of the About box.
QPixmap MakerPicture(int size);

// The FM tuning tool bar's glyphs, with their grey form for a disabled button.
enum class TuneGlyph { SearchDown, Stay, SearchUp };
QIcon TuneIcon(TuneGlyph glyph);

} // namespace tarvos
