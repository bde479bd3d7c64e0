/*
 * Paints the shell's pictures in code, so they can be drawn at whatever size is asked for without
 * image files. shellIcon wraps an engine for one picture in a QIcon, and Qt later calls paint or
 * pixmap on it; pixmap goes through paint, so both give the same drawing. Disabled icons swap the
 * two main colours for greys, while the white parts stay as they are.
 */
#include "vlt/ui/shell/ShellIcons.h"

#include <cmath>
#include <numbers>

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vlt::ui {
namespace {

const QColor kInk(0x1f, 0x4e, 0x8c);
const QColor kAccent(0x2f, 0x9e, 0x6e);

// Draws on a 32 × 32 grid scaled to the rectangle asked for.
class PaintedIcon final : public QIconEngine
{
public:
    explicit PaintedIcon(ShellPicture picture)
        : m_picture(picture)
    {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State /*state*/) override
    {
        // The painter belongs to the caller, so the shift, scale and pens set here have to be
        // undone by the matching restore().
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        // A 64 × 64 rectangle gives a factor of 2. Width and height are scaled separately, so a
        // rectangle that is not square stretches the picture.
        painter->scale(rect.width() / 32.0, rect.height() / 32.0);
        const QColor ink = mode == QIcon::Disabled ? QColor(0x9a, 0x9a, 0x9a) : kInk;
        const QColor accent = mode == QIcon::Disabled ? QColor(0xb8, 0xb8, 0xb8) : kAccent;
        switch (m_picture) {
        case ShellPicture::Scan:
            drawScan(*painter, ink, accent);
            break;
        case ShellPicture::Results:
            drawResults(*painter, ink, accent);
            break;
        case ShellPicture::Settings:
            drawSettings(*painter, ink);
            break;
        case ShellPicture::Program:
            drawProgram(*painter, ink, accent);
            break;
        }
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap has undefined content, and the drawings leave parts of the square
        // untouched, so it is cleared first.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    [[nodiscard]] QIconEngine* clone() const override { return new PaintedIcon(m_picture); }

private:
    static void drawScan(QPainter& p, const QColor& ink, const QColor& accent)
    {
        p.setPen(QPen(ink, 2.0));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(4, 3, 18, 24), 2, 2);
        p.setPen(QPen(ink, 1.5));
        // Three text lines, at y = 9, 12 and 15, which leaves the lower part of the page free for
        // the lens.
        for (int y = 9; y <= 15; y += 3) {
            p.drawLine(QPointF(8, y), QPointF(18, y));
        }
        p.setPen(QPen(accent, 3.0, Qt::SolidLine, Qt::RoundCap));
        // Slightly transparent, so the page drawn before it still shows through the lens.
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawEllipse(QPointF(19, 19), 6.5, 6.5);
        p.drawLine(QPointF(24, 24), QPointF(29, 29));
    }

    static void drawResults(QPainter& p, const QColor& ink, const QColor& accent)
    {
        for (int row = 0; row < 3; ++row) {
            // The rows lie at y = 7, 16 and 25. A tick reaches 3 units above and below its row, so
            // the whole picture spans 4 to 28.
            const double y = 7 + row * 9;
            p.setPen(QPen(accent, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF({QPointF(3, y), QPointF(6, y + 3), QPointF(11, y - 3)}));
            p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(15, y), QPointF(29, y));
        }
    }

    static void drawSettings(QPainter& p, const QColor& ink)
    {
        QPainterPath gear;
        constexpr int kTeeth = 8;
        // Sixteen steps of 22.5 degrees alternate between radius 13 for a tooth and 10 for a gap.
        // Each step adds two points, 0.18 radians to either side. That is less than half a step
        // (about 0.196), so the angles keep rising and the outline does not cross itself.
        for (int i = 0; i < kTeeth * 2; ++i) {
            const double angle = i * std::numbers::pi / kTeeth;
            const double radius = i % 2 == 0 ? 13.0 : 10.0;
            for (const double offset : {-0.18, 0.18}) {
                const QPointF point(16 + radius * std::cos(angle + offset), 16 + radius * std::sin(angle + offset));
                // The first point has to open the path; a lineTo on an empty path would draw from
                // the origin.
                if (gear.elementCount() == 0) {
                    gear.moveTo(point);
                } else {
                    gear.lineTo(point);
                }
            }
        }
        gear.closeSubpath();
        gear.addEllipse(QPointF(16, 16), 4.5, 4.5);
        // The inner circle lies inside both outlines, so the odd-even rule leaves it unpainted as
        // the hole of the gear.
        gear.setFillRule(Qt::OddEvenFill);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(gear);
    }

    static void drawProgram(QPainter& p, const QColor& ink, const QColor& accent)
    {
        QPainterPath shield;
        shield.moveTo(16, 2);
        shield.lineTo(28, 6);
        shield.cubicTo(28, 18, 23, 26, 16, 30);
        shield.cubicTo(9, 26, 4, 18, 4, 6);
        shield.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(shield);
        p.setPen(QPen(Qt::white, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(10, 15), QPointF(15, 20), QPointF(23, 10)}));
        // The outline comes last so that the filled shield does not cover its inner half.
        p.setPen(QPen(accent, 1.5));
        p.drawPath(shield);
    }

    ShellPicture m_picture;
};

}  // namespace

QIcon shellIcon(ShellPicture picture)
{
    // The QIcon takes ownership of the engine and deletes it.
    return QIcon(new PaintedIcon(picture));
}

}  // namespace vlt::ui
