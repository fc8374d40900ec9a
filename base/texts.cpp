#include "base/texts.h"

QString Texts::acknowledge()
{
    return QStringLiteral("Прочитано");
}

QString Texts::moreWaiting(int count)
{
    return QStringLiteral("(ещё %1)").arg(count);
}

QString Texts::logCapReached(int mebibytes)
{
    return QStringLiteral("Протокол за день достиг %1 МиБ: следующие строки не записываются до "
                          "смены даты.")
            .arg(mebibytes);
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

QString Texts::notStartedTitle()
{
    return QStringLiteral("Ostrel не запущен");
}

QString Texts::secondCopy(const QString &journalFile, const QString &holder)
{
    return QStringLiteral("Ostrel уже работает с журналом %1: %2. Вторая копия не запущена: она "
                          "принимала бы и печатала те же операции второй раз.")
            .arg(journalFile, holder);
}

QString Texts::secondCopyHolder(qint64 pid, const QString &hostName, const QDateTime &since)
{
    return QStringLiteral("процесс %1 на компьютере %2, запущен %3")
            .arg(pid)
            .arg(hostName, since.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
}

QString Texts::secondCopyHolderUnknown(const QString &lockFile)
{
    return QStringLiteral("какая копия его держит, файл блокировки %1 не говорит").arg(lockFile);
}

QString Texts::journalLockFailed(const QString &lockFile, const QString &reason)
{
    return QStringLiteral("Журнал не удалось занять: файл блокировки %1 не создаётся (%2). Ostrel "
                          "не запущен.")
            .arg(lockFile, reason);
}

QString Texts::journalLockUnnamedTakenOver(const QString &lockFile)
{
    return QStringLiteral("Блокировка журнала без сведений о копии (файл пуст или испорчен: копия "
                          "прервалась, не записав его), ни одной копией не занята, снята: %1")
            .arg(lockFile);
}

QString Texts::noPermission()
{
    return QStringLiteral("нет прав");
}

QString Texts::fileSystemError()
{
    return QStringLiteral("ошибка файловой системы");
}

QString Texts::folderNotCreated(const QString &folder)
{
    return QStringLiteral("папка %1 не создаётся").arg(folder);
}

QString Texts::taskNotCreated(const QString &path, const QString &error)
{
    return QStringLiteral("файл задания %1 не создаётся: %2").arg(path, error);
}

QString Texts::taskNotWritten(const QString &path, const QString &error)
{
    return QStringLiteral("файл задания %1 не записан: %2").arg(path, error);
}

QString Texts::answerMissingAfterCrash(const QString &task, int seconds)
{
    return QStringLiteral("Чек %1 был отправлен на кассу перед сбоем программы, и касса не "
                          "ответила на него за %2 с. Проверьте на кассе, напечатан ли он, прежде "
                          "чем печатать чек снова.")
            .arg(task)
            .arg(seconds);
}

QString Texts::answerStale(const QString &path, const QString &task)
{
    return QStringLiteral("Ответ кассы %1 старше задания %2 и отложен: он относится к другому "
                          "чеку с тем же именем. Чек ждёт своего ответа.")
            .arg(path, task);
}

QString Texts::folderMissing(const QString &folder)
{
    return QStringLiteral("папки %1 нет или она недоступна").arg(folder);
}

QString Texts::sharedFolderReplaced()
{
    return QStringLiteral("на её месте другая папка (другой диск или папка создана заново)");
}

QString Texts::sharedFolderNotMounted()
{
    return QStringLiteral("сетевая папка не подключена: на её месте пустая точка подключения");
}

QString Texts::sharedFolderStopped(const QString &folder, const QString &reason)
{
    return QStringLiteral("Общая папка %1 недоступна: %2. Задания на печать и ответы кассы "
                          "остановлены, пока папка не вернётся; операции сохраняются и ждут. "
                          "Проверьте подключение папки. Если папку заменили намеренно, "
                          "перезапустите программу.")
            .arg(folder, reason);
}

QString Texts::taskNameTaken()
{
    return QStringLiteral("файл с таким именем уже есть");
}

QString Texts::taskPartlyWritten(qint64 onDisk, qint64 expected)
{
    return QStringLiteral("на диск легли %1 байт из %2").arg(onDisk).arg(expected);
}

QString Texts::transferUnreadable(quint64 trId)
{
    return QStringLiteral("перевод %1 не прочитан из базы переводов").arg(trId);
}

QString Texts::contactDocumentBroken()
{
    return QStringLiteral("документ операции Contact в журнале не читается");
}

QString Texts::unknownSource(const QString &provider)
{
    return QStringLiteral("источник операции «%1» программе не известен").arg(provider);
}

QString Texts::receiptNotSent(quint64 trId)
{
    return QStringLiteral("Чек по переводу %1 не отправлен на печать!").arg(trId);
}

QString Texts::receiptNotSent(quint64 trId, const QString &reason)
{
    return receiptNotSent(trId) + QStringLiteral(" Причина: %1.").arg(reason);
}

QString Texts::xReport()
{
    return QStringLiteral("Х-отчет");
}

QString Texts::zReport()
{
    return QStringLiteral("Z-отчет");
}

QString Texts::newShift()
{
    return QStringLiteral("Новая смена");
}

QString Texts::reportNotSent(const QString &task, const QString &reason)
{
    return QStringLiteral("Задание «%1» не отправлено на кассу! Причина: %2.").arg(task, reason);
}

QString Texts::settingsUnreadable(const QString &path, const QString &reason)
{
    return QStringLiteral("Файл настроек %1 испорчен или недоступен (%2): операции не принимаются "
                          "и чеки не печатаются, пока он не будет исправлен.")
            .arg(path, reason);
}

QString Texts::settingsFileBroken(const QString &path, const QString &reason)
{
    return QStringLiteral("файл настроек %1 испорчен или недоступен (%2)").arg(path, reason);
}

QString Texts::linkToNothing(const QString &target)
{
    return QStringLiteral("ссылка на несуществующий %1").arg(target);
}

QString Texts::folderInPlace()
{
    return QStringLiteral("на месте файла папка");
}

QString Texts::notRegularFile()
{
    return QStringLiteral("не обычный файл");
}

QString Texts::notOpened(const QString &error)
{
    return QStringLiteral("не открывается: %1").arg(error);
}

QString Texts::notRead(const QString &error)
{
    return QStringLiteral("ошибка чтения: %1").arg(error);
}

QString Texts::zeroBytes()
{
    return QStringLiteral("внутри нулевые байты");
}

QString Texts::formatError()
{
    return QStringLiteral("ошибка формата");
}

QString Texts::noAccess()
{
    return QStringLiteral("нет доступа");
}

QString Texts::notWritable()
{
    return QStringLiteral("нет прав на запись или нет места на диске");
}

QString Texts::settingsTitle()
{
    return QStringLiteral("Настройки");
}

QString Texts::settingsNotSaved(const QString &path, const QString &reason)
{
    return QStringLiteral("Настройки не сохранены: файл %1 не записан (%2). Окно остаётся "
                          "открытым.")
            .arg(path, reason);
}

QString Texts::settingsShownAsDefaults(const QString &path, const QString &reason)
{
    return QStringLiteral("Файл настроек %1 испорчен или недоступен (%2). В окне значения по "
                          "умолчанию; файл не изменится, пока вы не нажмёте «Сохранить».")
            .arg(path, reason);
}

QString Texts::taskNotRecorded()
{
    return QStringLiteral("журнал операций не принял запись о задании");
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

QString Texts::fileNeverParsed(int seconds)
{
    return QStringLiteral("документ не разбирается, файл не менялся %1 с").arg(seconds);
}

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

QString Texts::burstTitle()
{
    return QStringLiteral("Автоматическая печать");
}

QString Texts::burstQuestion(int count)
{
    return QStringLiteral("Получено новых операций: %1. Напечатать их фискальные чеки сейчас?\n"
                          "«Нет»: чеки этих операций автоматически напечатаны не будут, их можно "
                          "напечатать вручную из журнала.")
            .arg(count);
}

QString Texts::burstAsked(int count)
{
    return QStringLiteral("Автоматическая печать: получено новых операций %1, кассир спрошен, "
                          "печатать ли их чеки.")
            .arg(count);
}

QString Texts::burstAnswered(int count, bool print)
{
    return QStringLiteral("Автоматическая печать: кассир ответил о новых операциях (%1): %2.")
            .arg(count)
            .arg(print ? QStringLiteral("печатать") : QStringLiteral("не печатать"));
}

QString Texts::burstLeftUnanswered(int count)
{
    return QStringLiteral("Автоматическая печать: вопрос о новых операциях (%1) остался без "
                          "ответа, программа завершается. Операции ждут решения кассира, вопрос "
                          "будет задан при следующем запуске.")
            .arg(count);
}

QString Texts::awaitingAnswer()
{
    return QStringLiteral("Чек отправлен на кассу, ответ кассы ещё не получен");
}

QString Texts::awaitingAnswerQuestion(qint64 trId)
{
    return QStringLiteral("Фискальный кассовый чек №%1 отправлен на кассу, и ответ кассы ещё не "
                          "получен: касса могла его уже напечатать. Проверьте ленту кассы. "
                          "Напечатать чек ещё раз?")
            .arg(trId);
}

QString Texts::amountUnreadable()
{
    return QStringLiteral("не читается как сумма");
}

QString Texts::amountPastRange()
{
    return QStringLiteral("слишком велика для кассы");
}

QString Texts::amountNotPlain()
{
    return QStringLiteral("записана не цифрами с одним разделителем копеек");
}

QString Texts::amountNotPositive()
{
    return QStringLiteral("не больше нуля");
}

QString Texts::amountOverLimit(qint64 limitKop)
{
    return QStringLiteral("больше предела кассы %1.%2")
            .arg(limitKop / 100)
            .arg(limitKop % 100, 2, 10, QLatin1Char('0'));
}

QString Texts::operationHeld(const QString &provider, int rowId, const QString &reference,
                             const QString &amountText, const QString &why)
{
    return QStringLiteral("Операция %1 № %2 (строка журнала %3) записана, но её чек не будет "
                          "напечатан автоматически: сумма «%4» %5. Проверьте операцию; чек можно "
                          "напечатать вручную.")
            .arg(provider == QLatin1String("Contact") ? QStringLiteral("КОНТАКТ") : provider,
                 reference)
            .arg(rowId)
            .arg(amountText, why);
}

QString Texts::sameOperationHeld(const QString &reference, int rowId, int sameAs)
{
    const QString earlier = sameAs > 0
            ? QStringLiteral("операцию строки журнала %1").arg(sameAs)
            : QStringLiteral("операцию, удалённую из журнала при очистке");
    return QStringLiteral("Операция КОНТАКТ № %1 (строка журнала %2) повторяет %3: тот же номер, "
                          "сумма и дата. Она записана, но её чек не будет напечатан "
                          "автоматически. Проверьте, не напечатан ли чек этой операции.")
            .arg(reference)
            .arg(rowId)
            .arg(earlier);
}

QString Texts::heldAmount(const QString &amountText, const QString &why)
{
    return QStringLiteral("сумма «%1» %2").arg(amountText, why);
}

QString Texts::heldSameOperation()
{
    return QStringLiteral("та же операция уже есть в журнале");
}

QString Texts::heldEarlierCleared()
{
    return QStringLiteral("прежняя строка удалена при очистке журнала");
}

QString Texts::heldRow(int rowId, const QString &reference, double amount, const QString &clients)
{
    return QStringLiteral("строка %1: № %2, сумма %3, %4")
            .arg(rowId)
            .arg(reference)
            .arg(amount, 0, 'f', 2)
            .arg(clients);
}

QString Texts::heldQuestion(const QString &why, qint64 totalKop, const QStringList &rows)
{
    return QStringLiteral("Чек этой операции не печатался автоматически: %1.\n%2\nКасса получит "
                          "сумму %3 коп. Напечатать фискальный чек?")
            .arg(why, rows.join(QLatin1Char('\n')))
            .arg(totalKop);
}

QString Texts::amountRefused(const QString &amountText)
{
    return QStringLiteral("Чек не напечатан: сумму «%1» невозможно прочитать. Проверьте операцию "
                          "в программе оператора.")
            .arg(amountText);
}

QString Texts::receiptAlreadySent(const QString &trId)
{
    return QStringLiteral("Чек по переводу %1 уже отправлен на печать").arg(trId);
}

QString Texts::returnQuestion(qint64 trId, double amount, const QString &clients)
{
    // Markup on purpose (the window shows a text as it is unless it begins with <qt>); the
    // names are escaped.
    return QStringLiteral("<qt>Вы собираетесь оформить чек <b>ВОЗВРАТА</b> на кассовый чек №%1 "
                          "на сумму %2 (%3).<br /> Вы уверены что хотите его распечатать?</qt>")
            .arg(trId)
            .arg(amount, 0, 'f', 2)
            .arg(clients.toHtmlEscaped());
}

QString Texts::clearTitle()
{
    return QStringLiteral("Очистка локальной базы");
}

QString Texts::clearQuestion(qint64 startNumber)
{
    return QStringLiteral("Все записи журнала чеков будут удалены, загрузка переводов начнётся "
                          "после транзакции №%1. Перед очисткой журнал будет сохранён в копию "
                          "рядом с ним. Очистить журнал?")
            .arg(startNumber);
}

QString Texts::journalCleared(const QString &backup)
{
    return QStringLiteral("Журнал чеков очищен. Копия прежнего журнала: %1").arg(backup);
}

QString Texts::journalNotCleared(const QString &reason)
{
    return QStringLiteral("Журнал чеков не очищен, все записи на месте: %1").arg(reason);
}

QString Texts::journalChecking()
{
    return QStringLiteral("Проверка журнала операций…");
}

QString Texts::journalDamaged(const QString &journalFile, const QString &what,
                              const QString &backups)
{
    return QStringLiteral("Журнал операций %1 повреждён: %2. Ostrel не принимает операции и "
                          "ничего не печатает, пока журнал не восстановлен; новые операции ждут "
                          "в общей папке и в базе переводов и не потеряются. Закройте Ostrel и "
                          "восстановите последнюю копию журнала из папки %3, как сказано в "
                          "руководстве установщика (INSTALL.md, «Restoring the journal»).")
            .arg(journalFile, what, backups);
}

QString Texts::journalMalformed(const QString &detail)
{
    return QStringLiteral("SQLite находит в нём ошибки («%1»)").arg(detail);
}

QString Texts::journalEmptied(const QString &identityFile)
{
    return QStringLiteral("файл пуст (0 байт), хотя журнал здесь был (его признак: %1)")
            .arg(identityFile);
}

QString Texts::journalMissing(const QString &identityFile)
{
    return QStringLiteral("файла нет, хотя журнал здесь был (его признак: %1)").arg(identityFile);
}

QString Texts::walStays(const QString &wal, const QString &error)
{
    return QStringLiteral("рядом с ним лежит файл другого журнала %1, и его не удалось отложить "
                          "(%2)")
            .arg(wal, error);
}

QString Texts::walSetAside(const QString &wal, const QString &aside)
{
    return QStringLiteral("Файл %1 принадлежит другому журналу и отложен как %2: иначе журнал "
                          "операций подменился бы чужим. Журнал открыт без него. Если в списке "
                          "нет последних операций, сохраните отложенный файл и сообщите в "
                          "поддержку.")
            .arg(wal, aside);
}

QString Texts::journalRefused()
{
    return QStringLiteral("журнал операций повреждён");
}

QString Texts::journalNotLookedAt()
{
    return QStringLiteral("Журнал операций: ещё не проверялся");
}

QString Texts::journalHealthRefused(const QString &journalFile)
{
    return QStringLiteral("Журнал операций повреждён, приём и печать остановлены:\n%1")
            .arg(journalFile);
}

QString Texts::journalHealthOk(const QString &journalFile)
{
    return QStringLiteral("Журнал операций в порядке:\n%1").arg(journalFile);
}

QString Texts::latestBackup(const QDateTime &at, const QString &path)
{
    return QStringLiteral("Последняя копия: %1\n%2")
            .arg(at.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), path);
}

QString Texts::noBackupYet()
{
    return QStringLiteral("Копий журнала ещё нет");
}

QString Texts::backupFailed(const QString &error)
{
    return QStringLiteral("Копия журнала не записана: %1").arg(error);
}

QString Texts::fiscalDocument(bool sale, const QDateTime &sent, const QString &mark,
                              const QString &docId, bool failed)
{
    const QString what = sale ? QStringLiteral("Продажа") : QStringLiteral("Возврат");
    const QString when = sent.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    if (failed)
        return QStringLiteral("%1 %2: не отправлен на кассу").arg(what, when);
    if (docId.isEmpty() && mark.isEmpty())
        return QStringLiteral("%1 %2: ответ кассы не получен").arg(what, when);
    return QStringLiteral("%1 %2: ФД № %3, ФПД %4").arg(what, when, docId, mark);
}
