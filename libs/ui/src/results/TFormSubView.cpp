/*
 * Shows either a two-column table of patterns or a file's text in a modal dialog. The caller picks
 * the mode with SetViewMode and fills the matching widget through SetPattern or SetFile. Both
 * widgets exist in either mode and share one rectangle, which layOut places by hand. In text mode
 * a further button colours the hits held in m_hitLines.
 */
#include "vlt/ui/results/TFormSubView.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>

#include "vlt/client/results/WideViewBook.h"

namespace vlt::ui {
namespace {

using namespace Qt::StringLiterals;

// The content fills the window less these margins; the buttons sit in the strip below it.
constexpr int kContentLeft = 7;
constexpr int kContentTop = 7;
constexpr int kWidthLess = 15;
constexpr int kHeightLess = 56;
constexpr int kButtonGap = 4;
constexpr int kButtonSpacing = 6;
constexpr int kButtonHeight = 30;

}  // namespace

TFormSubView::TFormSubView(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(u"TFormSubView"_s);
    setWindowTitle(u"Corvel Service(VLT) - Wide Viewer Detail Info"_s);
    setModal(true);
    resize(560, 420);

    m_patterns = new QTreeWidget(this);
    m_patterns->setObjectName(u"ListViewPattern"_s);
    m_patterns->setHeaderLabels({u"패턴명"_s, u"패턴"_s});
    m_patterns->setRootIsDecorated(false);
    m_patterns->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_text = new QTextEdit(this);
    m_text->setObjectName(u"RichEditFile"_s);
    m_text->setReadOnly(true);
    m_text->setAcceptRichText(false);
    m_mark = new QPushButton(u"패턴표시"_s, this);
    m_mark->setObjectName(u"ButtonMark"_s);
    m_close = new QPushButton(u"닫기"_s, this);
    m_close->setObjectName(u"ButtonPVClose"_s);
    connect(m_mark, &QPushButton::clicked, this, &TFormSubView::ButtonMarkClick);
    connect(m_close, &QPushButton::clicked, this, &TFormSubView::ButtonPVCloseClick);
    // Comes last because it calls layOut, which moves both content widgets and both buttons.
    SetViewMode(1);
}

void TFormSubView::SetViewMode(int mode)
{
    // Any mode other than 1 counts as 2, the text view.
    m_mode = mode == 1 ? 1 : 2;
    const bool patterns = m_mode == 1;
    m_patterns->setVisible(patterns);
    m_text->setVisible(!patterns);
    m_mark->setVisible(!patterns);
    layOut();
}

void TFormSubView::SetPattern(const QList<QStringList>& rows)
{
    m_patterns->clear();
    for (const QStringList& row : rows) {
        auto* item = new QTreeWidgetItem(m_patterns);
        // value() gives an empty string for a missing cell, so a short row leaves its column
        // blank.
        item->setText(0, row.value(0));
        item->setText(1, row.value(1));
    }
}

void TFormSubView::SetFile(const QStringList& contentLines, const QStringList& hitLines)
{
    m_hitLines = hitLines;
    m_text->setPlainText(contentLines.join(u'\n'));
    // Marking switches the button off, so new text has to switch it on again.
    m_mark->setEnabled(true);
}

void TFormSubView::ButtonMarkClick()
{
    m_mark->setEnabled(false);
    QTextCharFormat red;
    red.setForeground(Qt::red);
    // The spans are offsets into the plain text and serve as cursor positions. Colouring changes
    // no characters, so later spans stay valid.
    const QList<client::MarkSpan> spans = client::markHits(m_text->toPlainText(), m_hitLines);
    for (const client::MarkSpan& range : spans) {
        QTextCursor cursor(m_text->document());
        cursor.setPosition(static_cast<int>(range.start));
        cursor.setPosition(static_cast<int>(range.start + range.length), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(red);
        m_text->setTextCursor(cursor);
        // Lets each mark be painted as it is made. User input is held back, so no click reaches
        // the dialog during the loop.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void TFormSubView::ButtonPVCloseClick()
{
    close();
    // close() hides the dialog without destroying it, so its members can still be emptied here.
    m_hitLines.clear();
    m_text->clear();
}

void TFormSubView::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layOut();
}

void TFormSubView::layOut()
{
    const int contentWidth = std::max(0, width() - kWidthLess);
    const int contentHeight = std::max(0, height() - kHeightLess);
    const QRect content(kContentLeft, kContentTop, contentWidth, contentHeight);
    m_patterns->setGeometry(content);
    m_text->setGeometry(content);
    m_patterns->header()->resizeSection(0, contentWidth / 2);
    // bottom() is the last pixel row inside the rectangle, hence the + 1. At 560 by 420 the
    // content is 545 by 364, bottom() is 370 and the buttons start at 375.
    const int buttonTop = content.bottom() + 1 + kButtonGap;
    const int closeWidth = std::max(m_close->sizeHint().width(), 80);
    const int markWidth = std::max(m_mark->sizeHint().width(), 80);
    const int closeLeft = content.right() + 1 - closeWidth;
    m_close->setGeometry(closeLeft, buttonTop, closeWidth, kButtonHeight);
    m_mark->setGeometry(closeLeft - kButtonSpacing - markWidth, buttonTop, markWidth, kButtonHeight);
}

}  // namespace vlt::ui
