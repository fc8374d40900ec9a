#pragma once

#include <QPixmap>
#include <QString>

// The small pictures of the health line: a pictogram on a rounded patch in the colour of the
// part's state, with a number beside the pictogram when there is one. Drawn, not loaded, so
// that they stay sharp at any screen scale.
class HealthIcon
{
public:
    enum class Glyph { Database, Receipt, Folder, Gear };
    enum class State { Unknown, Ok, Warning, Failure };

    static QPixmap draw(Glyph glyph, State state, const QString &number, qreal pixelRatio);
};
