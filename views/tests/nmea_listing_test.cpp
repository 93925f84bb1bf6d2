/*
 * Tests the NMEA listing: the model's catch-up against a ListingBuffer, the colour picked for each
 * line, and the view's drawing and selection. ModelMirror rebuilds its rows only from the model's
 * reset, removal and insertion signals, so wrong signals leave its copy differing from the buffer.
 * Each scenario step changes the buffer first and only then calls catchUp, so one catch-up must
 * sum up several changes. The view tests grab the viewport and check the colours of real pixels.
 */
#include "views/nmea_listing.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarvos {
namespace {

// Follows the model's change signals the way a view does and keeps its own
// copy of the rows; the copy must always equal the buffer.
class ModelMirror {
public:
    explicit ModelMirror(NmeaListingModel& model) : model_(model)
    {
        // On a reset the copy is rebuilt from scratch by reading every row the model now reports.
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] {
            ++resets;
            rows.clear();
            for (int i = 0; i < model_.rowCount(); ++i)
                rows.push_back(text(i));
        });
        // first and last are inclusive, hence last + 1 as the end of the erased range; removing
        // rows 0 to 99 erases 100 entries.
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) {
            ++removals;
            rows.erase(rows.begin() + first, rows.begin() + last + 1);
        });
        // Rows are read from the model after the insertion, so row i already holds the new line;
        // inserting in ascending order keeps each later index valid.
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
            ++insertions;
            for (int i = first; i <= last; ++i)
                rows.insert(rows.begin() + i, text(i));
        });
        // Rows present before the mirror connects are copied, so the first comparison starts from
        // the model's current state.
        for (int i = 0; i < model_.rowCount(); ++i)
            rows.push_back(text(i));
    }

    // Reads through data() with DisplayRole, the same path a view takes, rather than from the
    // buffer.
    std::string text(int row) const { return model_.data(model_.index(row), Qt::DisplayRole).toString().toStdString(); }
    void resetCounts() { resets = removals = insertions = 0; }

    std::vector<std::string> rows;
    int resets = 0;
    int removals = 0;
    int insertions = 0;

private:
    NmeaListingModel& model_;
};

std::vector<std::string> Lines(const ListingBuffer& b) { return b.lines(); }

void AppendNumbered(ListingBuffer& b, int count)
{
    // The counter is static, so every line appended in the process is distinct; a removal or
    // insertion at the wrong place then shows as a text mismatch instead of matching an identical
    // line.
    static int next = 0;
    for (int i = 0; i < count; ++i)
        b.append("$GPGGA,line " + std::to_string(next++));
}

// One step of a scenario: what happens to the buffer before the model is told,
// and how many signals of each kind one catch-up may send for it.
struct Step {
    const char* what;
    std::function<void(ListingBuffer&)> change;
    int resets, removals, insertions;
};

TEST(NmeaListingModel, CatchesUpInOneBatchAndMatchesTheBuffer)
{
    // The expected counts are per catch-up, at most one signal of each kind; for example 600
    // appends, a trim and 30 appends must arrive as one removal and one insertion.
    const std::vector<Step> steps = {
        {"first lines", [](ListingBuffer& b) { AppendNumbered(b, 500); }, 0, 0, 1},
        {"nothing new", [](ListingBuffer&) {}, 0, 0, 0},
        {"up to the trim limit", [](ListingBuffer& b) { AppendNumbered(b, 2000); }, 0, 0, 1},
        {"trim alone", [](ListingBuffer& b) { ASSERT_TRUE(b.trim()); }, 0, 1, 0},
        {"appends and a trim between two catch-ups",
         [](ListingBuffer& b) {
             AppendNumbered(b, 600);
             ASSERT_TRUE(b.trim());
             AppendNumbered(b, 30);
         },
         0, 1, 1},
        {"a burst past the hard limit",
         [](ListingBuffer& b) { AppendNumbered(b, static_cast<int>(ListingBuffer::HardLimit) + 10); }, 0, 1, 1},
        {"clear", [](ListingBuffer& b) { b.clear(); }, 1, 0, 0},
        {"clear then new lines",
         [](ListingBuffer& b) {
             AppendNumbered(b, 40);
             // A clear between two catch-ups makes the whole step a single reset, even with lines
             // appended before and after it.
             b.clear();
             AppendNumbered(b, 7);
         },
         1, 0, 0},
        {"replaced by a loaded file", [](ListingBuffer& b) { b.replace({"a", "b", "/tmp/file.log"}); }, 1, 0, 0},
    };

    ListingBuffer buffer;
    NmeaListingModel model(buffer);
    ModelMirror mirror(model);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Counts are zeroed before each step so the expectations cover this catch-up alone.
        mirror.resetCounts();
        step.change(buffer);
        // catchUp runs only after the whole change, so the model must work out the difference from
        // the buffer itself.
        model.catchUp();
        EXPECT_EQ(model.rowCount(), static_cast<int>(buffer.size()));
        EXPECT_EQ(mirror.resets, step.resets);
        EXPECT_EQ(mirror.removals, step.removals);
        EXPECT_EQ(mirror.insertions, step.insertions);
        // The mirror's rows equal the buffer's lines only if every signal carried the right row
        // range.
        EXPECT_EQ(mirror.rows, Lines(buffer));
    }
}

struct ColourCase {
    const char* line;
    bool tmc;
    QColor colour;
};

TEST(NmeaListingModel, ColoursLinesByTheirSentenceKind)
{
    const QColor white(255, 255, 255);
    // The same line can take another colour when the TMC flag is set, as the PMTK605 pair shows;
    // the GGA line coloured without it comes out white with it.
    const std::vector<ColourCase> cases = {
        {"$GPGGA,120000.00,2503.0000,N,12131.0000,E,1,08,0.9,10.0,M,15.0,M,,*6A", false, {242, 0, 242}},
        {"$GPRMC,120000.00,A,2503.0000,N,12131.0000,E,0.0,0.0,010124,,,A*7C", false, {123, 247, 0}},
        {"  <$PMTK605*31>", false, {255, 60, 60}},
        {"  <$PMTK605*31>", true, {0, 255, 255}},
        {"$BDGSV,1,1,04,201,45,120,40*6B", false, {255, 210, 110}},
        {"$GAGSV,1,1,01,11,45,120,40,7*00", false, {150, 190, 255}},
        {"$GNGNS,120000.00,2503.0000,N,12131.0000,E,AA,08,0.9,10.0,15.0,,*00", false, {242, 0, 242}},
        {"$GNTXT,01,01,02,GNSS*00", false, white},
        {"$PMTK001,604,3*32", false, white},
        {"$PSRFGGA,proprietary*00", false, {242, 0, 242}},
        {"$GNGSV,3,1,12*00", false, {255, 151, 151}},
        {"$QZGSV,1,1,01*00", false, {173, 92, 92}},
        {"$PLTTTM,1*00", true, {123, 247, 0}},
        {"$GPGGA,1*00", true, white},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + (c.tmc ? " (TMC)" : ""));
        EXPECT_EQ(ListingLineColour(c.line, c.tmc), c.colour);
    }

    // The model hands the colour to the delegate in the coloured style only.
    ListingBuffer buffer;
    // The model starts in the default style, where ForegroundRole gives white even for a line that
    // ListingLineColour colours.
    buffer.append(cases[0].line);
    NmeaListingModel model(buffer);
    EXPECT_EQ(model.data(model.index(0), Qt::ForegroundRole).value<QColor>(), white);
    buffer.style = ListingBuffer::Style::Coloured;
    EXPECT_EQ(model.data(model.index(0), Qt::ForegroundRole).value<QColor>(), QColor(242, 0, 242));
    bool tmc = true;
    // With the TMC callback returning true, the GGA line turns white, matching its TMC case in the
    // table above.
    model.setTmcColours([&tmc] { return tmc; });
    EXPECT_EQ(model.data(model.index(0), Qt::ForegroundRole).value<QColor>(), white);
}

// Scans the area inclusively with exact colour equality, so text passes as long as at least one of
// its pixels has exactly that colour.
bool Contains(const QImage& image, QRect area, QColor colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

TEST(NmeaListingView, DrawsThePlainAndTheColouredStyle)
{
    ListingBuffer buffer;
    buffer.append("$GPGGA,120000.00,2503.0000,N,12131.0000,E,1,08,0.9,10.0,M,15.0,M,,*6A");
    buffer.append("$GPRMC,120000.00,A,2503.0000,N,12131.0000,E,0.0,0.0,010124,,,A*7C");
    NmeaListingView view(buffer);
    view.resize(500, 200);
    view.listingChanged();
    view.show();

    const QRect row0(0, 0, 400, NmeaListingDelegate::ItemHeight);
    const QRect row1(0, NmeaListingDelegate::ItemHeight, 400, NmeaListingDelegate::ItemHeight);
    const QPoint empty(450, 150);

    QImage image = view.viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(empty), ListingGrey);
    EXPECT_TRUE(Contains(image, row0, Qt::white));

    buffer.blackBackground = true; // connected
    view.listingChanged();
    image = view.viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(empty), QColor(Qt::black));

    buffer.style = ListingBuffer::Style::Coloured; // receiver identified
    view.listingChanged();
    image = view.viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(empty), QColor(Qt::black));
    EXPECT_TRUE(Contains(image, row0, QColor(242, 0, 242)));
    // Row 0 holds the GGA line and row 1 the RMC line, so each colour must appear only in its own
    // row.
    EXPECT_FALSE(Contains(image, row0, QColor(123, 247, 0)));
    EXPECT_TRUE(Contains(image, row1, QColor(123, 247, 0)));
    EXPECT_EQ(view.sizeHintForRow(0), NmeaListingDelegate::ItemHeight);
}

TEST(NmeaListingView, SelectsAndShowsTheLastLine)
{
    ListingBuffer buffer;
    AppendNumbered(buffer, 300);
    NmeaListingView view(buffer);
    view.resize(400, 140);
    view.show();
    view.listingChanged();
    // Another row is selected first so the test can check that selectLastLine leaves exactly one
    // selected row.
    view.selectionModel()->select(view.model()->index(3, 0), QItemSelectionModel::Select);

    view.selectLastLine();
    EXPECT_EQ(view.currentIndex().row(), 299);
    ASSERT_EQ(view.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(view.selectionModel()->selectedRows().front().row(), 299);
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());

    // Lines trimmed from the front keep the selection on the same line.
    AppendNumbered(buffer, 2200);
    // After the extra 2200 appends, the trim keeps TrimTo lines, so the last line must land on row
    // TrimTo - 1.
    buffer.trim();
    view.listingChanged();
    view.selectLastLine();
    EXPECT_EQ(view.currentIndex().row(), static_cast<int>(ListingBuffer::TrimTo) - 1);
}

} // namespace
} // namespace tarvos
