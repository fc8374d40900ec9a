#include "providers/qprinttaskwriter.h"

#include "base/texts.h"
#include "base/uniqueclock.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {
const char *const signature = "bool QPrintTaskWriter::write(QString, QString, QByteArray)";

QPrintTaskWriter::Result failed(const QString &reason)
{
    return {false, reason};
}

thread_local QPrintTaskWriter::StageFunction t_staged;
} // namespace

QPrintTaskWriter::StageScope::StageScope(StageFunction staged)
    : m_previous(std::move(t_staged))
{
    t_staged = std::move(staged);
}

QPrintTaskWriter::StageScope::~StageScope()
{
    t_staged = std::move(m_previous);
}

QString QPrintTaskWriter::makeFileName()
{
    const QDateTime stamp = QDateTime::fromMSecsSinceEpoch(UniqueClock::nextMSecsSinceEpoch());
    return QStringLiteral("print-") + stamp.toString(QStringLiteral("yyyy-MM-dd_hh_mm_ss_zzz"))
            + QStringLiteral(".txt");
}

QPrintTaskWriter::Result QPrintTaskWriter::write(const QString &folder, const QString &fileName,
                                                 const QByteArray &content)
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + fileName;
    // The server must never see half a task: write beside it and rename into place. Staged, the
    // task lies whole under its part name first, where the server does not look.
    const StageFunction staged = t_staged;
    QSaveFile file(staged ? partPath(path) : path);
    // Unbuffered, so that a disk that takes only part of the task says how much it took.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qCritical() << signature << "Не могу создать файл задания" << path << file.errorString();
        return failed(Texts::taskNotCreated(path, file.errorString()));
    }
    const qint64 expected = content.size();
    const qint64 taken = file.write(content);
    QString error;
    if (taken < 0)
        error = file.errorString();
    else if (taken != expected || file.size() != expected)
        error = Texts::taskPartlyWritten(file.size(), expected);
    if (!error.isEmpty())
        file.cancelWriting();
    if (!file.commit()) {
        if (error.isEmpty())
            error = file.errorString();
        qCritical() << signature << "Не могу записать файл задания" << path << error;
        return failed(Texts::taskNotWritten(path, error));
    }
    if (staged) {
        if (!staged(path)) {
            QFile::remove(partPath(path));
            return failed(Texts::taskNotRecorded());
        }
        if (!QFile::rename(partPath(path), path)) {
            qCritical() << signature << "Не могу переименовать файл задания" << partPath(path);
            QFile::remove(partPath(path));
            return failed(Texts::taskNotWritten(path, QStringLiteral("rename")));
        }
    }
    // Checked again under its final name: a share may report the rename and keep less. A task
    // already gone was taken by the server, after its size was confirmed above.
    const QFileInfo onDisk(path);
    if (onDisk.exists() && onDisk.size() != expected) {
        error = Texts::taskPartlyWritten(onDisk.size(), expected);
        qCritical() << signature << "Файл задания записан не целиком и удалён" << path << error;
        QFile::remove(path);
        return failed(Texts::taskNotWritten(path, error));
    }
    return {true, QString()};
}

QPrintTaskWriter::Result QPrintTaskWriter::write(const QString &folder, const QString &fileName,
                                                 const QString &text)
{
    return write(folder, fileName, text.toUtf8());
}
