#include "base/texts.h"

QString Texts::acknowledge()
{
    return QStringLiteral("Прочитано");
}

QString Texts::moreWaiting(int count)
{
    return QStringLiteral("(ещё %1)").arg(count);
}

QString Texts::fileTooLarge(int mebibytes)
{
    return QStringLiteral("файл больше %1 МиБ").arg(mebibytes);
}

QString Texts::xmlTooDeep(int levels)
{
    return QStringLiteral("вложенность XML глубже %1 уровней").arg(levels);
}

namespace {
QString setAside(const QString &setAsideAs)
{
    return setAsideAs.isEmpty() ? QStringLiteral("Переименовать файл не удалось")
                                : QStringLiteral("Файл переименован в «%1»").arg(setAsideAs);
}
} // namespace

QString Texts::contactFileRejected(const QString &file, const QString &why,
                                   const QString &setAsideAs)
{
    return QStringLiteral("Файл операции Контакт «%1» не принят: %2. %3, операция в журнал не "
                          "попала: проверьте её в программе Контакт.")
            .arg(file, why, setAside(setAsideAs));
}

QString Texts::answerFileRejected(const QString &file, const QString &why,
                                  const QString &setAsideAs)
{
    return QStringLiteral("Ответ кассы «%1» не прочитан: %2. %3, фискальный признак чека не "
                          "получен: проверьте чек на кассе.")
            .arg(file, why, setAside(setAsideAs));
}
