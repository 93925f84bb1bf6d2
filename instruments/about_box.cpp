/*
 * Builds the non-modal About dialog by hand at fixed pixel positions in a 541 by 213 box: a blue
 * panel with icon, picture and coloured labels, a version strip and an OK button. The constructor
 * calls FormActivate, and so do showBox and every activation, so the version text, title, name
 * label and OK focus are rewritten each time. The web label gets its text only from setWebAddress,
 * and its clicks reach eventFilter, which hands the stored address to openUrl.
 */
#include "instruments/about_box.h"

#include "controls/tool_images.h"
#include "base/vocabulary.h"
#include "instruments/instrument_images.h"
#include "views/qt_values.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace tarvos {

namespace {

// Makes one label as a child of parent, so Qt deletes it with the panel. The font is set in
// pixels, not points, to fit the fixed layout. Only the palette's WindowText changes and the label
// is not filled, so the panel's colour shows behind it.
QLabel* Text(QWidget* parent, const char* name, const QString& text, QRect at, const char* family, int pixels, bool bold,
             bool italic, QColor colour)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(at);
    QFont f{QString::fromLatin1(family)};
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setItalic(italic);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

} // namespace

TTarvosAboutBox::TTarvosAboutBox(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      mainWindow_(mainWindow)
{
    setObjectName(QStringLiteral("TarvosAboutBox"));
    setWindowTitle(QStringLiteral("About Tarvos Pro ......."));
    setModal(false);
    setFixedSize(541, 213);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 185));
    setPalette(pal);
    setAutoFillBackground(true);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(10, 6, 521, 169);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    QPalette blue = panel->palette();
    blue.setColor(QPalette::Window, QColor(0, 64, 128));
    panel->setPalette(blue);
    panel->setAutoFillBackground(true);

    auto* icon = new QLabel(panel);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    icon->setPixmap(ProgramIcon(32));
    icon->setGeometry(12, 12, 32, 32);
    auto* picture = new QLabel(panel);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(MakerPicture(120));
    picture->setGeometry(12, 44, 120, 120);

    lbTarvos = Text(panel, "lbTarvos", QStringLiteral("Tarvos Pro"), QRect(150, 10, 360, 32), "Arial", 24, true, false,
                    QColor(128, 255, 255));
    Text(panel, "lbBy", QStringLiteral("by  KESTRIN"), QRect(170, 44, 340, 28), "Arial", 21, true, true,
         QColor(128, 255, 128));
    // Stays empty until setWebAddress; the installed filter sends its mouse releases to
    // eventFilter.
    lbWWW = Text(panel, "lbWWW", QString(), QRect(150, 80, 360, 24), "Calibri", 16, true, false, QColor(255, 128, 0));
    lbWWW->setCursor(Qt::PointingHandCursor);
    lbWWW->setToolTip(QStringLiteral("Click here to visit KESTRIN web site  ..."));
    lbWWW->installEventFilter(this);
    auto* notice = Text(panel, "lbKESTRIN",
                        QStringLiteral("A test and monitoring utility for KESTRIN GNSS receiver modules: "
                                       "watch what a module reports and talk back to it."),
                        QRect(150, 108, 360, 56), "Comic Sans MS", 13, true, false, QColor(255, 255, 0));
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    lbVer = new QLabel(this);
    lbVer->setObjectName(QStringLiteral("lbVer"));
    lbVer->setGeometry(10, 181, 310, 25);
    lbVer->setFrameStyle(QFrame::Panel | QFrame::Raised);
    lbVer->setAutoFillBackground(true);
    QPalette ver = lbVer->palette();
    ver.setColor(QPalette::Window, QColor(68, 34, 34));
    ver.setColor(QPalette::WindowText, QColor(185, 255, 255));
    lbVer->setPalette(ver);
    QFont calibri(QStringLiteral("Calibri"));
    calibri.setPixelSize(13);
    lbVer->setFont(calibri);

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(446, 180, 85, 28);
    QFont button(QStringLiteral("Arial"));
    button.setPixelSize(16);
    button.setBold(true);
    BitBtn1->setFont(button);
    BitBtn1->setDefault(true);
    // close runs first, then closed is called only when it is set.
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        close();
        if (closed)
            closed();
    });
    // Replaces the title and name text set above with FormActivate's own, and fills the version
    // strip.
    FormActivate();
}

void TTarvosAboutBox::setWebAddress(const std::string& address)
{
    address_ = address;
    lbWWW->setText(FromBytes(address));
}

void TTarvosAboutBox::showBox()
{
    // Only a hidden box is centred, so one already showing stays where the user moved it. Example:
    // a main frame at (100,100) of 800 by 600 has centre (499,399), so the box's corner goes to
    // (229,293).
    if (!isVisible()) {
        const QRect main = mainWindow_->frameGeometry();
        move(main.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    activateWindow();
    FormActivate();
}

void TTarvosAboutBox::FormActivate()
{
    lbVer->setText(QStringLiteral("  Version : ") + FromBytes(VersionText));
    setWindowTitle(QStringLiteral("About Tarvos ......."));
    lbTarvos->setText(QStringLiteral("Tarvos Utility "));
    BitBtn1->setFocus(Qt::OtherFocusReason);
}

void TTarvosAboutBox::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

bool TTarvosAboutBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lbWWW && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The release is consumed even with no address or callback, so a left click on the label
        // never reaches other handlers; any other event goes to QDialog's filter.
        if (openUrl && !address_.empty())
            openUrl(address_);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tarvos
