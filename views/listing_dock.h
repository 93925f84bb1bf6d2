// The listing's panel plNMEA as a docking site: only the motion-sensor
// window's 3D view panel plGL may be docked into it.
#pragma once

#include <QWidget>

namespace tarvos {

// A panel dragged for docking carries its object name under this type.
inline constexpr char DockPanelMimeType[] = "application/x-tarvos-dock-panel";

// The docking rule of the listing's panel.
bool ListingAcceptsDock(const QString& panelName);

class ListingDockSite : public QWidget {
    Q_OBJECT
public:
    explicit ListingDockSite(QWidget* parent = nullptr);

signals:
    void panelDocked(QWidget* panel);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace tarvos
