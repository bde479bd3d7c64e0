/*
 * Shows a caption and a progress bar on top of its sibling widgets. It begins hidden; start resets
 * and shows it, advance moves the bar, and the owner places and hides it.
 */
#include "vlt/ui/results/ProcessingPanel.h"

#include <algorithm>

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace vlt::ui {

ProcessingPanel::ProcessingPanel(QWidget* parent)
    : QFrame(parent)
    , m_text(new QLabel(this))
    , m_gauge(new QProgressBar(this))
{
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    m_text->setAlignment(Qt::AlignCenter);
    m_gauge->setTextVisible(false);
    layout->addWidget(m_text);
    layout->addWidget(m_gauge);
    hide();
}

void ProcessingPanel::start(const QString& text, int maximum)
{
    m_text->setText(text);
    // A range of 0 to 0 would turn the bar into a busy indicator without progress.
    m_gauge->setRange(0, std::max(maximum, 1));
    m_gauge->setValue(0);
    show();
    raise();
}

void ProcessingPanel::advance(int value)
{
    // QProgressBar ignores values outside its range, so an overshoot is cut to the maximum.
    m_gauge->setValue(std::min(value, m_gauge->maximum()));
}

void ProcessingPanel::centreOn(const QRect& area, const QSize& size)
{
    setGeometry(QRect(QPoint(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2), size));
}

QString ProcessingPanel::text() const
{
    return m_text->text();
}

int ProcessingPanel::value() const
{
    return m_gauge->value();
}

int ProcessingPanel::maximum() const
{
    return m_gauge->maximum();
}

}  // namespace vlt::ui
