/*
 * Renders the figures of one scan as an A4 PDF in memory, then hands the finished bytes to
 * writeFileAtomically. DoCreateReport drives the work: paintReport lays out a heading, the scan
 * time, the figures table and three bar charts from top to bottom, and scanReportPath supplies the
 * file name. The drawing helpers take an area and return the height they used, which paintReport
 * adds to its running `top`. They change the font and pen of the shared painter without restoring
 * them, so a later step has to set its own.
 */
#include "vlt/ui/report/ScanReport.h"

#include <algorithm>
#include <array>

#include <QBuffer>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QUrl>

#include "vlt/client/report/ResultExport.h"
#include "vlt/core/AtomicFile.h"

namespace vlt::ui {

using namespace Qt::StringLiterals;

namespace {

constexpr int kResolution = 96;  // device pixels per inch: an A4 page is about 794 x 1123
constexpr int kPageMargin = 56;
const QColor kHeadingColor(0, 0, 128);
const QColor kRuleColor(0xB0, 0xB8, 0xC8);
const QColor kShadeColor(0xEE, 0xF1, 0xF7);

struct Row
{
    QString label;
    int value = 0;
};

struct Chart
{
    QString heading;
    QList<Row> bars;
    QColor color;
};

QFont reportFont(qreal pointSize, bool bold = false)
{
    QFont font;
    // Why: the Korean labels need a font with Hangul. NanumGothic comes last: it gives the control
    // characters its space glyph, so the PDF's text would read its spaces back as U+0001.
    font.setFamilies({u"NanumBarunGothic"_s, u"Noto Sans CJK KR"_s, u"NanumGothic"_s});
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

// The list order is the printing order. Labels that begin with two spaces appear indented, as a
// breakdown under the detected-files row.
QList<Row> figureRows(const client::ReportFigures& f)
{
    return {
        {u"검사 파일 수"_s, f.total},
        {u"검사 대상 수"_s, f.target},
        {u"검출 파일 수"_s, f.detectedFiles},
        {u"  문서"_s, f.documents},
        {u"  이미지"_s, f.images},
        {u"  기타 파일"_s, f.others},
        {u"  보관(암호화)"_s, f.encrypted},
        {u"  삭제"_s, f.deleted},
        {u"  미처리"_s, f.untreated},
        {u"주민등록번호 검출 수"_s, f.residentHits},
        {u"여권번호 검출 수"_s, f.passportHits},
        {u"운전면허번호 검출 수"_s, f.driverLicenceHits},
        {u"기타 패턴 검출 수"_s, f.otherHits},
    };
}

// Draws the page heading and returns the height it took.
int drawHeading(QPainter& painter, const QRect& page, const QString& text)
{
    painter.setFont(reportFont(16, true));
    painter.setPen(kHeadingColor);
    const int height = QFontMetrics(painter.font()).height() + 12;
    painter.drawText(QRect(page.left(), page.top(), page.width(), height), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.setPen(QPen(kHeadingColor, 2));
    painter.drawLine(page.left(), page.top() + height, page.right(), page.top() + height);
    // The extra 16 is the gap below the rule, so the caller can place the next block directly at
    // the returned height.
    return height + 16;
}

// Draws the figures table at the top of `area` and returns the height it took.
int drawTable(QPainter& painter, const QRect& area, const QList<Row>& rows)
{
    painter.setFont(reportFont(11));
    const int rowHeight = QFontMetrics(painter.font()).height() + 8;
    // Values are right-aligned in the last two fifths of the row: in an area 682 wide that part
    // starts 409 from the left.
    const int valueLeft = area.left() + area.width() * 3 / 5;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const QRect row(area.left(), area.top() + i * rowHeight, area.width(), rowHeight);
        if (i % 2 == 0) {
            painter.fillRect(row, kShadeColor);
        }
        painter.setPen(kRuleColor);
        painter.drawLine(row.bottomLeft(), row.bottomRight());
        painter.setPen(Qt::black);
        painter.drawText(row.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, rows.at(i).label);
        painter.drawText(QRect(valueLeft, row.top(), row.right() - valueLeft - 10, rowHeight),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(rows.at(i).value));
    }
    return static_cast<int>(rows.size()) * rowHeight;
}

// Draws one horizontal bar chart at the top of `area`: a heading, then a labelled bar per row with
// its value. Returns the height it took.
int drawChart(QPainter& painter, const QRect& area, const Chart& chart)
{
    painter.setFont(reportFont(12, true));
    painter.setPen(Qt::black);
    const int headingHeight = QFontMetrics(painter.font()).height() + 8;
    painter.drawText(
        QRect(area.left(), area.top(), area.width(), headingHeight), Qt::AlignLeft | Qt::AlignVCenter, chart.heading);
    painter.setFont(reportFont(10));
    const QFontMetrics metrics(painter.font());
    const int rowHeight = metrics.height() + 8;
    const int labelWidth = area.width() / 4;
    // Ten digits are as many as the largest int has; this width is held back from the bars so that
    // the value fits beside the longest one.
    const int valueWidth = metrics.horizontalAdvance(u"0000000000"_s);
    const int barLeft = area.left() + labelWidth + 8;
    const int barSpace = std::max(1, area.right() - valueWidth - barLeft);
    // Starting at 1 keeps the division below valid when the chart has no bars or only zeros.
    int maximum = 1;
    for (const Row& bar : chart.bars) {
        maximum = std::max(maximum, bar.value);
    }
    for (int i = 0; i < static_cast<int>(chart.bars.size()); ++i) {
        const Row& bar = chart.bars.at(i);
        const int top = area.top() + headingHeight + i * rowHeight;
        painter.setPen(Qt::black);
        painter.drawText(QRect(area.left(), top, labelWidth, rowHeight), Qt::AlignRight | Qt::AlignVCenter, bar.label);
        // The largest value fills barSpace and the others are scaled to it: with barSpace 400 and
        // maximum 120, a value of 30 gives 400 * 30 / 120 = 100. The product is taken in 64 bits
        // because a large count times the width could overflow an int. A negative value counts as
        // 0.
        const int length = static_cast<int>(qint64{barSpace} * std::max(0, bar.value) / maximum);
        // A zero still gets a sliver one unit wide, so its row doesn't look as if the bar were
        // missing.
        painter.fillRect(QRect(barLeft, top + 4, std::max(1, length), rowHeight - 8), chart.color);
        painter.drawText(QRect(barLeft + length + 6, top, valueWidth, rowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         QString::number(bar.value));
    }
    const int barsHeight = static_cast<int>(chart.bars.size()) * rowHeight;
    painter.setPen(kRuleColor);
    painter.drawLine(barLeft, area.top() + headingHeight, barLeft, area.top() + headingHeight + barsHeight);
    return headingHeight + barsHeight;
}

// Paints everything with one QPainter, whose destruction on return ends the PDF's painting. `top`
// is the next free position on the current page.
void paintReport(QPdfWriter& writer, const client::ReportFigures& f)
{
    QPainter painter(&writer);
    // The page layout has zero margins, so the viewport is the whole sheet and this inset is the
    // only border. It leaves about 794 - 112 = 682 by 1123 - 112 = 1011 units.
    const QRect page = painter.viewport().adjusted(kPageMargin, kPageMargin, -kPageMargin, -kPageMargin);

    int top = page.top() + drawHeading(painter, page, u"검사 결과 보고서"_s);
    painter.setFont(reportFont(12));
    painter.setPen(Qt::black);
    const int line = QFontMetrics(painter.font()).height() + 8;
    painter.drawText(
        QRect(page.left(), top, page.width(), line), Qt::AlignLeft | Qt::AlignVCenter, u"검사 일시 : "_s + f.scanTitle);
    top += line + 20;
    top += drawTable(painter, QRect(page.left(), top, page.width(), page.bottom() - top), figureRows(f)) + 28;

    // The charts follow the table on the same page; what does not fit goes on to the next one.
    top += drawHeading(painter, QRect(page.left(), top, page.width(), page.bottom() - top), u"검출 현황"_s);
    const std::array charts{
        Chart{u"검출 파일 (종류별)"_s,
              {{u"전체"_s, f.detectedFiles}, {u"문서"_s, f.documents}, {u"이미지"_s, f.images}, {u"기타"_s, f.others}},
              kHeadingColor},
        Chart{u"처리 현황"_s,
              {{u"보관(암호화)"_s, f.encrypted}, {u"삭제"_s, f.deleted}, {u"미처리"_s, f.untreated}},
              QColor(0x2E, 0x8B, 0x57)},
        Chart{u"패턴별 검출 수"_s,
              {{u"주민등록번호"_s, f.residentHits},
               {u"여권번호"_s, f.passportHits},
               {u"운전면허번호"_s, f.driverLicenceHits},
               {u"기타"_s, f.otherHits}},
              QColor(0xC0, 0x39, 0x2B)},
    };
    // The same 10 point font and padding as the rows in drawChart, so that the estimate below
    // matches what gets drawn.
    painter.setFont(reportFont(10));
    const int barRow = QFontMetrics(painter.font()).height() + 8;
    for (const Chart& chart : charts) {
        // The two extra rows allow for the chart's taller heading: four bars reserve six rows. A
        // chart is moved to the next page whole, not split between its bars.
        const int needed = (static_cast<int>(chart.bars.size()) + 2) * barRow;
        if (top + needed > page.bottom()) {
            writer.newPage();
            top = page.top();
        }
        top += drawChart(painter, QRect(page.left(), top, page.width(), page.bottom() - top), chart) + 16;
    }
}

}  // namespace

QString scanReportPath(const QString& reportFolder, const QString& scanTitle)
{
    // The export's rule keeps the name inside the folder; only the prefix and extension differ.
    QString path = client::resultExportPath(reportFolder, u"Report-"_s + scanTitle, false);
    // Drops a dot and a three-letter extension. If resultExportPath returned a longer or shorter
    // one for this argument, the name would be cut in the wrong place.
    path.chop(4);
    return path + u".pdf"_s;
}

// Returns the path of the written report, or an empty string if the buffer can't be opened or the
// file can't be written.
QString DoCreateReport(const client::ReportFigures& figures)
{
    QBuffer buffer;
    if (!buffer.open(QIODevice::WriteOnly)) {
        return {};
    }
    {
        // The inner block destroys the writer before the buffer is closed and read, so the writer
        // never outlives its open device.
        QPdfWriter writer(&buffer);
        writer.setResolution(kResolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        writer.setTitle(u"검사 결과 보고서 - "_s + figures.scanTitle);
        writer.setCreator(u"Veltrana"_s);
        paintReport(writer, figures);
    }
    buffer.close();
    const QString path = scanReportPath(figures.reportFolder, figures.scanTitle);
    return writeFileAtomically(path, buffer.data()) ? path : QString();
}

bool openScanReport(const QString& path)
{
    // fromLocalFile treats characters such as '#' and '%' as part of the file name, where parsing
    // the path as a URL would give them a special meaning.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace vlt::ui
