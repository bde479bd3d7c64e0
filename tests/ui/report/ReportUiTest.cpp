// The statistics chart of the result page and the PDF report.
#include <array>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vlt/ui/report/ScanReport.h"
#include "vlt/ui/report/StatisticsChart.h"

using namespace Qt::StringLiterals;
using vlt::ui::StatisticsChart;

namespace {

using Points = QList<StatisticsChart::Point>;

TEST(StatisticsChart, FillsBothSeriesFromTheCounts)
{
    StatisticsChart chart;
    // Names pair with the counts by position; four names against five counts leave the fifth count
    // without one.
    const QStringList names{u"주민등록번호"_s, u"여권번호"_s, u"운전면허번호"_s, u"카드번호"_s};
    // Category 2 has no hits, 4 a negative count and 5 no name: none of them gets a bar.
    chart.ActionChartDraw(19, {.documents = 3, .images = 2, .others = 1}, {4, 0, 6, -1, 9}, names);
    EXPECT_EQ(chart.title(), u"통계 - 전체\n(19)"_s);
    // The first series keeps a fixed set of four bars, the total followed by the three kinds of
    // file, even where a value is zero.
    EXPECT_EQ(chart.series0(), (Points{{u"전체"_s, 19}, {u"문서"_s, 3}, {u"이미지"_s, 2}, {u"기타"_s, 1}}));
    // Each label carries its count in brackets. Of the counts 4, 0, 6, -1 and 9, just the first
    // and third have both a positive value and a name.
    EXPECT_EQ(chart.series1(), (Points{{u"주민등록번호(4)"_s, 4}, {u"운전면허번호(6)"_s, 6}}));

    // A second drawing replaces the first.
    chart.ActionChartDraw(0, {}, {0, 0, 0, 0}, names);
    // With nothing found the two series differ: the first still has its four bars at zero, the
    // second is empty.
    EXPECT_EQ(chart.title(), u"통계 - 전체\n(0)"_s);
    EXPECT_EQ(chart.series0(), (Points{{u"전체"_s, 0}, {u"문서"_s, 0}, {u"이미지"_s, 0}, {u"기타"_s, 0}}));
    EXPECT_TRUE(chart.series1().isEmpty());
}

TEST(StatisticsChart, ShowsTheChartAreaLabels)
{
    StatisticsChart chart;
    chart.setLabels(u"2026년12월16일"_s, u"120"_s, u"4"_s);
    // The caller passes bare values and the chart adds the captions. The spacing is part of the
    // expectation: no blank follows the colon of the date, but one follows the other two.
    EXPECT_EQ(chart.dateLabel(), u"검사일 :2026년12월16일"_s);
    EXPECT_EQ(chart.totalLabel(), u"전체파일수 : 120"_s);
    EXPECT_EQ(chart.testLabel(), u"검출파일수 : 4"_s);
}

TEST(StatisticsChart, DrawsTheKindBarsInDarkBlueAtTheResultPageSize)
{
    StatisticsChart chart;
    // The size is set before rendering, since the pixel limits below depend on it.
    chart.resize(300, 220);
    chart.ActionChartDraw(10, {.documents = 6, .images = 3, .others = 1}, {10}, {u"주민등록번호"_s});
    chart.setLabels(u"2026년12월16일"_s, u"120"_s, u"10"_s);
    QImage image(chart.size(), QImage::Format_RGB32);
    // Starts from a known white, so that uninitialised pixels cannot be counted as bar colour.
    image.fill(Qt::white);
    // Paints the widget into the image without showing a window.
    chart.render(&image);
    int darkBlue = 0;
    int redBar = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Matches the exact colour, so blended edge pixels do not count.
            darkBlue += pixel == qRgb(0, 0, 128) ? 1 : 0;
            // Accepts a range of reds, which allows for shading or blending.
            redBar += (qRed(pixel) > 150 && qGreen(pixel) < 100 && qBlue(pixel) < 100) ? 1 : 0;
        }
    }
    // The "전체" bar alone is several pixels wide and tens of pixels tall.
    EXPECT_GT(darkBlue, 200);
    EXPECT_GT(redBar, 50);
}

// The text of a PDF as poppler's pdftotext lays it out.
QString pdfText(const QString& path)
{
    // Returns an empty path when the tool is not on the search path. The failure is recorded but
    // not fatal: the caller gets an empty text and its own checks fail as well.
    const QString tool = QStandardPaths::findExecutable(u"pdftotext"_s);
    if (tool.isEmpty()) {
        ADD_FAILURE() << "pdftotext is missing: install poppler-utils";
        return {};
    }
    QProcess process;
    // The layout option keeps a label and its figure on one line, which the row patterns of the
    // report test rely on. The final "-" sends the text to standard output.
    process.start(tool, {u"-layout"_s, u"-enc"_s, u"UTF-8"_s, path, u"-"_s});
    // waitForFinished() is also false when the tool could not start, so the exit code is read only
    // after a finished run.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(ScanReport, WritesThePdfWithTheTitleAndEveryFigure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Ends in a slash; the expected path below shows that the report name is joined without
    // doubling it.
    const QString folder = dir.path() + u"/Report/"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    // The thirteen figures all differ, so a value printed in the wrong row is noticed. They also
    // add up: 21 + 11 + 5 and 8 + 2 + 27 both give the 37 detected files.
    vlt::client::ReportFigures figures;
    figures.scanTitle = u"2026년 12월 16일 - 09시 05분 07초"_s;
    figures.reportFolder = folder;
    figures.total = 4821;
    figures.target = 4799;
    figures.detectedFiles = 37;
    figures.documents = 21;
    figures.images = 11;
    figures.others = 5;
    figures.encrypted = 8;
    figures.deleted = 2;
    figures.untreated = 27;
    figures.residentHits = 143;
    figures.passportHits = 16;
    figures.driverLicenceHits = 9;
    figures.otherHits = 58;

    const QString path = vlt::ui::DoCreateReport(figures);
    EXPECT_EQ(path, dir.path() + u"/Report/VLT-Report-2026년 12월 16일 - 09시 05분 07초.pdf"_s);
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(figures.scanTitle)) << text.toStdString();
    // The labels go into a regular expression unescaped, which is why the brackets of one of them
    // carry backslashes.
    const std::array<std::pair<QString, int>, 13> table{{
        {u"검사 파일 수"_s, 4821},
        {u"검사 대상 수"_s, 4799},
        {u"검출 파일 수"_s, 37},
        {u"문서"_s, 21},
        {u"이미지"_s, 11},
        {u"기타 파일"_s, 5},
        {u"보관\\(암호화\\)"_s, 8},
        {u"삭제"_s, 2},
        {u"미처리"_s, 27},
        {u"주민등록번호 검출 수"_s, 143},
        {u"여권번호 검출 수"_s, 16},
        {u"운전면허번호 검출 수"_s, 9},
        {u"기타 패턴 검출 수"_s, 58},
    }};
    for (const auto& [label, value] : table) {
        // Anchored to whole lines, so a figure cannot match as part of another: "5" is not found
        // in "58", nor a short label inside a longer one.
        const QRegularExpression row(u"^\\s*"_s + label + u"\\s+"_s + QString::number(value) + u"\\s*$"_s,
                                     QRegularExpression::MultilineOption);
        EXPECT_TRUE(row.match(text).hasMatch()) << label.toStdString() << " " << value;
    }
    // The bar charts follow the table on the first page.
    const QString firstPage = text.section(u'\f', 0, 0);
    // pdftotext ends each page with a form feed, so the section before the first one is page one.
    for (const QString& heading : {u"검출 현황"_s, u"검출 파일 (종류별)"_s, u"처리 현황"_s, u"패턴별 검출 수"_s}) {
        EXPECT_TRUE(firstPage.contains(heading)) << heading.toStdString();
    }
}

TEST(ScanReport, ReplacesAReportOfTheSameName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    vlt::client::ReportFigures figures;
    figures.scanTitle = u"T"_s;
    figures.reportFolder = dir.path();
    figures.total = 1;
    const QString path = vlt::ui::scanReportPath(dir.path(), u"T"_s);
    {
        // The inner block closes the old file before the report is written over it.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ASSERT_GT(old.write("not a pdf"), 0);
    }
    EXPECT_EQ(vlt::ui::DoCreateReport(figures), path);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // A PDF begins with these five bytes, so the old text is gone from the start of the file.
    EXPECT_TRUE(written.read(5) == "%PDF-");
}

TEST(ScanReport, FailsWhenTheFolderIsMissing)
{
    vlt::client::ReportFigures figures;
    figures.scanTitle = u"T"_s;
    figures.reportFolder = u"/nonexistent-report-folder/x"_s;
    // An empty path is the sign of failure; the missing folder is not an error that stops the
    // test.
    EXPECT_TRUE(vlt::ui::DoCreateReport(figures).isEmpty());
}

}  // namespace

int main(int argc, char** argv)
{
    // Test discovery runs this program without the test environment: never ask for a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Has to precede QApplication, which picks its platform plugin while it is constructed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The chart is a widget and cannot be created before this object exists.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
