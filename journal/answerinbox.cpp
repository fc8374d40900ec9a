#include "journal/answerinbox.h"

#include "base/platform.h"
#include "base/rejectedfile.h"
#include "base/texts.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {
const char *const sigParse = "void QUnistreamDB::parseAnswerFile(QString)";
} // namespace

AnswerInbox::AnswerInbox(const QString &folder)
    : m_folder(folder)
{ }

QString AnswerInbox::path(const QString &task) const
{
    return QStringLiteral("%1/%2.answer").arg(m_folder, task);
}

bool AnswerInbox::has(const QString &task) const
{
    return QFileInfo::exists(path(task));
}

AnswerInbox::Answer AnswerInbox::read(const QString &task) const
{
    const QString file = path(task);
    Answer answer;
    // Only a file of its own: a link could make any file of this user an answer.
    QFile device;
    if (!Platform::openRegular(device, file, QIODevice::ReadOnly)) {
        qCritical() << sigParse << " Не смог открыть файл " << file;
        return answer;
    }
    // A byte past the limit is enough for the reader to refuse the file; the rest stays unread.
    answer.reading = AnswerFile::read(device.read(InputLimits::maxSize + 1));
    device.close();
    if (answer.reading.reason != AnswerFile::Reason::Rejected)
        return answer;

    const QString why = InputLimits::reason(answer.reading.refusal);
    const std::optional<QString> aside = RejectedFile::setAside(file);
    if (aside)
        qCritical() << sigParse << "Ответ кассы не прочитан:" << file << why << "переименован в"
                    << *aside;
    else
        qCritical() << sigParse << "Ответ кассы не прочитан:" << file << why
                    << "переименовать не удалось";
    answer.alert = Texts::answerFileRejected(QFileInfo(file).fileName(), why,
                                             aside ? QFileInfo(*aside).fileName() : QString());
    return answer;
}

void AnswerInbox::remove(const QString &task) const
{
    QFile::remove(path(task));
}
