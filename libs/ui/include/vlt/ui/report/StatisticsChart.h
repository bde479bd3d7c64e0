#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "vlt/client/results/ResultCounters.h"

namespace vlt::ui {

// The result page's statistics chart: four vertical bars for the files of the latest scan by kind,
// horizontal bars for the pattern categories that found something, and the three labels of the
// chart area (check date, files examined, files detected).
class StatisticsChart : public QWidget
{
    Q_OBJECT

public:
    // One bar: its label and its value.
    using Point = QPair<QString, int>;

    explicit StatisticsChart(QWidget* parent = nullptr);

    // Redraws the chart: the title carries `nCnt` (the total of `hits`), series 0 holds "전체" with
    // nCnt and the three kinds of `types`, series 1 one bar for each category with a positive count
    // that `categoryNames` names.
    void ActionChartDraw(int nCnt,
                         const client::FileTypeCounts& types,
                         const client::CategoryHitCounts& hits,
                         const QStringList& categoryNames);

    // Sets the chart area's labels: "검사일 :" + date, "전체파일수 : " + total, "검출파일수 : " + test.
    void setLabels(const QString& dateText, const QString& totalText, const QString& testText);

    [[nodiscard]] QString title() const { return m_title; }

    [[nodiscard]] const QList<Point>& series0() const { return m_series0; }

    [[nodiscard]] const QList<Point>& series1() const { return m_series1; }

    [[nodiscard]] QString dateLabel() const { return m_dateLabel; }

    [[nodiscard]] QString totalLabel() const { return m_totalLabel; }

    [[nodiscard]] QString testLabel() const { return m_testLabel; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QList<Point> m_series0;
    QList<Point> m_series1;
    QString m_dateLabel;
    QString m_totalLabel;
    QString m_testLabel;
};

}  // namespace vlt::ui
