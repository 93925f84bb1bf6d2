#include "views/listing_dock.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace tarvos {

namespace {
// The panel an event offers: the dragging widget when it is one, else the
// name the drag carries.
QString OfferedPanel(const QDropEvent* event)
{
    const QMimeData* mime = event->mimeData();
    if (!mime || !mime->hasFormat(QLatin1String(DockPanelMimeType)))
        return {};
    if (const auto* source = qobject_cast<const QWidget*>(event->source()))
        return source->objectName();
    return QString::fromUtf8(mime->data(QLatin1String(DockPanelMimeType)));
}
} // namespace

bool ListingAcceptsDock(const QString& panelName) { return panelName == QLatin1String("plGL"); }

ListingDockSite::ListingDockSite(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("plNMEA"));
    setAcceptDrops(true);
}

void ListingDockSite::dragEnterEvent(QDragEnterEvent* event)
{
    if (ListingAcceptsDock(OfferedPanel(event)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ListingDockSite::dragMoveEvent(QDragMoveEvent* event)
{
    if (ListingAcceptsDock(OfferedPanel(event)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ListingDockSite::dropEvent(QDropEvent* event)
{
    const QString name = OfferedPanel(event);
    auto* panel = qobject_cast<QWidget*>(event->source());
    if (!panel && ListingAcceptsDock(name)) {
        // A drag from elsewhere names the panel: the program's own by that name.
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == name && w != this && !isAncestorOf(w)) {
                panel = w;
                break;
            }
    }
    if (!panel || !ListingAcceptsDock(name)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Docked: the panel becomes part of the listing's panel, at its top.
    panel->setParent(this);
    if (auto* box = qobject_cast<QBoxLayout*>(layout()))
        box->insertWidget(0, panel);
    panel->show();
    emit panelDocked(panel);
}

} // namespace tarvos
