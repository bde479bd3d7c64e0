#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QStringView>
#include <QWidget>

namespace vlt::ui::sessiontest {

// Types `text` into `widget` one character at a time, each as a key press and release that carry
// the character (Hangul and other non-Latin input included, which QTest::keyClicks refuses).
inline void typeText(QWidget* widget, QStringView text)
{
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString chunk = text.mid(i, width).toString();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, chunk);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, chunk);
        QApplication::sendEvent(widget, &release);
        i += width;
    }
}

}  // namespace vlt::ui::sessiontest
