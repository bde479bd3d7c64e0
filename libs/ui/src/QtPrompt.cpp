#include "vlt/ui/QtPrompt.h"

#include <QMessageBox>

namespace vlt::ui {
namespace {

// The stored texts use Windows line ends; a Qt label wants plain line feeds.
QString displayText(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

void QtPrompt::warning(const QString& caption, const QString& text)
{
    QMessageBox::warning(nullptr, caption, displayText(text), QMessageBox::Ok);
}

bool QtPrompt::question(const QString& caption, const QString& text)
{
    return QMessageBox::warning(nullptr, caption, displayText(text), QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

}  // namespace vlt::ui
