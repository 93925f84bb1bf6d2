/*
 * Builds the navigation panel's widgets: a hidden speed-history chart above a read-out area whose
 * tagged caption and value labels sit at absolute positions, a DOP row, two compass labels on the
 * course row and four detail lines under the first value rows. showReadouts and showSpeedChart
 * push text into the labels, converting and refitting only what changed since the last call.
 * applyLayout, run on resizes of the panel or of Panel10 and through relayout, asks layoutFor
 * where each tag goes, derives a text scale from the row pitch, then refits fonts, the course row
 * and the detail lines in that order. The layingOut_ flag keeps it from re-entering itself while
 * it resizes Panel10, and the event filter turns double-clicks on watched labels into signals.
 */
#include "views/navigation_panel_view.h"
#include "views/qt_values.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvos {

namespace {


// Bold monospace for the values; the TypeWriter hint lets Qt pick a fixed-pitch substitute when
// Courier New is not installed.
QFont ValueFont(int pixels)
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setBold(true);
    font.setPixelSize(pixels);
    return font;
}

// Bold Arial for the captions; 12 pixels is their own size, the one fitAllText refits them from.
QFont CaptionFont(int pixels = 12)
{
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(pixels);
    return font;
}

// The rows' text grows with their pitch once a row and the line under it
// have room, up to this many times its own size.
constexpr double MostTextScale = 1.4;

// The largest pixel size from `want` down to `least` at which the label's
// text fits its width; never below `least`, the panel's own size.
int FittingPixels(const QLabel* label, QFont font, int want, int least)
{
    // Steps down one pixel at a time, keeping a 2-pixel margin inside the label. With want 18 and
    // least 13 it tries 18 down to 14 and returns 13 if none fits, even when 13 overflows too;
    // with want at or below least the loop never runs.
    for (int px = want; px > least; --px) {
        font.setPixelSize(px);
        if (QFontMetrics(font).horizontalAdvance(label->text()) <= label->width() - 2)
            return px;
    }
    return least;
}

void SetPixels(QLabel* label, int pixels)
{
    // Skips setFont when the size already matches, so repeated fits do not reassign the font.
    if (label->font().pixelSize() == pixels)
        return;
    QFont font = label->font();
    font.setPixelSize(pixels);
    label->setFont(font);
}

void Colours(QWidget* w, const QColor& text, const QColor& background)
{
    // All three colour groups get the same colours so the label looks alike in an inactive window
    // or when disabled; auto-fill makes the Window colour paint its background.
    QPalette pal = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::WindowText, text);
        pal.setColor(group, QPalette::Window, background);
    }
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// A caption's tag is both its index in captions_ and its key in the layout's byTag.
struct Caption {
    int tag;
    const char* name;
    const char* text;
};
// Tags 8 and 9 are the time captions, which the constructor gives a narrower width.
constexpr Caption CaptionTable[] = {
    {1, "lblNaviInfo", "Latitude :"}, {2, "Label2", "Longitude : "},     {3, "Label5", "Altitude :"},
    {4, "Label3", "Fix Mode :"},      {5, "Label8", "Speed (SOG) :"},     {6, "Label7", "Course (COG) :"},
    {7, "Label4", "Number of SVs Used :"}, {8, "Label6", "UTC (rcv):"}, {9, "Label10", "Local Time:"},
};
// Value object names in tag order 11 to 19, read at tag - 11.
constexpr const char* ValueNames[] = {"lbLat", "lbLon", "lbAlt", "lbFix", "lbSOG", "lbCOG", "lbSVCNT", "lbGPSTime",
                                      "lbLocalTime"};

// Width of the value label of a tag; each ends at the panel's inner edge.
// Height and font size of the lines under the rows.
constexpr int DetailHeight = 12;
constexpr int DetailFontPixels = 10;
// Names for the lines under value tags 11 to 14, in that order.
constexpr const char* DetailNames[] = {"lbSigmaLat", "lbSigmaLon", "lbAltDetail", "lbFixDetail"};

// Tag 17 gets a narrower label, tags 18 and 19 a wider one, every other tag the same width.
int ValueWidth(int tag)
{
    if (tag == 17)
        return 116;
    if (tag >= 18)
        return 176;
    return 143;
}

} // namespace

// ---------------------------------------------------------------------------
// Speed chart plot

SpeedChartPlot::SpeedChartPlot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sp_Speed"));
    // paintEvent fills the whole widget black, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SpeedChartPlot::setValues(const SpeedChartValues& values)
{
    // An unchanged chart causes no repaint.
    if (values == values_)
        return;
    values_ = values;
    update();
}

// The plot area inside the margins: 30 pixels left for the axis labels, 6 on top, 8 right and 16
// below, never smaller than 10 by 10.
QRect SpeedChartPlot::field() const { return QRect(30, 6, std::max(10, width() - 38), std::max(10, height() - 22)); }

QPointF SpeedChartPlot::pointAt(int i, float y) const
{
    const QRect f = field();
    // Both maxima are at least 1, so a zero maximum cannot divide by zero. Point i lands at i /
    // bottomMax across the field; y above leftAxisMax is pinned to the top edge, e.g. with a
    // maximum of 40 a value of 20 sits halfway up.
    const double xMax = std::max(1, values_.bottomMax);
    const double yMax = std::max(1, values_.leftAxisMax);
    return {f.left() + f.width() * (i / xMax), f.bottom() - f.height() * std::min(1.0, y / yMax)};
}

void SpeedChartPlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QRect f = field();
    QFont small(QStringLiteral("Arial"));
    small.setPixelSize(9);
    p.setFont(small);

    // Axes: the left in km/h from 0 to its maximum, the bottom's 30 ticks.
    p.setPen(QColor(90, 90, 90));
    p.drawRect(f);
    p.setPen(QColor(200, 200, 200));
    p.drawText(QRect(0, 0, 28, 12), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Km/H"));
    // Five labels, at 0, 1/4, 1/2, 3/4 and all of the maximum: a maximum of 8 reads 0.0 to 8.0 in
    // steps of 2.0, a maximum of 40 reads 0 to 40 in steps of 10.
    const int steps = 4;
    for (int k = 0; k <= steps; ++k) {
        const double value = values_.leftAxisMax * k / static_cast<double>(steps);
        const int y = f.bottom() - static_cast<int>(f.height() * k / static_cast<double>(steps));
        p.drawLine(f.left() - 3, y, f.left(), y);
        p.drawText(QRect(0, y - 6, f.left() - 4, 12), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(value, 'f', values_.leftAxisMax < 10 ? 1 : 0));
    }
    // Ticks share pointAt's spacing, so tick i is under point i.
    for (int i = 0; i < values_.bottomTicks; ++i) {
        const int x = static_cast<int>(pointAt(i, 0).x());
        p.drawLine(x, f.bottom(), x, f.bottom() + 2);
    }

    // The series.
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath line;
    // Every point is joined, zeros included; the first only starts the path.
    for (int i = 0; i < SpeedChartValues::Points; ++i) {
        const QPointF pt = pointAt(i, values_.y[static_cast<std::size_t>(i)]);
        i == 0 ? line.moveTo(pt) : line.lineTo(pt);
    }
    p.setPen(QPen(Qt::yellow, 1));
    p.drawPath(line);
    p.setBrush(Qt::yellow);
    // Markers go on after the line so they sit on top of it.
    for (int i = 0; i < SpeedChartValues::Points; ++i)
        p.drawEllipse(pointAt(i, values_.y[static_cast<std::size_t>(i)]), 3.5, 3.5);
}

// ---------------------------------------------------------------------------
// Panel

NaviInfoPanel::NaviInfoPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("plNaviInfo"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    // Fixed width: the layout code only ever varies the panel's height.
    setFixedWidth(PanelWidth);
    const QColor panel = ToQColor(NaviPanelColour);
    Colours(this, ToQColor(NaviCaptionColour), panel);

    // The column holds plSpeed, Panel10 and a trailing stretch; applyLayout moves the stretch
    // factor between the last two.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    // Speed chart, docked above the read-outs on first use.
    plSpeed = new QWidget(this);
    plSpeed->setObjectName(QStringLiteral("plSpeed"));
    plSpeed->setFixedHeight(SpeedChartHeight);
    Colours(plSpeed, ToQColor(NaviCaptionColour), Qt::black);
    auto* chartColumn = new QVBoxLayout(plSpeed);
    chartColumn->setContentsMargins(0, 0, 0, 0);
    chartColumn->setSpacing(0);
    lblMaxSpeed = new QLabel(plSpeed);
    lblMaxSpeed->setObjectName(QStringLiteral("lblMaxSpeed"));
    lblMaxSpeed->setFont(CaptionFont());
    lblMaxSpeed->setFixedHeight(16);
    // Filtered for double-clicks, which the event filter turns into maxSpeedDoubleClicked.
    lblMaxSpeed->installEventFilter(this);
    sp_Speed = new SpeedChartPlot(plSpeed);
    // A double-click on the plot counts the same as one on the speed caption or value.
    connect(sp_Speed, &SpeedChartPlot::doubleClicked, this, &NaviInfoPanel::speedDoubleClicked);
    chartColumn->addWidget(lblMaxSpeed);
    chartColumn->addWidget(sp_Speed, 1);
    // Stays hidden until showSpeedChart is handed a visible chart.
    plSpeed->hide();
    column->addWidget(plSpeed);

    Panel10 = new QWidget(this);
    Panel10->setObjectName(QStringLiteral("Panel10"));
    // The filter sees Panel10's resizes and lays the rows out again.
    Panel10->installEventFilter(this);
    column->addWidget(Panel10, 1);
    // This stretch, at count() - 1, is the item applyLayout gives the spare room in compact mode.
    column->addStretch(0);

    // Panel10 has no layout: the constructor only sizes the labels, applyLayout moves them, and
    // childPlacements reads the Tag property back.
    for (const Caption& c : CaptionTable) {
        auto* label = new QLabel(QString::fromLatin1(c.text), Panel10);
        label->setObjectName(QLatin1String(c.name));
        label->setFont(CaptionFont());
        label->setProperty("Tag", c.tag);
        label->resize(c.tag >= 8 ? 64 : 100, NaviRowHeight);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        Colours(label, ToQColor(NaviCaptionColour), panel);
        label->installEventFilter(this);
        captions_[static_cast<std::size_t>(c.tag)] = label;
    }
    // "Number of SVs Used :" needs more room than its neighbours.
    captions_[7]->resize(124, NaviRowHeight);
    // Times get a 12-pixel font, the rest 13: the same own sizes fitAllText and showReadouts use.
    // Index 0 of values_ stays empty.
    for (int tag = 11; tag <= 19; ++tag) {
        auto* label = new QLabel(Panel10);
        label->setObjectName(QLatin1String(ValueNames[tag - 11]));
        label->setFont(ValueFont(tag >= 18 ? 12 : 13));
        label->setProperty("Tag", tag);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->resize(ValueWidth(tag), NaviRowHeight);
        label->installEventFilter(this);
        values_[static_cast<std::size_t>(tag - 10)] = label;
    }
    // The compass labels carry no Tag, and stay hidden until a course row mode shows them.
    lbMN = new QLabel(Panel10);
    lbMN->setObjectName(QStringLiteral("lbMN"));
    lbMN->resize(MnLabelWidth, NaviRowHeight);
    lbMV = new QLabel(Panel10);
    lbMV->setObjectName(QStringLiteral("lbMV"));
    lbMV->resize(MvLabelWidth, NaviRowHeight);
    for (QLabel* l : {lbMN, lbMV}) {
        l->setFont(ValueFont(13));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->hide();
    }

    // The DOP row: three captions and three values.
    plDOP = new QFrame(Panel10);
    plDOP->setObjectName(QStringLiteral("plDOP"));
    plDOP->setProperty("Tag", 10);
    plDOP->setFrameStyle(QFrame::NoFrame);
    plDOP->resize(PanelWidth - 4, NaviRowHeight);
    Colours(plDOP, ToQColor(NaviCaptionColour), panel);
    const char* dopCaptions[] = {"PDOP:", "HDOP:", "VDOP:"};
    const char* dopNames[] = {"lbPDOP", "lbHDOP", "lbVDOP"};
    for (int i = 0; i < 3; ++i) {
        auto* caption = new QLabel(QString::fromLatin1(dopCaptions[i]), plDOP);
        caption->setFont(CaptionFont());
        caption->setGeometry(3 + 82 * i, 0, 40, NaviRowHeight);
        dopCaptions_[static_cast<std::size_t>(i)] = caption;
        auto* value = new QLabel(plDOP);
        value->setObjectName(QLatin1String(dopNames[i]));
        value->setFont(ValueFont(12));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setGeometry(43 + 82 * i, 0, 38, NaviRowHeight);
        dopValues_[static_cast<std::size_t>(i)] = value;
    }
    // The time row carries the receiver's UTC, whatever its caption's room.
    captions_[8]->setToolTip(QStringLiteral("The receiver's UTC date and time, as its sentences give them"));
    // These lines are children of the panel itself and stay hidden until placeDetails finds room.
    for (std::size_t i = 0; i < details_.size(); ++i) {
        auto* line = new QLabel(this);
        line->setObjectName(QLatin1String(DetailNames[i]));
        line->setFont(ValueFont(DetailFontPixels));
        line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->hide();
        details_[i] = line;
    }
    // fixColour_ starts true, so this call really paints every value in the grey colour instead of
    // returning early.
    setFixColour(false);
    // Sets the course caption's text and the COG label's geometry before any layout runs.
    applyCourseRow(CourseRowMode::Plain);
}

QLabel* NaviInfoPanel::detailLabel(int tag) const
{
    return tag >= 11 && tag <= 14 ? details_[static_cast<std::size_t>(tag - 11)] : nullptr;
}

void NaviInfoPanel::placeDetails()
{
    // Room under a row: the distance to the next row less the row itself.
    const int room = valueLabel(12)->y() - valueLabel(11)->y() - rowHeight_;
    // The line grows with the text: 12 pixels at scale 1, 16 at scale 1.4 after truncation.
    const int lineHeight = static_cast<int>(DetailHeight * textScale_);
    // One test for all four lines, taken from the gap between the latitude and longitude rows;
    // while Panel10 is hidden every line hides too.
    const bool fits = room >= lineHeight && Panel10->isVisibleTo(this);
    // The lines are the panel's children, so Panel10's offset is added to the row positions.
    const QPoint origin = Panel10->pos();
    for (int tag = 11; tag <= 14; ++tag) {
        QLabel* line = detailLabel(tag);
        const QLabel* value = valueLabel(tag);
        // Under its row from the caption's left edge: the room under the
        // caption is free, and a long line ("ellipsoid ..., σ ...") needs it.
        const int left = captionLabel(tag - 10)->x();
        const QRect place(origin.x() + left, origin.y() + value->y() + rowHeight_,
                          value->x() + value->width() - left, lineHeight);
        const bool visible = fits && !line->text().isEmpty();
        // Fitted before the check below, so a line keeps up with the text scale even when hidden.
        fitText(line, DetailFontPixels);
        // Called at every change of the read-outs: a line that stays where
        // it is is left alone (raising it again would draw it again).
        if (line->geometry() == place && line->isVisibleTo(this) == visible)
            continue;
        line->setGeometry(place);
        line->setVisible(visible);
        // Kept above Panel10, the sibling it overlaps.
        line->raise();
    }
}

QLabel* NaviInfoPanel::valueLabel(int tag) const
{
    // Out-of-range tags give null, which callers here never pass.
    return tag >= 11 && tag <= 19 ? values_[static_cast<std::size_t>(tag - 10)] : nullptr;
}

QLabel* NaviInfoPanel::captionLabel(int tag) const
{
    return tag >= 1 && tag <= 9 ? captions_[static_cast<std::size_t>(tag)] : nullptr;
}

void NaviInfoPanel::setFixColour(bool fix)
{
    if (fix == fixColour_)
        return;
    fixColour_ = fix;
    // Value, DOP and compass labels sit on black; the detail lines sit on the panel's own colour
    // because they lie on its background.
    const QColor text = ToQColor(fix ? NaviFixColour : NaviGreyColour);
    for (int tag = 11; tag <= 19; ++tag)
        Colours(valueLabel(tag), text, Qt::black);
    for (QLabel* l : dopValues_)
        Colours(l, text, Qt::black);
    for (QLabel* l : details_)
        Colours(l, text, ToQColor(NaviPanelColour));
    Colours(lbMN, text, Qt::black);
    Colours(lbMV, text, Qt::black);
}

void NaviInfoPanel::applyCourseRow(CourseRowMode mode)
{
    courseRow_ = mode;
    // CourseRowFor supplies the caption, the COG label's left and width, and whether and where the
    // compass labels go.
    const CourseRow row = CourseRowFor(mode);
    captions_[6]->setText(FromBytes(row.caption));
    QLabel* cog = valueLabel(16);
    // Keeps the COG label's current y, so the rows must already be placed; applyLayout calls this
    // after placing them.
    cog->setGeometry(row.cogLeft, cog->y(), row.cogWidth, rowHeight_);
    lbMN->setVisible(row.extrasVisible);
    lbMV->setVisible(row.extrasVisible);
    if (row.extrasVisible) {
        lbMN->setGeometry(row.mnLeft, cog->y(), MnLabelWidth, rowHeight_);
        lbMV->setGeometry(row.mvLeft, cog->y(), MvLabelWidth, rowHeight_);
    }
    // All three are refitted at 13 pixels, their own size.
    for (QLabel* l : {cog, lbMN, lbMV})
        fitText(l, 13);
}

void NaviInfoPanel::fitText(QLabel* label, int ownPixels)
{
    // At scale 1 a label already at its own size needs no measuring, since FittingPixels never
    // goes below that size anyway.
    if (textScale_ == 1.0 && label->font().pixelSize() == ownPixels)
        return;   // the panel's own size: nothing to fit
    // With own 13 and scale 1.4, want is 18; a label scaled earlier returns to its own size when
    // the scale drops back to 1.
    const int want = static_cast<int>(std::lround(ownPixels * textScale_));
    SetPixels(label, FittingPixels(label, label->font(), want, ownPixels));
}

void NaviInfoPanel::fitAllText()
{
    for (int tag = 1; tag <= 9; ++tag)
        fitText(captionLabel(tag), 12);
    for (int tag = 11; tag <= 19; ++tag)
        fitText(valueLabel(tag), tag >= 18 ? 12 : 13);
    for (QLabel* l : {lbMN, lbMV})
        fitText(l, 13);
    for (QLabel* l : dopValues_)
        fitText(l, 12);
    for (QLabel* l : dopCaptions_)
        fitText(l, 12);
    for (QLabel* l : details_)
        fitText(l, DetailFontPixels);
}

void NaviInfoPanel::showReadouts(const NavigationReadouts& r)
{
    // Most read-outs keep their text from one epoch to the next (the times
    // change, little else): only a text that differs from the one shown is
    // converted and handed to its label.
    auto set = [this, &r](QLabel* label, std::string NavigationReadouts::*field) {
        const std::string& text = r.*field;
        // Compares against the last snapshot; before the first call readoutsShown_ is false, so
        // every field is converted once.
        if (readoutsShown_ && text == shown_.*field)
            return;
        const QString t = FromBytes(text);
        // A second check against the label, which skips setText and the refit when the text shown
        // already matches.
        if (label->text() != t) {
            label->setText(t);
            // The same own sizes as in the constructor: 12 for the times and DOP values, 13 for
            // the rest.
            fitText(label, label == valueLabel(18) || label == valueLabel(19) || label == dopValues_[0] ||
                                   label == dopValues_[1] || label == dopValues_[2]
                               ? 12
                               : 13);
        }
    };
    set(valueLabel(11), &NavigationReadouts::lbLat);
    set(valueLabel(12), &NavigationReadouts::lbLon);
    set(valueLabel(13), &NavigationReadouts::lbAlt);
    set(valueLabel(14), &NavigationReadouts::lbFix);
    set(valueLabel(15), &NavigationReadouts::lbSOG);
    set(valueLabel(16), &NavigationReadouts::lbCOG);
    set(valueLabel(17), &NavigationReadouts::lbSVCNT);
    set(valueLabel(18), &NavigationReadouts::lbGPSTime);
    set(valueLabel(19), &NavigationReadouts::lbLocalTime);
    set(dopValues_[0], &NavigationReadouts::lbPDOP);
    set(dopValues_[1], &NavigationReadouts::lbHDOP);
    set(dopValues_[2], &NavigationReadouts::lbVDOP);
    set(lbMN, &NavigationReadouts::lbMN);
    set(lbMV, &NavigationReadouts::lbMV);
    // The lines under the rows; the sigma sign is the window's to draw.
    const QString sigma = QStringLiteral("\u03C3 ");
    // Drops empty parts before joining with ", ", so a row with nothing to add gets an empty line,
    // which placeDetails hides.
    auto joined = [](std::initializer_list<QString> parts) {
        QStringList present;
        for (const QString& p : parts)
            if (!p.isEmpty())
                present << p;
        return present.join(QStringLiteral(", "));
    };
    // An empty figure gives no text at all, not a bare sign.
    auto withSigma = [&](const std::string& metres) { return metres.empty() ? QString() : sigma + FromBytes(metres); };
    // In order of details_ and of value tags 11 to 14.
    const QString details[] = {
        withSigma(r.lbSigmaLat),
        withSigma(r.lbSigmaLon),
        joined({FromBytes(r.lbEllipsoid), withSigma(r.lbSigmaHeight)}),
        joined({FromBytes(r.lbQuality), r.lbFixHeld.empty() ? QString() : QStringLiteral("held ") + FromBytes(r.lbFixHeld)}),
    };
    // Where the rows leave no room for the lines (the default size), the
    // value's tooltip carries the same text.
    for (std::size_t i = 0; i < details_.size(); ++i) {
        if (details_[i]->text() != details[i]) {
            details_[i]->setText(details[i]);
            fitText(details_[i], DetailFontPixels);
        }
        // Detail i belongs to value tag i + 11.
        QLabel* value = valueLabel(static_cast<int>(i) + 11);
        if (value->toolTip() != details[i])
            value->setToolTip(details[i]);
    }
    // Placed after the texts change, so a line that just became empty hides and a new one shows.
    placeDetails();
    // setFixColour returns at once when the state is unchanged.
    setFixColour(r.fixColour);
    if (r.courseRow != courseRow_)
        applyCourseRow(r.courseRow);
    // The snapshot is taken only after every label is updated, for the next call to compare
    // against.
    shown_ = r;
    readoutsShown_ = true;
}

void NaviInfoPanel::showSpeedChart(const SpeedChartValues& chart)
{
    const QString max = FromBytes(chart.maxLabel);
    if (lblMaxSpeed->text() != max)
        lblMaxSpeed->setText(max);
    sp_Speed->setValues(chart);
    // Compares with isVisibleTo, so the chart toggles the same way whether or not the window is
    // shown.
    if (plSpeed->isVisibleTo(this) != chart.visible) {
        // Hidden during the move, so the read-outs are laid out once.
        Panel10->hide();
        plSpeed->setVisible(chart.visible);
        Panel10->show();
    }
}

void NaviInfoPanel::relayout() { applyLayout(); }

void NaviInfoPanel::resizeEvent(QResizeEvent* event)
{
    // The base class handles the event first; the rows are then placed for the new height.
    QFrame::resizeEvent(event);
    // The rows' pitch follows the panel's own height: lay them out again
    // whichever of the panel and its read-out part is resized last.
    applyLayout();
}

void NaviInfoPanel::applyLayout()
{
    // Without a layoutFor callback nothing is placed; the flag stops the resizes made below from
    // re-entering.
    if (!layoutFor || layingOut_)
        return;
    layingOut_ = true;
    const NaviLayout layout = layoutFor(height(), Panel10->height());
    // The constructor set a QVBoxLayout on the panel, so this cast holds.
    auto* column = static_cast<QVBoxLayout*>(this->layout());
    // Compact: Panel10 gets a fixed height and the trailing stretch takes the rest; otherwise
    // Panel10 takes all the spare room.
    if (layout.compact) {
        Panel10->setFixedHeight(layout.panel10Height);
        column->setStretchFactor(Panel10, 0);
        column->setStretch(column->count() - 1, 1);
    } else {
        Panel10->setMinimumHeight(0);
        Panel10->setMaximumHeight(QWIDGETSIZE_MAX);
        column->setStretchFactor(Panel10, 1);
        column->setStretch(column->count() - 1, 0);
    }
    // With room for a row and the line under it, the rows' text grows
    // with their pitch; a row starts where the layout puts it and grows
    // downward, into the room its line would otherwise leave empty.
    const auto& first = layout.byTag[1];
    const auto& second = layout.byTag[2];
    // A pitch exists only outside compact mode with tags 1 and 2 both placed; otherwise it is 0
    // and the scale clamps to 1.
    const int pitch = !layout.compact && first && second ? second->top - first->top : 0;
    // A pitch equal to a row plus its line gives 1, half again as much gives 1.4, and anything
    // larger also stays at 1.4.
    textScale_ = std::clamp(pitch / static_cast<double>(NaviRowHeight + DetailHeight), 1.0, MostTextScale);
    rowHeight_ = static_cast<int>(NaviRowHeight * textScale_);
    // Tags the layout leaves out keep their place; placed ones keep their width and take the new
    // row height.
    for (int tag = 1; tag < 20; ++tag) {
        const auto& place = layout.byTag[static_cast<std::size_t>(tag)];
        if (!place)
            continue;
        // Tag 10 is the DOP row, lower tags captions and higher tags values.
        QWidget* w = tag == 10 ? static_cast<QWidget*>(plDOP) : tag < 10 ? captionLabel(tag) : valueLabel(tag);
        w->setGeometry(place->left, place->top, w->width(), rowHeight_);
    }
    // The DOP row's own labels follow the row height as well.
    for (QLabel* l : dopValues_)
        l->resize(l->width(), rowHeight_);
    for (QLabel* l : dopCaptions_)
        l->resize(l->width(), rowHeight_);
    // Refitted after the scale and heights change, since the fitting depends on both.
    fitAllText();
    // The compass labels ride on the course row.
    applyCourseRow(layout.courseRow.value_or(courseRow_));
    // Last, because the lines depend on the rows' positions and on rowHeight_.
    placeDetails();
    layingOut_ = false;
}

std::vector<NaviChild> NaviInfoPanel::childPlacements() const
{
    std::vector<NaviChild> children;
    for (QObject* o : Panel10->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w)
            continue;
        // Non-widget children are skipped; a widget without a Tag property reports 0.
        children.push_back({w->objectName().toStdString(), w->x(), w->property("Tag").toInt()});
    }
    return children;
}

bool NaviInfoPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is not consumed, so Panel10 still handles it.
    if (watched == Panel10 && event->type() == QEvent::Resize) {
        applyLayout();
        return false;
    }
    if (event->type() != QEvent::MouseButtonDblClick)
        return QFrame::eventFilter(watched, event);
    if (watched == valueLabel(11) || watched == valueLabel(12))
        emit coordinateDoubleClicked();
    else if (watched == captionLabel(1) || watched == captionLabel(2))
        emit captionDoubleClicked();
    else if (watched == valueLabel(18) || watched == valueLabel(19))
        emit timeDoubleClicked();
    else if (watched == captionLabel(5) || watched == valueLabel(15))
        emit speedDoubleClicked();
    else if (watched == lblMaxSpeed)
        emit maxSpeedDoubleClicked();
    else
        return QFrame::eventFilter(watched, event);
    // Handled double-clicks are consumed and go no further.
    return true;
}

} // namespace tarvos
