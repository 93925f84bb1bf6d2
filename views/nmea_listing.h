// The NMEA listing lbxNMEA: a list view over the core's ListingBuffer.
//
// The core appends, trims and clears the buffer and then says "listing
// changed" once per drain; the model catches up in one batch from the
// buffer's change counters (a reset after a clear, one removal from the
// front for what was trimmed, one insertion at the end for what was added).
// Nothing here decides which lines are listed: the view only shows them.
#pragma once

#include "receive/listing.h"

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>
#include <string_view>

class QMenu;
class QAction;

namespace tarvos {

// Text colour of a listing line in the coloured style: the sentence colour
// table, or the TMC receivers' table when tmcColours is set.
QColor ListingLineColour(std::string_view line, bool tmcColours);

// Background of the plain style before the first connect.
inline const QColor ListingGrey{91, 91, 91};

class NmeaListingModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit NmeaListingModel(const ListingBuffer& buffer, QObject* parent = nullptr);

    // Tells whether the chip family uses the TMC colours; asked while drawing.
    void setTmcColours(std::function<bool()> tmcColours) { tmcColours_ = std::move(tmcColours); }
    bool tmcColours() const { return tmcColours_ && tmcColours_(); }
    bool coloured() const { return buffer_.style == ListingBuffer::Style::Coloured; }

    // Brings the rows in line with the buffer in one batch.
    void catchUp();

    int rowCount(const QModelIndex& parent = {}) const override;
    // DisplayRole: the line; ForegroundRole: its colour in the current style.
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const ListingBuffer& buffer_;
    std::function<bool()> tmcColours_;
    int rows_ = 0;
    std::uint64_t seenAppended_ = 0;
    std::uint64_t seenDropped_ = 0;
    std::uint64_t seenClears_ = 0;
};

// Draws one line: the text at the item's top-left corner in the model's
// foreground colour, over the list's background or the selection colour.
// An all-blank line stays empty with the TMC colours.
class NmeaListingDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int ItemHeight = 14;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class NmeaListingView : public QListView {
    Q_OBJECT
public:
    explicit NmeaListingView(const ListingBuffer& buffer, QWidget* parent = nullptr);

    NmeaListingModel& listingModel() { return model_; }

    // The buffer changed: catch up and follow a change of style.
    void listingChanged();
    // Scrolls to the end and makes the last line the only selected one.
    void selectLastLine();
    // "Load NMEA Log" is offered only while disconnected.
    void setLoadLogVisible(bool visible);

    QMenu* contextMenu() const { return menu_; }
    QAction* clearAction() const { return clearAction_; }
    QAction* loadLogAction() const { return loadLogAction_; }

signals:
    void clearRequested();
    void loadLogRequested();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void applyStyle();

    const ListingBuffer& buffer_;
    NmeaListingModel model_;
    NmeaListingDelegate delegate_;
    QMenu* menu_ = nullptr;
    QAction* clearAction_ = nullptr;
    QAction* loadLogAction_ = nullptr;
    int appliedStyle_ = -1;
};

} // namespace tarvos
