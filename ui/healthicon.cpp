/*
 * Draws the status pictograms: a 16-unit rounded patch filled with the state's colour, the glyph
 * drawn over it in the state's ink colour and, when a number is given, that number to the right.
 * The pixmap is sized in device pixels for the given ratio, while everything is painted in logical
 * units.
 */
#include "ui/healthicon.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {
constexpr int side = 16;

struct Colours
{
    QColor patch;
    QColor ink;
};

// Unknown, and any value outside the listed states, falls through to the pair after the switch.
Colours coloursOf(HealthIcon::State state)
{
    switch (state) {
    case HealthIcon::State::Ok:
        return {QColor(0xc8, 0xe6, 0xc9), QColor(0x1b, 0x5e, 0x20)};
    case HealthIcon::State::Warning:
        return {QColor(0xff, 0xd5, 0x4f), QColor(0x5d, 0x40, 0x37)};
    case HealthIcon::State::Failure:
        return {QColor(0xe5, 0x73, 0x73), QColor(0x4a, 0x00, 0x00)};
    case HealthIcon::State::Unknown:
        break;
    }
    return {QColor(0xe0, 0xe0, 0xe0), QColor(0x61, 0x61, 0x61)};
}

// Each pictogram fills the square from 2 to 14.
void drawGlyph(QPainter &p, HealthIcon::Glyph glyph, const QColor &ink)
{
    QPen pen(ink, 1.3);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case HealthIcon::Glyph::Database: {
        // A stack of discs.
        p.drawEllipse(QRectF(3, 2, 10, 3.5));
        QPainterPath side;
        side.moveTo(3, 3.75);
        side.lineTo(3, 12.25);
        // The arc starts at 180 degrees and sweeps 180 more, so it traces the lower half of the
        // bottom disc, from the left side to the right.
        side.arcTo(QRectF(3, 10.5, 10, 3.5), 180, 180);
        side.lineTo(13, 3.75);
        p.drawPath(side);
        QPainterPath middle;
        middle.moveTo(3, 8);
        middle.arcTo(QRectF(3, 6.25, 10, 3.5), 180, 180);
        p.drawPath(middle);
        break;
    }
    case HealthIcon::Glyph::Receipt: {
        // A slip of paper torn off below, with printed lines.
        QPainterPath slip;
        slip.moveTo(3.5, 2);
        slip.lineTo(12.5, 2);
        slip.lineTo(12.5, 14);
        // Each pass adds one tooth of the torn edge, going leftwards: peaks at x 11, 8 and 5, with
        // valleys at 9.5, 6.5 and 3.5.
        for (int i = 0; i < 3; ++i) {
            slip.lineTo(11 - 3 * i, 12.5);
            slip.lineTo(9.5 - 3 * i, 14);
        }
        slip.lineTo(3.5, 12.5);
        slip.closeSubpath();
        p.drawPath(slip);
        for (qreal y : {5.0, 7.5, 10.0})
            p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
        break;
    }
    case HealthIcon::Glyph::Folder: {
        QPainterPath folder;
        folder.moveTo(2, 4);
        folder.lineTo(6.5, 4);
        folder.lineTo(8, 5.5);
        folder.lineTo(14, 5.5);
        folder.lineTo(14, 13);
        folder.lineTo(2, 13);
        folder.closeSubpath();
        p.drawPath(folder);
        p.drawLine(QPointF(2, 7.5), QPointF(14, 7.5));
        break;
    }
    case HealthIcon::Glyph::Gear: {
        // Eight teeth round a hole.
        QPainterPath gear;
        for (int i = 0; i < 32; ++i) {
            // Points are 11.25 degrees apart and offset by half a step. The radius changes every
            // two points between 6 and 4.3, so the 32 points form eight teeth and eight gaps.
            const qreal angle = (i + 0.5) * M_PI / 16;
            const qreal r = (i / 2) % 2 == 0 ? 6.0 : 4.3;
            const QPointF at(8 + r * qCos(angle), 8 + r * qSin(angle));
            if (i == 0)
                gear.moveTo(at);
            else
                gear.lineTo(at);
        }
        gear.closeSubpath();
        p.drawPath(gear);
        p.drawEllipse(QPointF(8, 8), 1.8, 1.8);
        break;
    }
    }
}
} // namespace

QPixmap HealthIcon::draw(Glyph glyph, State state, const QString &number, qreal pixelRatio)
{
    QFont font;
    font.setPixelSize(11);
    font.setBold(true);
    // The 3 extra units give the number room beside the glyph. With no number, the icon stays a 16
    // by 16 square.
    const int numberWidth = number.isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(number) + 3;
    const QSize size(side + numberWidth, side);
    // The pixmap holds size times pixelRatio device pixels, so at ratio 2 a bare icon is 32 by 32,
    // while painting still uses the 16-unit coordinates.
    QPixmap pixmap(size * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmap.fill(Qt::transparent);

    const Colours colours = coloursOf(state);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colours.patch);
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 3, 3);
    drawGlyph(p, glyph, colours.ink);
    if (!number.isEmpty()) {
        p.setFont(font);
        p.setPen(colours.ink);
        // The text box starts at x 15, one unit inside the glyph square, and is as wide as the
        // number's share of the icon.
        p.drawText(QRectF(side - 1, 0, numberWidth, side), Qt::AlignCenter, number);
    }
    return pixmap;
}
