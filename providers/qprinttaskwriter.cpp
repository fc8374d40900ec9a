#include "providers/qprinttaskwriter.h"

#include "base/uniqueclock.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QSaveFile>

QString QPrintTaskWriter::makeFileName()
{
    const QDateTime stamp = QDateTime::fromMSecsSinceEpoch(UniqueClock::nextMSecsSinceEpoch());
    return QStringLiteral("print-") + stamp.toString(QStringLiteral("yyyy-MM-dd_hh_mm_ss_zzz"))
           + QStringLiteral(".txt");
}

bool QPrintTaskWriter::write(const QString &folder, const QString &fileName,
                             const QByteArray &content)
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + fileName;
    // The server must never see half a task: write beside it and rename into place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCritical() << "bool QPrintTaskWriter::write(QString, QString, QByteArray)"
                    << "Не могу создать файл задания" << path << file.errorString();
        return false;
    }
    if (file.write(content) != content.size() || !file.commit()) {
        qCritical() << "bool QPrintTaskWriter::write(QString, QString, QByteArray)"
                    << "Не могу записать файл задания" << path << file.errorString();
        return false;
    }
    return true;
}

bool QPrintTaskWriter::write(const QString &folder, const QString &fileName, const QString &text)
{
    return write(folder, fileName, text.toUtf8());
}
