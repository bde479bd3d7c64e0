#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QPushButton;
class QTextEdit;
class QTreeWidget;

namespace vlt::ui {

// The detail window of the wide view: the pattern hits of one file as a two-column list, or the
// file's extracted text with the hits marked in red.
class TFormSubView : public QDialog
{
    Q_OBJECT

public:
    explicit TFormSubView(QWidget* parent = nullptr);

    // 1 shows the pattern list, any other value the text.
    void SetViewMode(int mode);
    // Copies the rows to show in pattern mode: pattern name and hit.
    void SetPattern(const QList<QStringList>& rows);
    // The extracted text, line by line, and the hit lines to mark in it.
    void SetFile(const QStringList& contentLines, const QStringList& hitLines);

    // "패턴표시": colours every hit of the hit lines red.
    void ButtonMarkClick();
    // "닫기": closes the window and forgets the text and the hits.
    void ButtonPVCloseClick();

    [[nodiscard]] QTextEdit* textBox() const { return m_text; }

    [[nodiscard]] QTreeWidget* patternList() const { return m_patterns; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut();

    int m_mode = 1;
    QStringList m_hitLines;
    QTreeWidget* m_patterns = nullptr;
    QTextEdit* m_text = nullptr;
    QPushButton* m_mark = nullptr;
    QPushButton* m_close = nullptr;
};

}  // namespace vlt::ui
