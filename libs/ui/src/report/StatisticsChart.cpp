/*
 * Draws the result statistics as one widget: a title, vertical columns for the file kinds,
 * horizontal rows for the pattern categories and a two-line footer. ActionChartDraw and setLabels
 * only store data and request a repaint, in either order; paintEvent does all the layout from the
 * stored series and the current widget size. It divides the space from the outside in, footer and
 * title first, and gives what is left to drawColumns and drawRows, which share the scaling
 * helpers.
 */
#include "vlt/ui/report/StatisticsChart.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

namespace vlt::ui {

using namespace Qt::StringLiterals;

namespace {

const QColor kKindBarColor(0, 0, 128);
// Why: the category bars keep the colour a new chart series gets, the first of the palette.
const QColor kCategoryBarColor(0xD0, 0x30, 0x30);
constexpr int kMargin = 4;
constexpr int kGap = 8;

// Never returns less than 1, so an empty or all-zero series can still be used as a divisor in
// scaled.
int largest(const QList<StatisticsChart::Point>& points)
{
    int maximum = 1;
    for (const auto& point : points) {
        maximum = std::max(maximum, point.second);
    }
    return maximum;
}

// The share of `length` that `value` takes against `maximum`.
int scaled(int length, int value, int maximum)
{
    return length > 0 ? static_cast<int>(qint64{length} * std::max(0, value) / maximum) : 0;
}

// Draws `points` as vertical bars in `area`: the value above each bar, the label below it.
void drawColumns(QPainter& painter, const QRect& area, const QList<StatisticsChart::Point>& points, const QColor& color)
{
    if (points.isEmpty() || area.width() <= 0 || area.height() <= 0) {
        return;
    }
    const QFontMetrics metrics = painter.fontMetrics();
    const int textHeight = metrics.height();
    const int baseline = area.bottom() - textHeight;
    // One text line is kept below the baseline for the labels and one above the tallest bar for
    // its value. With a height of 100 and text 14 high, the baseline lies 85 below the top and 71
    // remains for bars.
    const int barSpace = baseline - area.top() - textHeight;
    const int maximum = largest(points);
    // Equal slots, rounded down: four points in a width of 292 get 73 each, with a bar of 73 * 3 /
    // 5 = 43 centred in it.
    const int slot = area.width() / static_cast<int>(points.size());
    const int barWidth = std::max(2, slot * 3 / 5);
    // The axis is drawn in grey, so the caller's text pen is put aside and restored for the values
    // and labels.
    const QPen textPen = painter.pen();
    painter.setPen(QPen(Qt::gray));
    painter.drawLine(area.left(), baseline, area.right(), baseline);
    painter.setPen(textPen);
    for (qsizetype i = 0; i < points.size(); ++i) {
        const auto& [label, value] = points.at(i);
        const int slotLeft = area.left() + static_cast<int>(i) * slot;
        const int height = scaled(barSpace, value, maximum);
        // A zero value gives an empty rectangle at the baseline: no bar is painted, and its number
        // sits just above the axis.
        const QRect bar(slotLeft + (slot - barWidth) / 2, baseline - height, barWidth, height);
        painter.fillRect(bar, color);
        painter.drawText(QRect(slotLeft, bar.top() - textHeight, slot, textHeight),
                         Qt::AlignHCenter | Qt::AlignBottom,
                         QString::number(value));
        painter.drawText(QRect(slotLeft, baseline + 1, slot, textHeight),
                         Qt::AlignHCenter | Qt::AlignTop,
                         metrics.elidedText(label, Qt::ElideRight, slot));
    }
}

// The label cut to `width`: the name is shortened first, so that its "(count)" stays readable.
QString fittedLabel(const QFontMetrics& metrics, const QString& label, int width)
{
    if (metrics.horizontalAdvance(label) <= width) {
        return label;
    }
    // The last bracket is used, so that brackets inside the name itself are shortened with the
    // name. Without a bracket, or with one at the very start, there is no name to split off and
    // the whole label is elided.
    const qsizetype open = label.lastIndexOf(u'(');
    if (open <= 0) {
        return metrics.elidedText(label, Qt::ElideRight, width);
    }
    const QString count = label.mid(open);
    return metrics.elidedText(label.left(open), Qt::ElideRight, std::max(0, width - metrics.horizontalAdvance(count)))
           + count;
}

// Draws `points` as horizontal bars in `area`, one row each: the label on the left, the bar after
// it. Rows never grow taller than two lines of text, so a few categories do not look swollen.
void drawRows(QPainter& painter, const QRect& area, const QList<StatisticsChart::Point>& points, const QColor& color)
{
    if (points.isEmpty() || area.width() <= 0 || area.height() <= 0) {
        return;
    }
    const QFontMetrics metrics = painter.fontMetrics();
    const int rows = static_cast<int>(points.size());
    // Integer division gives 0 when there are more rows than pixels, for example 20 rows in a
    // height of 15; nothing is drawn then.
    const int rowHeight = std::min(area.height() / rows, metrics.height() * 2);
    if (rowHeight <= 0) {
        return;
    }
    int widest = 0;
    for (const auto& point : points) {
        widest = std::max(widest, metrics.horizontalAdvance(point.first));
    }
    // Labels take what the widest one needs, but at most three fifths of the width, so that long
    // names can't squeeze out the bars.
    const int labelWidth = std::min(widest + 4, area.width() * 3 / 5);
    const int barLeft = area.left() + labelWidth + 2;
    const int barSpace = area.right() - barLeft;
    const int maximum = largest(points);
    // Leaves a pixel free above and below where the row allows it, so that neighbouring bars stay
    // apart.
    const int barHeight = std::max(2, std::min(rowHeight - 2, metrics.height()));
    for (int i = 0; i < rows; ++i) {
        const auto& [label, value] = points.at(i);
        const int top = area.top() + i * rowHeight;
        painter.drawText(QRect(area.left(), top, labelWidth, rowHeight),
                         Qt::AlignRight | Qt::AlignVCenter,
                         fittedLabel(metrics, label, labelWidth));
        // No number is drawn beside the bar because the label already carries the count. Small
        // counts keep at least one pixel.
        painter.fillRect(
            QRect(barLeft, top + (rowHeight - barHeight) / 2, std::max(1, scaled(barSpace, value, maximum)), barHeight),
            color);
    }
}

}  // namespace

StatisticsChart::StatisticsChart(QWidget* parent)
    : QWidget(parent)
{
    // paintEvent draws no background of its own and relies on Qt filling the widget with the Base
    // colour first.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

// `nCnt` appears both in the title and as the first column. `hits` and `categoryNames` are matched
// by index; entries beyond the shorter list are ignored, and categories without hits get no row.
void StatisticsChart::ActionChartDraw(int nCnt,
                                      const client::FileTypeCounts& types,
                                      const client::CategoryHitCounts& hits,
                                      const QStringList& categoryNames)
{
    m_title = u"통계 - 전체\n("_s + QString::number(nCnt) + u')';
    m_series0 = {
        {u"전체"_s, nCnt},
        {u"문서"_s, types.documents},
        {u"이미지"_s, types.images},
        {u"기타"_s, types.others},
    };
    m_series1.clear();
    for (qsizetype i = 0; i < hits.size() && i < categoryNames.size(); ++i) {
        if (hits.at(i) > 0) {
            m_series1.append({categoryNames.at(i) + u'(' + QString::number(hits.at(i)) + u')', hits.at(i)});
        }
    }
    update();
}

void StatisticsChart::setLabels(const QString& dateText, const QString& totalText, const QString& testText)
{
    m_dateLabel = u"검사일 :"_s + dateText;
    m_totalLabel = u"전체파일수 : "_s + totalText;
    m_testLabel = u"검출파일수 : "_s + testText;
    update();
}

QSize StatisticsChart::sizeHint() const
{
    return {300, 220};
}

QSize StatisticsChart::minimumSizeHint() const
{
    return {200, 140};
}

void StatisticsChart::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QFont small = font();
    // A font sized in pixels reports -1 as its point size; the lower bound of 6 covers that case
    // as well as very small fonts.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() - 1.0));
    painter.setFont(small);
    painter.setPen(palette().color(QPalette::Text));
    const QFontMetrics metrics(small);
    const QRect inner = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);

    // The chart area's labels: the date on the first line, the two counts on the second.
    const int line = metrics.height();
    // QRect's bottom is inclusive, hence the + 1: two lines of 14 start 27 above inner.bottom()
    // and end exactly on it.
    const QRect footer(inner.left(), inner.bottom() - 2 * line + 1, inner.width(), 2 * line);
    painter.drawText(QRect(footer.left(), footer.top(), footer.width(), line),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(m_dateLabel, Qt::ElideRight, footer.width()));
    const int half = footer.width() / 2;
    painter.drawText(QRect(footer.left(), footer.top() + line, half, line),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(m_totalLabel, Qt::ElideRight, half));
    painter.drawText(QRect(footer.left() + half, footer.top() + line, footer.width() - half, line),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(m_testLabel, Qt::ElideRight, footer.width() - half));

    QFont bold = small;
    bold.setBold(true);
    painter.setFont(bold);
    // The title holds a line break, so it needs two lines. Before any data arrives it is empty and
    // takes no space.
    const int titleHeight = m_title.isEmpty() ? 0 : 2 * QFontMetrics(bold).height();
    painter.drawText(QRect(inner.left(), inner.top(), inner.width(), titleHeight), Qt::AlignCenter, m_title);
    painter.setFont(small);

    const QRect plot(
        inner.left(), inner.top() + titleHeight, inner.width(), footer.top() - kGap / 2 - inner.top() - titleHeight);
    // The kinds' columns above, the categories' rows below them across the whole width, so that
    // the Korean names keep their room in the narrow panel.
    const int rowsHeight = m_series1.isEmpty() ? 0
                                               : std::min(plot.height() * 2 / 5,
                                                          static_cast<int>(m_series1.size()) * (metrics.height() + 4));
    const int columnsHeight = m_series1.isEmpty() ? plot.height() : plot.height() - rowsHeight - kGap;
    drawColumns(painter, QRect(plot.left(), plot.top(), plot.width(), columnsHeight), m_series0, kKindBarColor);
    drawRows(painter,
             QRect(plot.left(), plot.top() + columnsHeight + kGap, plot.width(), rowsHeight),
             m_series1,
             kCategoryBarColor);
}

}  // namespace vlt::ui
