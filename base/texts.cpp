#include "base/texts.h"

QString Texts::acknowledge()
{
    return QStringLiteral("Прочитано");
}

QString Texts::moreWaiting(int count)
{
    return QStringLiteral("(ещё %1)").arg(count);
}

QString Texts::journalNotWritten(const QString &reason)
{
    return QStringLiteral("Журнал операций не принял запись, чек не отправлен на печать: %1")
            .arg(reason);
}

QString Texts::answerNotStored(const QString &path, const QString &reason)
{
    return QStringLiteral("Фискальные данные из ответа кассового сервера %1 не записаны в журнал "
                          "(%2). Ответ сохранён, запись будет повторена.")
            .arg(path, reason);
}

QString Texts::answerUnusable(const QString &path)
{
    return QStringLiteral("Ответ кассового сервера не содержит фискальных данных и отложен: %1. "
                          "Проверьте чек на кассе.")
            .arg(path);
}

QString Texts::operationNotStored(const QString &reason)
{
    return QStringLiteral("Журнал операций не принял новую операцию (%1). Операция не потеряна: "
                          "она будет взята снова, когда журнал станет доступен.")
            .arg(reason);
}

QString Texts::contactFileStays(const QString &path)
{
    return QStringLiteral("Файл операции КОНТАКТ принят, но не может быть удалён из общей папки: "
                          "%1. Повторно он не будет принят; удалите его вручную.")
            .arg(path);
}
