// The main window's pictures, drawn by code: the tool bar's image list, the
// program icon, the logo strip and the data lamp.
#pragma once

#include <QPixmap>
#include <QString>

class QLabel;

namespace tarvos {

// Tool bar image list, by index. The connect button shows 14, 0 or 1, the
// pause button 2, the log button 19 when idle, 18 while logging and 20 when
// logging cannot run.
enum ToolImage : int {
    ImgConnected = 0,
    ImgDisconnected = 1,
    ImgPause = 2,
    ImgHotStart = 3,
    ImgColdStart = 4,
    ImgFactory = 5,
    ImgAgps = 7,
    ImgMap = 8,
    ImgAbout = 9,
    ImgConnecting = 14,
    ImgLogging = 18,
    ImgLogIdle = 19,
    ImgLogDisabled = 20,
};

inline constexpr int ToolImageSize = 24;

// An image of the list; an unknown index gives an empty (transparent) one.
QPixmap ToolBarImage(int index);

// The program icon, size by size pixels.
QPixmap ProgramIcon(int size = 32);

// Paints the logo into the label: black with a gray outline, the program
// icon at (x, y), the text in bold Arial 15 pt at (x + 35, y + 5), and the
// icon once more after the text when there is room for it.
void PaintLogo(QLabel* image, int x, int y, const QString& text);

// One of the two lamps of status panel 0: the connection lamp (green when
// connected) and the data lamp (lit while data flows).
QPixmap LampImage(bool connectionLamp, bool on);

} // namespace tarvos
