#include "providers/qprinttaskwriter.h"

#include "base/folderguard.h"
#include "base/platform.h"
#include "base/texts.h"
#include "base/uniqueclock.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QSysInfo>

namespace {
const char *const signature = "bool QPrintTaskWriter::write(QString, QString, QByteArray)";

QPrintTaskWriter::Result failed(const QString &reason)
{
    return {false, reason};
}

thread_local QPrintTaskWriter::StageScope *t_scope = nullptr;

QMutex g_tagLock;
QString g_tag;
} // namespace

QPrintTaskWriter::StageScope::StageScope(StageFunction staged)
    : m_staged(std::move(staged))
    , m_outer(t_scope)
{
    t_scope = this;
}

QPrintTaskWriter::StageScope::~StageScope()
{
    t_scope = m_outer;
}

QString QPrintTaskWriter::deskTagFor(const QString &deskId)
{
    // Base 36 of the first bytes of a hash: short, and the same on every start of the desk.
    const QByteArray hash = QCryptographicHash::hash(deskId.toUtf8(), QCryptographicHash::Sha1);
    quint64 value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | quint8(hash.at(i));
    QString tag;
    for (int i = 0; i < 6; ++i) {
        tag += QLatin1Char("0123456789abcdefghijklmnopqrstuvwxyz"[value % 36]);
        value /= 36;
    }
    return tag;
}

void QPrintTaskWriter::setDeskTag(const QString &tag)
{
    QMutexLocker locker(&g_tagLock);
    g_tag = tag;
}

QString QPrintTaskWriter::deskTag()
{
    QMutexLocker locker(&g_tagLock);
    if (g_tag.isEmpty())
        g_tag = deskTagFor(QSysInfo::machineHostName() + QLatin1Char('/') + QDir::homePath());
    return g_tag;
}

QString QPrintTaskWriter::makeFileName()
{
    const QDateTime stamp = QDateTime::fromMSecsSinceEpoch(UniqueClock::nextMSecsSinceEpoch());
    return QStringLiteral("print-") + stamp.toString(QStringLiteral("yyyy-MM-dd_hh_mm_ss_zzz"))
            + QLatin1Char('_') + deskTag() + QStringLiteral(".txt");
}

bool QPrintTaskWriter::isFree(const QString &folder, const QString &fileName)
{
    const QString path = folder + QLatin1Char('/') + fileName;
    return !QFileInfo::exists(path) && !QFileInfo::exists(partPath(path))
            && !QFileInfo::exists(path + QStringLiteral(".answer"));
}

QPrintTaskWriter::Result QPrintTaskWriter::write(const QString &folder, const QString &fileName,
                                                 const QByteArray &content)
{
    const QString path = folder + QLatin1Char('/') + fileName;
    const QString blocked = FolderGuard::problem(folder);
    if (!blocked.isEmpty()) {
        qCritical() << signature << "Не могу создать файл задания" << path << blocked;
        return failed(Texts::taskNotCreated(path, blocked));
    }
    // A missing folder is a share that dropped or a folder renamed away: a folder made here
    // would take tasks nobody reads. Cashiers' folders are made by TaskFolder.
    if (!QFileInfo(folder).isDir()) {
        const QString why = Texts::folderMissing(folder);
        qCritical() << signature << "Не могу создать файл задания" << path << why;
        return failed(Texts::taskNotCreated(path, why));
    }
    // The innermost scope that stages decides; every scope learns of a name taken.
    StageFunction staged;
    for (const StageScope *scope = t_scope; scope && !staged; scope = scope->m_outer)
        staged = scope->m_staged;
    const auto taken = [&]() {
        for (StageScope *scope = t_scope; scope; scope = scope->m_outer)
            scope->m_nameTaken = true;
        qWarning() << signature << "Имя задания уже занято" << path;
        return failed(Texts::taskNotWritten(path, Texts::taskNameTaken()));
    };
    if (!isFree(folder, fileName))
        return taken();
    // The server must never see half a task: write beside it and rename into place. The whole
    // task lies under its part name first, where the server does not look.
    const QString part = partPath(path);
    QSaveFile file(part);
    // Unbuffered, so that a disk that takes only part of the task says how much it took.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qCritical() << signature << "Не могу создать файл задания" << path << file.errorString();
        return failed(Texts::taskNotCreated(path, file.errorString()));
    }
    const qint64 expected = content.size();
    const qint64 written = file.write(content);
    QString error;
    if (written < 0)
        error = file.errorString();
    else if (written != expected || file.size() != expected)
        error = Texts::taskPartlyWritten(file.size(), expected);
    if (!error.isEmpty())
        file.cancelWriting();
    if (!file.commit()) {
        if (error.isEmpty())
            error = file.errorString();
        qCritical() << signature << "Не могу записать файл задания" << path << error;
        return failed(Texts::taskNotWritten(path, error));
    }
    if (staged && !staged(path, QFileInfo(part).lastModified())) {
        QFile::remove(part);
        return failed(Texts::taskNotRecorded());
    }
    bool exists = false;
    if (!Platform::renameWithoutReplace(part, path, &error, &exists)) {
        QFile::remove(part);
        if (exists)
            return taken();
        qCritical() << signature << "Не могу переименовать файл задания" << part << error;
        return failed(Texts::taskNotWritten(path, error));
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
