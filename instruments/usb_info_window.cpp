/*
 * Shows a non-modal fixed-size dialog of USB port lines, drawn by a delegate that puts a picture
 * at each row's left and colours the last row differently from older ones. showLines replaces the
 * list, selects and scrolls to the last line, and centres the dialog on the main window whenever
 * it shows it from hidden. Activation with an empty list calls onActivate; OK clears the list,
 * calls onOk and hides the dialog.
 */
#include "instruments/usb_info_window.h"

#include "controls/tool_images.h"
#include "instruments/instrument_images.h"
#include "presentation/usb_info.h"
#include "views/qt_values.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

namespace tarvos {

namespace {

// ListBox1DrawItem: the picture at the item's left, the text 36 pixels in;
// the latest line yellow with the bright pictures, older lines grey.
class UsbLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // With no rows, nothing is painted.
        const int count = index.model()->rowCount();
        if (count == 0)
            return;
        // Loaded once on the first paint and indexed by UsbPicture value, 0 to UsbPictureCount -
        // 1.
        static const std::array<QPixmap, UsbPictureCount> pictures = [] {
            std::array<QPixmap, UsbPictureCount> all;
            for (int i = 0; i < UsbPictureCount; ++i)
                all[static_cast<std::size_t>(i)] = UsbInfoImage(static_cast<UsbPicture>(i));
            return all;
        }();
        // Only the last row counts as latest; this picks both its text colour and, through
        // UsbInfoPicture, its picture.
        const bool latest = index.row() == count - 1;
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect r = option.rect;
        p->save();
        if (option.state & QStyle::State_Selected)
            p->fillRect(r, QColor(0, 0, 128));
        else
            p->fillRect(r, Qt::white);
        // The picture is chosen from the row's text, converted to Latin-1 bytes.
        const auto picture = UsbInfoPicture(text.toLatin1().toStdString(), latest);
        p->drawPixmap(r.topLeft(), pictures[static_cast<std::size_t>(picture)]);
        p->setPen(ToQColor(latest ? UsbLatestText : UsbOlderText));
        p->setFont(option.font);
        // The text starts 36 pixels in and 2 pixels down, clear of the picture drawn at the
        // top-left.
        p->drawText(QRect(r.left() + 36, r.top() + 2, r.width() - 36, r.height() - 2), Qt::AlignLeft | Qt::AlignTop, text);
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Every row is ItemHeight high whatever the font; the width still comes from the base
        // delegate.
        return {QStyledItemDelegate::sizeHint(option, index).width(), TInfoUSB::ItemHeight};
    }
};

} // namespace

TInfoUSB::TInfoUSB(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      mainWindow_(mainWindow)
{
    setObjectName(QStringLiteral("InfoUSB"));
    setWindowTitle(QStringLiteral("USB Connection Info ..."));
    setModal(false);
    setFixedSize(342, 168);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(UsbInfoBackground));
    setPalette(pal);
    setAutoFillBackground(true);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(8, 6, 326, 129);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    panel->setAutoFillBackground(true);

    auto* icon = new QLabel(panel);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    icon->setPixmap(ProgramIcon(32));
    icon->setGeometry(4, 4, 32, 32);

    ListBox1 = new QListWidget(panel);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // Four rows of 32 pixels (128) fit the 129-pixel panel, and per-item scrolling keeps whole
    // rows in view.
    ListBox1->setGeometry(42, 2, 282, 4 * ItemHeight);
    ListBox1->setFrameStyle(QFrame::NoFrame);
    ListBox1->setUniformItemSizes(true);
    ListBox1->setItemDelegate(new UsbLineDelegate(ListBox1));
    ListBox1->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    QFont font(QStringLiteral("Comic Sans MS"));
    font.setPixelSize(16);
    ListBox1->setFont(font);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(134, 139, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &TInfoUSB::OKButtonClick);
}

void TInfoUSB::setLines(const std::vector<std::string>& lines)
{
    ListBox1->clear();
    for (const std::string& line : lines)
        ListBox1->addItem(FromBytes(line));
    if (ListBox1->count() > 0) {
        // The newest line ends up selected and visible; an empty list selects nothing.
        ListBox1->setCurrentRow(ListBox1->count() - 1);
        ListBox1->scrollToBottom();
    }
}

void TInfoUSB::showLines(const std::vector<std::string>& lines)
{
    setLines(lines);
    // Centred only when hidden, so a dialog that is already shown keeps its place on later
    // updates.
    if (!isVisible()) {
        const QRect main = mainWindow_->frameGeometry();
        move(main.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
}

void TInfoUSB::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Only a window that is shown comes active; the change while it hides is
    // no activation.
    if (event->type() == QEvent::ActivationChange && isVisible() && isActiveWindow()) {
        // onActivate runs only while the list is empty.
        if (ListBox1->count() == 0 && onActivate)
            onActivate();
        // Focus goes to OK, the default button, each time the shown dialog is activated.
        OKButton->setFocus(Qt::OtherFocusReason);
    }
}

void TInfoUSB::OKButtonClick()
{
    // Cleared before onOk runs, so onOk already sees an empty list.
    ListBox1->clear();
    if (onOk)
        onOk();
    hide();
}

} // namespace tarvos
