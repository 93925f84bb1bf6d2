/*
 * Builds the AGPS update dialog as a fixed-size, window-modal QDialog and serves as the view that
 * AgpsUpdate drives. The constructor wires both buttons to AgpsUpdate's click handlers.
 * showAgpsDialog copies each state snapshot onto the label, buttons and gauge, and closeAgpsDialog
 * hides the window. The dialog keeps a reference to AgpsUpdate, so that object must outlive it.
 */
#include "app/tfm_epo.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace tarvos {

TfmEPO::TfmEPO(AgpsUpdate& agps, QWidget* parent) : QDialog(parent), agps_(agps)
{
    setObjectName(QStringLiteral("TfmEPO"));
    setWindowTitle(QStringLiteral("AGPS Data Update"));
    // A title without buttons: the dialog is closed with "Close".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::WindowModal);
    setFixedSize(DialogWidth, DialogHeight);

    lblEPOddhh = new QLabel(this);
    lblEPOddhh->setObjectName(QStringLiteral("lblEPOddhh"));
    lblEPOddhh->setGeometry(8, 14, 299, 20);

    ggEPO = new QProgressBar(this);
    ggEPO->setObjectName(QStringLiteral("ggEPO"));
    ggEPO->setGeometry(8, 48, 301, 18);
    ggEPO->setTextVisible(false);
    // The gauge starts hidden; only a state with gaugeVisible shows it.
    ggEPO->hide();

    btnUpdateEPO = new QPushButton(QStringLiteral("Update"), this);
    btnUpdateEPO->setObjectName(QStringLiteral("btnUpdateEPO"));
    btnUpdateEPO->setGeometry(314, 10, 68, 26);
    // Update stays disabled until a state from AgpsUpdate enables it.
    btnUpdateEPO->setEnabled(false);
    btnUpdateEPO->setAutoDefault(false);

    btnOK = new QPushButton(QStringLiteral("Close"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(314, 44, 68, 26);
    btnOK->setAutoDefault(false);

    connect(btnUpdateEPO, &QPushButton::clicked, this, [this] { agps_.btnUpdateEPOClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { agps_.btnOKClick(); });
}

void TfmEPO::showOver(const QWidget& mainWindow)
{
    const QRect main = mainWindow.frameGeometry();
    // Centres the dialog on the main window's frame in both directions: a frame at left 100 and
    // 800 wide puts the dialog's left at 100 + 400 - 195 = 305.
    move(main.left() + main.width() / 2 - DialogWidth / 2, main.top() + main.height() / 2 - DialogHeight / 2);
    show();
    raise();
    activateWindow();
}

void TfmEPO::showAgpsDialog(const AgpsDialogState& s)
{
    btnUpdateEPO->setEnabled(s.updateEnabled);
    btnOK->setEnabled(s.closeEnabled);
    lblEPOddhh->setText(QString::fromLatin1(s.validity.data(), static_cast<qsizetype>(s.validity.size())));
    ggEPO->setVisible(s.gaugeVisible);
    // The range is reset only when the maximum changes, and is at least 0..1, so a gaugeMax of 0
    // still gives a usable range.
    if (ggEPO->maximum() != s.gaugeMax)
        ggEPO->setRange(0, std::max(1, s.gaugeMax));
    // Progress outside the range is pinned to it: 120 against a maximum of 100 shows 100, and -5
    // shows 0.
    ggEPO->setValue(std::clamp(s.gaugeProgress, 0, ggEPO->maximum()));
    QPalette pal = ggEPO->palette();
    const QColor colour(s.gaugeColour.r, s.gaugeColour.g, s.gaugeColour.b);
    // The palette is set again only when the colour differs, so repeated states with the same
    // colour do not touch the widget.
    if (pal.color(QPalette::Highlight) != colour) {
        pal.setColor(QPalette::Highlight, colour);
        ggEPO->setPalette(pal);
    }
}

void TfmEPO::closeAgpsDialog() { hide(); }

void TfmEPO::reject()
{
    // Escape is ignored while Close is disabled; otherwise it takes the same path as a click on
    // Close. QDialog::reject is not called, so the window is hidden only through closeAgpsDialog.
    if (btnOK->isEnabled())
        agps_.btnOKClick();
}

} // namespace tarvos
