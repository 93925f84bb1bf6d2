/*
 * Shows the lines of a ListingBuffer in a list view. NmeaListingModel tracks the buffer's
 * appended, dropped and clear counters and turns their changes into row removals, insertions or a
 * reset; the delegate draws each line in its sentence kind's colour; NmeaListingView wires model,
 * delegate, palette and context menu together. listingChanged has to run after the buffer changes
 * so the rows are reported before the view reads them, since data reads text straight from the
 * buffer.
 */
#include "views/nmea_listing.h"

#include "base/vocabulary.h"
#include "nmea/nmea_decoder.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <array>

namespace tarvos {

namespace {

// A plain triple, so the colour tables can be constexpr.
struct Colour {
    int r, g, b;
};

// By TSentenceKind.
constexpr std::array<Colour, SentenceKindCount> SentenceColours = {{
    {255, 255, 255}, // NIL
    {255, 60, 60},   // "  <" (echo of a sent command)
    {123, 247, 0},   // RMC
    {242, 0, 242},   // GGA
    {255, 255, 60},  // GLL
    {255, 255, 142}, // GPGSA
    {255, 255, 142}, // GNGSA
    {255, 255, 142}, // GLGSA
    {255, 151, 151}, // GNGSV
    {173, 92, 92},   // QZGSV
    {255, 151, 151}, // GPGSV
    {149, 221, 255}, // GLGSV
    {188, 255, 121}, // VTG
    {188, 255, 121}, // MSS
    {128, 191, 255}, // PVZ
    {224, 170, 236}, // TTQ
    {181, 236, 240}, // TTM
    {0, 181, 0},     // TTR
    {255, 255, 0},   // TCH
    {234, 234, 0},   // PLT
    {150, 190, 255}, // GAGSV
    {255, 210, 110}, // GBGSV
    {255, 210, 110}, // BDGSV
    {173, 92, 92},   // GQGSV
    {255, 170, 110}, // GIGSV
    {255, 255, 142}, // GAGSA
    {255, 255, 142}, // GBGSA
    {255, 255, 142}, // BDGSA
    {255, 255, 142}, // GQGSA
    {255, 255, 142}, // QZGSA
    {255, 255, 142}, // GIGSA
    {242, 0, 242},   // GNS, a fix like GGA
}};

// By TTmcSentenceKind.
constexpr std::array<Colour, TmcSentenceKindText.size()> TmcColours = {{
    {255, 255, 255}, // NIL
    {0, 255, 255},   // "  <"
    {255, 255, 60},  // RTR
    {128, 191, 255}, // RTT
    {123, 247, 0},   // TTM
    {242, 0, 242},   // TCH
    {255, 255, 60},  // TTQ
    {255, 128, 255}, // TMT
    {255, 151, 151}, // TCM
    {128, 191, 255}, // TTR
    {255, 96, 96},   // TTS
    {188, 255, 121}, // TFD
    {188, 255, 121}, // PVZ
}};

// Converts one table entry to a Qt colour.
QColor ToQColor(Colour c) { return QColor(c.r, c.g, c.b); }

// True for empty text and for text of only spaces and control characters.
bool AllBlank(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= ' '; });
}

// An 11-pixel monospace font, which the delegate draws at the fixed ItemHeight.
QFont ListingFont()
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(11);
    return font;
}

} // namespace

QColor ListingLineColour(std::string_view line, bool tmcColours)
{
    // The line's kind gives the index into the table chosen by tmcColours.
    if (tmcColours)
        return ToQColor(TmcColours[static_cast<std::size_t>(Index(TmcLineKindOf(line)))]);
    return ToQColor(SentenceColours[static_cast<std::size_t>(Index(SentenceKindOf(line)))]);
}

// ---------------------------------------------------------------------------

NmeaListingModel::NmeaListingModel(const ListingBuffer& buffer, QObject* parent)
    : QAbstractListModel(parent), buffer_(buffer), rows_(static_cast<int>(buffer.size())),
      seenAppended_(buffer.appendedCount()), seenDropped_(buffer.droppedCount()), seenClears_(buffer.clearCount())
{
}

void NmeaListingModel::catchUp()
{
    const auto size = static_cast<int>(buffer_.size());
    // After a clear the model resets once and adopts every counter, whatever else happened in
    // between.
    if (buffer_.clearCount() != seenClears_) {
        beginResetModel();
        rows_ = size;
        seenClears_ = buffer_.clearCount();
        seenAppended_ = buffer_.appendedCount();
        seenDropped_ = buffer_.droppedCount();
        endResetModel();
        return;
    }
    // Lines dropped from the front since the last catch-up: those we show go
    // first (lines appended and dropped in between were never shown).
    const std::uint64_t dropped = buffer_.droppedCount() - seenDropped_;
    seenDropped_ = buffer_.droppedCount();
    seenAppended_ = buffer_.appendedCount();
    // Clamped to the rows shown: with 100 rows and 150 dropped, all 100 go. With 100 rows, 3
    // dropped and 3 appended, rows 0 to 2 are removed and rows 97 to 99 inserted.
    const int removed = static_cast<int>(std::min<std::uint64_t>(dropped, static_cast<std::uint64_t>(rows_)));
    if (removed > 0) {
        beginRemoveRows({}, 0, removed - 1);
        rows_ -= removed;
        endRemoveRows();
    }
    if (size > rows_) {
        beginInsertRows({}, rows_, size - 1);
        rows_ = size;
        endInsertRows();
    } else if (size < rows_) {
        // Only a buffer changed behind the counters' back gets here.
        beginResetModel();
        rows_ = size;
        endResetModel();
    }
}

// A flat list: no item has children.
int NmeaListingModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant NmeaListingModel::data(const QModelIndex& index, int role) const
{
    // Rows past either the model's count or the buffer's size give no data.
    if (!index.isValid() || index.row() >= rows_ || static_cast<std::size_t>(index.row()) >= buffer_.size())
        return {};
    const std::string_view line = buffer_.line(static_cast<std::size_t>(index.row()));
    switch (role) {
    case Qt::DisplayRole:
        // Each byte becomes one character.
        return QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
    case Qt::ForegroundRole:
        // An uncoloured listing draws every line white.
        return coloured() ? ListingLineColour(line, tmcColours()) : QColor(Qt::white);
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------

void NmeaListingDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    if (selected)
        painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));

    const QString text = index.data(Qt::DisplayRole).toString();
    const auto* model = qobject_cast<const NmeaListingModel*>(index.model());
    // In coloured TMC mode a blank line draws nothing beyond its selection fill.
    if (model && model->coloured() && model->tmcColours() && AllBlank(text))
        return;

    // Saved and restored so the pen and font do not leak into later rows.
    painter->save();
    painter->setFont(option.font);
    painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
    painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter->restore();
}

QSize NmeaListingDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Every row has the same height, as setUniformItemSizes expects.
    return {option.rect.width(), ItemHeight};
}

// ---------------------------------------------------------------------------

NmeaListingView::NmeaListingView(const ListingBuffer& buffer, QWidget* parent)
    : QListView(parent), buffer_(buffer), model_(buffer)
{
    setObjectName(QStringLiteral("lbxNMEA"));
    setModel(&model_);
    setItemDelegate(&delegate_);
    // Lets the view measure one row instead of each of them.
    setUniformItemSizes(true);
    setFont(ListingFont());
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // No horizontal scrolling: long lines are cut at the right edge.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideNone);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("PopupMenu1"));
    clearAction_ = menu_->addAction(QStringLiteral("Clear"));
    clearAction_->setObjectName(QStringLiteral("popClear"));
    loadLogAction_ = menu_->addAction(QStringLiteral("Load NMEA Log"));
    loadLogAction_->setObjectName(QStringLiteral("popLoadLog"));
    // The actions only emit signals; the view does not clear or load anything itself.
    connect(clearAction_, &QAction::triggered, this, &NmeaListingView::clearRequested);
    connect(loadLogAction_, &QAction::triggered, this, &NmeaListingView::loadLogRequested);

    applyStyle();
}

void NmeaListingView::applyStyle()
{
    // 2 for coloured, 1 for black background, 0 for grey; the palette is rebuilt only when this
    // changes.
    const int style = buffer_.style == ListingBuffer::Style::Coloured ? 2 : (buffer_.blackBackground ? 1 : 0);
    if (style == appliedStyle_)
        return;
    appliedStyle_ = style;
    QPalette pal = palette();
    // Only style 0 uses the grey background.
    const QColor background = style == 0 ? ListingGrey : QColor(Qt::black);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, background);
        pal.setColor(group, QPalette::Window, background);
        pal.setColor(group, QPalette::Text, Qt::white);
        // Dark enough for every sentence colour to stay readable on it.
        pal.setColor(group, QPalette::Highlight, QColor(10, 36, 106));
        pal.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    setPalette(pal);
    viewport()->update();
}

void NmeaListingView::listingChanged()
{
    // The rows catch up first, then the buffer's style fields are applied.
    model_.catchUp();
    applyStyle();
}

void NmeaListingView::selectLastLine()
{
    applyStyle();
    const int rows = model_.rowCount();
    // An empty listing selects nothing.
    if (rows == 0)
        return;
    const QModelIndex last = model_.index(rows - 1);
    // Replaces any selection with the last line, which also becomes current.
    selectionModel()->setCurrentIndex(last, QItemSelectionModel::ClearAndSelect);
    scrollToBottom();
}

void NmeaListingView::setLoadLogVisible(bool visible) { loadLogAction_->setVisible(visible); }

void NmeaListingView::contextMenuEvent(QContextMenuEvent* event)
{
    menu_->popup(event->globalPos());
    // Accepted so the event does not reach the parent.
    event->accept();
}

} // namespace tarvos
