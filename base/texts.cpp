/*
 * Builds each user-facing and log text through QCoreApplication::translate under the single
 * context "Texts", so a translation loaded at run time can replace the Russian source.
 * Placeholders are filled with arg(): a call with several arguments fills %1, %2 and so on in one
 * pass, so a percent marker inside a path or reason is kept as written, while chained calls each
 * fill the lowest marker left. A few texts are HTML fragments, and the rest are plain.
 */
#include "base/texts.h"

#include <QCoreApplication>

// Takes no placeholder; the source text is returned unless a translation replaces it.
QString Texts::acknowledge()
{
    return QCoreApplication::translate("Texts", "Прочитано");
}

// count fills the single marker inside the parentheses; zero or a negative number is printed as it
// is.
QString Texts::moreWaiting(int count)
{
    return QCoreApplication::translate("Texts", "(ещё %1)").arg(count);
}

// mebibytes is a whole number: QLogger::write passes its cap divided by 1024 * 1024, so the
// default cap prints 50, and any cap under 1 MiB prints 0.
QString Texts::logCapReached(int mebibytes)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Протокол за день достиг %1 МиБ: следующие строки не записываются до "
                   "смены даты.")
            .arg(mebibytes);
}

// reason follows the colon exactly as given.
QString Texts::journalNotWritten(const QString &reason)
{
    return QCoreApplication::translate(
                   "Texts", "Журнал операций не принял запись, чек не отправлен на печать: %1")
            .arg(reason);
}

// path and reason are filled in one call, so a percent marker inside the path is never taken for
// %2.
QString Texts::answerNotStored(const QString &path, const QString &reason)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Фискальные данные из ответа кассового сервера %1 не записаны в журнал "
                   "(%2). Ответ сохранён, запись будет повторена.")
            .arg(path, reason);
}

// Only the answer's path is filled; the rest asks the cashier to check the receipt at the
// register.
QString Texts::answerUnusable(const QString &path)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Ответ кассового сервера не содержит фискальных данных и отложен: %1. "
                   "Проверьте чек на кассе.")
            .arg(path);
}

// The reason goes in parentheses mid-sentence, before the assurance that the operation will be
// taken again.
QString Texts::operationNotStored(const QString &reason)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Журнал операций не принял новую операцию (%1). Операция не потеряна: "
                   "она будет взята снова, когда журнал станет доступен.")
            .arg(reason);
}

// path names the file left in the shared folder; the text asks the user to delete it by hand.
QString Texts::contactFileStays(const QString &path)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Файл операции КОНТАКТ принят, но не может быть удалён из общей папки: "
                   "%1. Повторно он не будет принят; удалите его вручную.")
            .arg(path);
}

// A window title with no placeholder; the program's name is part of the source text.
QString Texts::notStartedTitle()
{
    return QCoreApplication::translate("Texts", "Ostrel не запущен");
}

// journalFile fills %1, and holder, a whole phrase from secondCopyHolder or
// secondCopyHolderUnknown, fills %2.
QString Texts::secondCopy(const QString &journalFile, const QString &holder)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Ostrel уже работает с журналом %1: %2. Вторая копия не запущена: она "
                   "принимала бы и печатала те же операции второй раз.")
            .arg(journalFile, holder);
}

// pid fills %1 first; the host name and the start time then fill the two markers left in one call,
// the time as day, month, year, hours, minutes and seconds.
QString Texts::secondCopyHolder(qint64 pid, const QString &hostName, const QDateTime &since)
{
    return QCoreApplication::translate("Texts", "процесс %1 на компьютере %2, запущен %3")
            .arg(pid)
            .arg(hostName, since.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
}

// The alternative to secondCopyHolder's phrase when the lock file names no copy; lockFile fills
// the only marker.
QString Texts::secondCopyHolderUnknown(const QString &lockFile)
{
    return QCoreApplication::translate("Texts",
                                       "какая копия его держит, файл блокировки %1 не говорит")
            .arg(lockFile);
}

// lockFile and reason are filled together, and the sentence ends by saying the program was not
// started.
QString Texts::journalLockFailed(const QString &lockFile, const QString &reason)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Журнал не удалось занять: файл блокировки %1 не создаётся (%2). Ostrel "
                   "не запущен.")
            .arg(lockFile, reason);
}

// The single marker takes the lock file's path.
QString Texts::journalLockUnnamedTakenOver(const QString &lockFile)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Блокировка журнала без сведений о копии (файл пуст или испорчен: копия "
                   "прервалась, не записав его), ни одной копией не занята, снята: %1")
            .arg(lockFile);
}

// Short lowercase phrases such as this one and fileSystemError take no argument and read as a
// reason inside a longer sentence.
QString Texts::noPermission()
{
    return QCoreApplication::translate("Texts", "нет прав");
}

QString Texts::fileSystemError()
{
    return QCoreApplication::translate("Texts", "ошибка файловой системы");
}

// This overload names the folder alone; the next one also appends an error after a colon.
// Platform::makePrivateFolder uses this one, and makeOwnFolders the other when mkdir or lstat
// fails.
QString Texts::folderNotCreated(const QString &folder)
{
    return QCoreApplication::translate("Texts", "папка %1 не создаётся").arg(folder);
}

QString Texts::folderNotCreated(const QString &folder, const QString &error)
{
    return QCoreApplication::translate("Texts", "папка %1 не создаётся: %2").arg(folder, error);
}

// The path comes first, so the phrase reads as the path followed by "is not a folder".
QString Texts::notAFolder(const QString &path)
{
    return QCoreApplication::translate("Texts", "%1 не папка").arg(path);
}

// folder and error are filled together; Platform passes the strerror text as error.
QString Texts::folderRightsKept(const QString &folder, const QString &error)
{
    return QCoreApplication::translate("Texts", "права папки %1 не меняются: %2")
            .arg(folder, error);
}

// owner is the numeric user id from lstat, printed as a bare number in parentheses.
QString Texts::folderOfAnotherUser(const QString &folder, uint owner)
{
    return QCoreApplication::translate("Texts", "папка %1 принадлежит другому пользователю (%2)")
            .arg(folder)
            .arg(owner);
}

// path and error are filled in one pass.
QString Texts::taskNotCreated(const QString &path, const QString &error)
{
    return QCoreApplication::translate("Texts", "файл задания %1 не создаётся: %2")
            .arg(path, error);
}

// Same shape as taskNotCreated, for a task file whose writing failed.
QString Texts::taskNotWritten(const QString &path, const QString &error)
{
    return QCoreApplication::translate("Texts", "файл задания %1 не записан: %2").arg(path, error);
}

// task fills %1, then a second call puts seconds in %2: a task name and 300 give a sentence ending
// in "300 s".
QString Texts::answerMissingAfterCrash(const QString &task, int seconds)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Чек %1 был отправлен на кассу перед сбоем программы, и касса не "
                   "ответила на него за %2 с. Проверьте на кассе, напечатан ли он, прежде "
                   "чем печатать чек снова.")
            .arg(task)
            .arg(seconds);
}

// path is the answer file; task is the task it is older than.
QString Texts::answerStale(const QString &path, const QString &task)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Ответ кассы %1 старше задания %2 и отложен: он относится к другому "
                   "чеку с тем же именем. Чек ждёт своего ответа.")
            .arg(path, task);
}

// Carries the folder in its only marker; folderAbsent further down says the same without a name.
QString Texts::folderMissing(const QString &folder)
{
    return QCoreApplication::translate("Texts", "папки %1 нет или она недоступна").arg(folder);
}

// This and sharedFolderNotMounted take no argument and serve as the reason of sharedFolderStopped.
QString Texts::sharedFolderReplaced()
{
    return QCoreApplication::translate(
            "Texts", "на её месте другая папка (другой диск или папка создана заново)");
}

QString Texts::sharedFolderNotMounted()
{
    return QCoreApplication::translate(
            "Texts", "сетевая папка не подключена: на её месте пустая точка подключения");
}

// folder and reason are filled together. The text says that tasks and answers stop until the
// folder returns, and that a restart is needed if it was replaced on purpose.
QString Texts::sharedFolderStopped(const QString &folder, const QString &reason)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Общая папка %1 недоступна: %2. Задания на печать и ответы кассы "
                   "остановлены, пока папка не вернётся; операции сохраняются и ждут. "
                   "Проверьте подключение папки. Если папку заменили намеренно, "
                   "перезапустите программу.")
            .arg(folder, reason);
}

// A reason phrase with no argument, for a task name that is already taken.
QString Texts::taskNameTaken()
{
    return QCoreApplication::translate("Texts", "файл с таким именем уже есть");
}

// onDisk fills %1 and expected %2 in two calls: 512 and 2048 give "512 bytes of 2048".
QString Texts::taskPartlyWritten(qint64 onDisk, qint64 expected)
{
    return QCoreApplication::translate("Texts", "на диск легли %1 байт из %2")
            .arg(onDisk)
            .arg(expected);
}

// trId is an unsigned 64-bit number printed in full decimal.
QString Texts::transferUnreadable(quint64 trId)
{
    return QCoreApplication::translate("Texts", "перевод %1 не прочитан из базы переводов")
            .arg(trId);
}

QString Texts::contactDocumentBroken()
{
    return QCoreApplication::translate("Texts", "документ операции Contact в журнале не читается");
}

// The provider is shown between guillemets exactly as given.
QString Texts::unknownSource(const QString &provider)
{
    return QCoreApplication::translate("Texts", "источник операции «%1» программе не известен")
            .arg(provider);
}

// The one-argument form is a whole sentence; the two-argument form reuses it.
QString Texts::receiptNotSent(quint64 trId)
{
    return QCoreApplication::translate("Texts", "Чек по переводу %1 не отправлен на печать!")
            .arg(trId);
}

QString Texts::receiptNotSent(quint64 trId, const QString &reason)
{
    // The reason sentence is a separate translation unit with its own leading space, appended
    // directly after the first sentence.
    return receiptNotSent(trId) + QCoreApplication::translate("Texts", " Причина: %1.").arg(reason);
}

// This, zReport and newShift are fixed labels with no argument.
QString Texts::xReport()
{
    return QCoreApplication::translate("Texts", "Х-отчет");
}

QString Texts::zReport()
{
    return QCoreApplication::translate("Texts", "Z-отчет");
}

QString Texts::newShift()
{
    return QCoreApplication::translate("Texts", "Новая смена");
}

// The task appears in guillemets; task and reason are filled in one call.
QString Texts::reportNotSent(const QString &task, const QString &reason)
{
    return QCoreApplication::translate("Texts", "Задание «%1» не отправлено на кассу! Причина: %2.")
            .arg(task, reason);
}

// The long form, which says the work stops; settingsFileBroken carries the same path and reason as
// a short phrase.
QString Texts::settingsUnreadable(const QString &path, const QString &reason)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Файл настроек %1 испорчен или недоступен (%2): операции не принимаются "
                   "и чеки не печатаются, пока он не будет исправлен.")
            .arg(path, reason);
}

QString Texts::settingsFileBroken(const QString &path, const QString &reason)
{
    return QCoreApplication::translate("Texts", "файл настроек %1 испорчен или недоступен (%2)")
            .arg(path, reason);
}

// target is the path the link points to.
QString Texts::linkToNothing(const QString &target)
{
    return QCoreApplication::translate("Texts", "ссылка на несуществующий %1").arg(target);
}

QString Texts::folderInPlace()
{
    return QCoreApplication::translate("Texts", "на месте файла папка");
}

// Platform::openRegular reports this phrase when the name is a link, a folder or anything but a
// regular file.
QString Texts::notRegularFile()
{
    return QCoreApplication::translate("Texts", "не обычный файл");
}

// This and notRead put a short phrase and a colon before the error given.
QString Texts::notOpened(const QString &error)
{
    return QCoreApplication::translate("Texts", "не открывается: %1").arg(error);
}

QString Texts::notRead(const QString &error)
{
    return QCoreApplication::translate("Texts", "ошибка чтения: %1").arg(error);
}

QString Texts::zeroBytes()
{
    return QCoreApplication::translate("Texts", "внутри нулевые байты");
}

QString Texts::formatError()
{
    return QCoreApplication::translate("Texts", "ошибка формата");
}

QString Texts::noAccess()
{
    return QCoreApplication::translate("Texts", "нет доступа");
}

QString Texts::notWritable()
{
    return QCoreApplication::translate("Texts", "нет прав на запись или нет места на диске");
}

QString Texts::settingsTitle()
{
    return QCoreApplication::translate("Texts", "Настройки");
}

// path and reason are filled together; the text says the window stays open.
QString Texts::settingsNotSaved(const QString &path, const QString &reason)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Настройки не сохранены: файл %1 не записан (%2). Окно остаётся "
                   "открытым.")
            .arg(path, reason);
}

// path and reason are filled together; the text says the file stays unchanged until the user
// saves.
QString Texts::settingsShownAsDefaults(const QString &path, const QString &reason)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Файл настроек %1 испорчен или недоступен (%2). В окне значения по "
                   "умолчанию; файл не изменится, пока вы не нажмёте «Сохранить».")
            .arg(path, reason);
}

QString Texts::taskNotRecorded()
{
    return QCoreApplication::translate("Texts", "журнал операций не принял запись о задании");
}

// mebibytes is printed as the whole number given.
QString Texts::fileTooLarge(int mebibytes)
{
    return QCoreApplication::translate("Texts", "файл больше %1 МиБ").arg(mebibytes);
}

// levels is the depth limit, printed as given.
QString Texts::xmlTooDeep(int levels)
{
    return QCoreApplication::translate("Texts", "вложенность XML глубже %1 уровней").arg(levels);
}

namespace {
// Shared by contactFileRejected and answerFileRejected. An empty setAsideAs yields the sentence
// saying the rename failed; any other value is quoted as the new name.
QString setAside(const QString &setAsideAs)
{
    return setAsideAs.isEmpty()
            ? QCoreApplication::translate("Texts", "Переименовать файл не удалось")
            : QCoreApplication::translate("Texts", "Файл переименован в «%1»").arg(setAsideAs);
}
} // namespace

// seconds fills the only marker.
QString Texts::fileNeverParsed(int seconds)
{
    return QCoreApplication::translate("Texts", "документ не разбирается, файл не менялся %1 с")
            .arg(seconds);
}

// file, why and the set-aside sentence fill %1, %2 and %3 in one call; the source continues after
// %3 with a comma, so that sentence carries no final period.
QString Texts::contactFileRejected(const QString &file, const QString &why,
                                   const QString &setAsideAs)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Файл операции Контакт «%1» не принят: %2. %3, операция в журнал не "
                   "попала: проверьте её в программе Контакт.")
            .arg(file, why, setAside(setAsideAs));
}

// Uses the same three markers as contactFileRejected, ending with advice to check the receipt at
// the register.
QString Texts::answerFileRejected(const QString &file, const QString &why,
                                  const QString &setAsideAs)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Ответ кассы «%1» не прочитан: %2. %3, фискальный признак чека не "
                   "получен: проверьте чек на кассе.")
            .arg(file, why, setAside(setAsideAs));
}

QString Texts::burstTitle()
{
    return QCoreApplication::translate("Texts", "Автоматическая печать");
}

// count fills %1; the source has a line break before the explanation of answering No.
QString Texts::burstQuestion(int count)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Получено новых операций: %1. Напечатать их фискальные чеки сейчас?\n"
                   "«Нет»: чеки этих операций автоматически напечатаны не будут, их можно "
                   "напечатать вручную из журнала.")
            .arg(count);
}

// This, burstAnswered and burstLeftUnanswered are log lines about the same question, each carrying
// the count of new operations.
QString Texts::burstAsked(int count)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Автоматическая печать: получено новых операций %1, кассир спрошен, "
                   "печатать ли их чеки.")
            .arg(count);
}

// count fills %1, then the translated word for print, when true, or for do not print fills %2.
QString Texts::burstAnswered(int count, bool print)
{
    return QCoreApplication::translate(
                   "Texts", "Автоматическая печать: кассир ответил о новых операциях (%1): %2.")
            .arg(count)
            .arg(print ? QCoreApplication::translate("Texts", "печатать")
                       : QCoreApplication::translate("Texts", "не печатать"));
}

QString Texts::burstLeftUnanswered(int count)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Автоматическая печать: вопрос о новых операциях (%1) остался без "
                   "ответа, программа завершается. Операции ждут решения кассира, вопрос "
                   "будет задан при следующем запуске.")
            .arg(count);
}

QString Texts::awaitingAnswer()
{
    return QCoreApplication::translate("Texts",
                                       "Чек отправлен на кассу, ответ кассы ещё не получен");
}

// trId fills the receipt number in the question about printing again.
QString Texts::awaitingAnswerQuestion(qint64 trId)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Фискальный кассовый чек №%1 отправлен на кассу, и ответ кассы ещё не "
                   "получен: касса могла его уже напечатать. Проверьте ленту кассы. "
                   "Напечатать чек ещё раз?")
            .arg(trId);
}

// The amount phrases take no argument and follow the quoted amount in heldAmount and
// operationHeld.
QString Texts::amountUnreadable()
{
    return QCoreApplication::translate("Texts", "не читается как сумма");
}

QString Texts::amountPastRange()
{
    return QCoreApplication::translate("Texts", "слишком велика для кассы");
}

QString Texts::amountNotPlain()
{
    return QCoreApplication::translate("Texts", "записана не цифрами с одним разделителем копеек");
}

QString Texts::amountNotPositive()
{
    return QCoreApplication::translate("Texts", "не больше нуля");
}

// limitKop is kopecks split into the part before the point and a two-digit remainder padded with
// '0': 12345 gives 123.45, 500000 gives 5000.00, 7 gives 0.07.
QString Texts::amountOverLimit(qint64 limitKop)
{
    return QCoreApplication::translate("Texts", "больше предела кассы %1.%2")
            .arg(limitKop / 100)
            .arg(limitKop % 100, 2, 10, QLatin1Char('0'));
}

// provider and reference fill %1 and %2, rowId then fills %3, and amountText with why fills %4 and
// %5. One provider key is shown as a translated display name, and any other verbatim.
QString Texts::operationHeld(const QString &provider, int rowId, const QString &reference,
                             const QString &amountText, const QString &why)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Операция %1 № %2 (строка журнала %3) записана, но её чек не будет "
                   "напечатан автоматически: сумма «%4» %5. Проверьте операцию; чек можно "
                   "напечатать вручную.")
            .arg(provider == QLatin1String("Contact")
                         ? QCoreApplication::translate("Texts", "КОНТАКТ")
                         : provider,
                 reference)
            .arg(rowId)
            .arg(amountText, why);
}

// A sameAs above zero names the earlier journal row; zero or less names an operation removed when
// the journal was cleared.
QString Texts::sameOperationHeld(const QString &reference, int rowId, int sameAs)
{
    const QString earlier = sameAs > 0
            ? QCoreApplication::translate("Texts", "операцию строки журнала %1").arg(sameAs)
            : QCoreApplication::translate("Texts", "операцию, удалённую из журнала при очистке");
    // reference, rowId and the earlier phrase fill %1, %2 and %3 in three calls.
    return QCoreApplication::translate(
                   "Texts",
                   "Операция КОНТАКТ № %1 (строка журнала %2) повторяет %3: тот же номер, "
                   "сумма и дата. Она записана, но её чек не будет напечатан "
                   "автоматически. Проверьте, не напечатан ли чек этой операции.")
            .arg(reference)
            .arg(rowId)
            .arg(earlier);
}

// This, heldSameOperation and heldEarlierCleared are short reasons, and only this one quotes the
// amount text.
QString Texts::heldAmount(const QString &amountText, const QString &why)
{
    return QCoreApplication::translate("Texts", "сумма «%1» %2").arg(amountText, why);
}

QString Texts::heldSameOperation()
{
    return QCoreApplication::translate("Texts", "та же операция уже есть в журнале");
}

QString Texts::heldEarlierCleared()
{
    return QCoreApplication::translate("Texts", "прежняя строка удалена при очистке журнала");
}

// amount is printed with two decimals, so 1500.5 gives 1500.50; the four fields fill in order over
// four calls.
QString Texts::heldRow(int rowId, const QString &reference, double amount, const QString &clients)
{
    return QCoreApplication::translate("Texts", "строка %1: № %2, сумма %3, %4")
            .arg(rowId)
            .arg(reference)
            .arg(amount, 0, 'f', 2)
            .arg(clients);
}

// why and the rows joined by line breaks fill %1 and %2 together, then totalKop fills %3 as a
// whole number of kopecks; two rows stand on two lines between the reason and the question.
QString Texts::heldQuestion(const QString &why, qint64 totalKop, const QStringList &rows)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Чек этой операции не печатался автоматически: %1.\n%2\nКасса получит "
                   "сумму %3 коп. Напечатать фискальный чек?")
            .arg(why, rows.join(QLatin1Char('\n')))
            .arg(totalKop);
}

// The single marker quotes the amount text that could not be read.
QString Texts::amountRefused(const QString &amountText)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Чек не напечатан: сумму «%1» невозможно прочитать. Проверьте операцию "
                   "в программе оператора.")
            .arg(amountText);
}

// trId is a string here, unlike the number receiptNotSent takes.
QString Texts::receiptAlreadySent(const QString &trId)
{
    return QCoreApplication::translate("Texts", "Чек по переводу %1 уже отправлен на печать")
            .arg(trId);
}

// trId, the amount with two decimals (250 gives 250.00) and the escaped clients fill %1, %2 and %3
// over three calls.
QString Texts::returnQuestion(qint64 trId, double amount, const QString &clients)
{
    // Markup on purpose (the window shows a text as it is unless it begins with <qt>); the
    // names are escaped.
    return QCoreApplication::translate(
                   "Texts",
                   "<qt>Вы собираетесь оформить чек <b>ВОЗВРАТА</b> на кассовый чек №%1 "
                   "на сумму %2 (%3).<br /> Вы уверены что хотите его распечатать?</qt>")
            .arg(trId)
            .arg(amount, 0, 'f', 2)
            .arg(clients.toHtmlEscaped());
}

QString Texts::clearTitle()
{
    return QCoreApplication::translate("Texts", "Очистка локальной базы");
}

// startNumber is the transaction number after which loading starts again.
QString Texts::clearQuestion(qint64 startNumber)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Все записи журнала чеков будут удалены, загрузка переводов начнётся "
                   "после транзакции №%1. Перед очисткой журнал будет сохранён в копию "
                   "рядом с ним. Очистить журнал?")
            .arg(startNumber);
}

// backup is the path of the copy made before the clearing.
QString Texts::journalCleared(const QString &backup)
{
    return QCoreApplication::translate("Texts", "Журнал чеков очищен. Копия прежнего журнала: %1")
            .arg(backup);
}

QString Texts::journalNotCleared(const QString &reason)
{
    return QCoreApplication::translate("Texts", "Журнал чеков не очищен, все записи на месте: %1")
            .arg(reason);
}

QString Texts::journalChecking()
{
    return QCoreApplication::translate("Texts", "Проверка журнала операций…");
}

// journalFile, what and backups fill %1, %2 and %3 in one call; lowercase phrases such as
// journalMalformed, journalEmptied, journalMissing or walStays read as the what part.
QString Texts::journalDamaged(const QString &journalFile, const QString &what,
                              const QString &backups)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Журнал операций %1 повреждён: %2. Ostrel не принимает операции и "
                   "ничего не печатает, пока журнал не восстановлен; новые операции ждут "
                   "в общей папке и в базе переводов и не потеряются. Закройте Ostrel и "
                   "восстановите последнюю копию журнала из папки %3, как сказано в "
                   "руководстве установщика (INSTALL.md, «Restoring the journal»).")
            .arg(journalFile, what, backups);
}

// detail appears inside guillemets.
QString Texts::journalMalformed(const QString &detail)
{
    return QCoreApplication::translate("Texts", "SQLite находит в нём ошибки («%1»)").arg(detail);
}

QString Texts::journalEmptied(const QString &identityFile)
{
    return QCoreApplication::translate(
                   "Texts", "файл пуст (0 байт), хотя журнал здесь был (его признак: %1)")
            .arg(identityFile);
}

QString Texts::journalMissing(const QString &identityFile)
{
    return QCoreApplication::translate("Texts",
                                       "файла нет, хотя журнал здесь был (его признак: %1)")
            .arg(identityFile);
}

QString Texts::walStays(const QString &wal, const QString &error)
{
    return QCoreApplication::translate(
                   "Texts",
                   "рядом с ним лежит файл другого журнала %1, и его не удалось отложить "
                   "(%2)")
            .arg(wal, error);
}

// wal is the file found beside the journal, and aside is the path it was moved to.
QString Texts::walSetAside(const QString &wal, const QString &aside)
{
    return QCoreApplication::translate(
                   "Texts",
                   "Файл %1 принадлежит другому журналу и отложен как %2: иначе журнал "
                   "операций подменился бы чужим. Журнал открыт без него. Если в списке "
                   "нет последних операций, сохраните отложенный файл и сообщите в "
                   "поддержку.")
            .arg(wal, aside);
}

QString Texts::journalRefused()
{
    return QCoreApplication::translate("Texts", "журнал операций повреждён");
}

QString Texts::journalNotLookedAt()
{
    return QCoreApplication::translate("Texts", "Журнал операций: ещё не проверялся");
}

// This and journalHealthOk put the journal file on its own line after a line break.
QString Texts::journalHealthRefused(const QString &journalFile)
{
    return QCoreApplication::translate("Texts",
                                       "Журнал операций повреждён, приём и печать остановлены:\n%1")
            .arg(journalFile);
}

QString Texts::journalHealthOk(const QString &journalFile)
{
    return QCoreApplication::translate("Texts", "Журнал операций в порядке:\n%1").arg(journalFile);
}

// at is printed as day, month, year and 24-hour time with seconds, followed by the path on the
// next line.
QString Texts::latestBackup(const QDateTime &at, const QString &path)
{
    return QCoreApplication::translate("Texts", "Последняя копия: %1\n%2")
            .arg(at.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), path);
}

QString Texts::noBackupYet()
{
    return QCoreApplication::translate("Texts", "Копий журнала ещё нет");
}

QString Texts::backupFailed(const QString &error)
{
    return QCoreApplication::translate("Texts", "Копия журнала не записана: %1").arg(error);
}

// failed is checked first. Without a failure, an empty docId and an empty mark together mean that
// no answer has come yet; otherwise both are printed, even when one of them is empty. sent is
// printed day first with 24-hour time.
QString Texts::fiscalDocument(bool sale, const QDateTime &sent, const QString &mark,
                              const QString &docId, bool failed)
{
    const QString what = sale ? QCoreApplication::translate("Texts", "Продажа")
                              : QCoreApplication::translate("Texts", "Возврат");
    const QString when = sent.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    if (failed)
        return QCoreApplication::translate("Texts", "%1 %2: не отправлен на кассу").arg(what, when);
    if (docId.isEmpty() && mark.isEmpty())
        return QCoreApplication::translate("Texts", "%1 %2: ответ кассы не получен")
                .arg(what, when);
    return QCoreApplication::translate("Texts", "%1 %2: ФД № %3, ФПД %4")
            .arg(what, when, docId, mark);
}

QString Texts::healthNever()
{
    return QCoreApplication::translate("Texts", "ещё не было");
}

QString Texts::healthFolderWord()
{
    return QCoreApplication::translate("Texts", "Папка");
}

QString Texts::healthFolderUnchecked()
{
    return QCoreApplication::translate("Texts", "Общая папка: ещё не проверялась");
}

// The folder goes on the line after the status.
QString Texts::healthFolderOk(const QString &folder)
{
    return QCoreApplication::translate("Texts", "Общая папка доступна для записи:\n%1").arg(folder);
}

// error and folder are filled in one call, with the folder on the second line.
QString Texts::healthFolderFailed(const QString &error, const QString &folder)
{
    return QCoreApplication::translate("Texts", "Общая папка не принимает задания: %1\n%2")
            .arg(error, folder);
}

QString Texts::healthSettingsWord()
{
    return QCoreApplication::translate("Texts", "INI");
}

QString Texts::healthSettingsUnread()
{
    return QCoreApplication::translate("Texts", "Файл настроек: ещё не читался");
}

// error and file are filled together, with the file on the second line.
QString Texts::healthSettingsFailed(const QString &error, const QString &file)
{
    return QCoreApplication::translate("Texts",
                                       "Файл настроек не читается, работа остановлена: %1\n%2")
            .arg(error, file);
}

QString Texts::healthSettingsMissing(const QString &file)
{
    return QCoreApplication::translate("Texts",
                                       "Файла настроек нет, действуют значения по умолчанию:\n%1")
            .arg(file);
}

QString Texts::healthSettingsOk(const QString &file)
{
    return QCoreApplication::translate("Texts", "Файл настроек прочитан:\n%1").arg(file);
}

QString Texts::healthDatabasesWord()
{
    return QCoreApplication::translate("Texts", "БД");
}

QString Texts::healthTransfersUnpolled()
{
    return QCoreApplication::translate("Texts", "База переводов: ещё не опрашивалась");
}

// lastScan comes as a ready-made string.
QString Texts::healthTransfersOk(const QString &lastScan)
{
    return QCoreApplication::translate("Texts", "База переводов доступна\nПоследний опрос: %1")
            .arg(lastScan);
}

// error fills %1 and the time of the last successful poll %2.
QString Texts::healthTransfersFailed(const QString &error, const QString &lastScan)
{
    return QCoreApplication::translate("Texts",
                                       "База переводов недоступна: %1\nПоследний удачный опрос: %2")
            .arg(error, lastScan);
}

QString Texts::healthRegisterWord()
{
    return QCoreApplication::translate("Texts", "ККМ");
}

// waiting is appended to the short register label.
QString Texts::healthRegisterWaitingWord(int waiting)
{
    return QCoreApplication::translate("Texts", "ККМ %1").arg(waiting);
}

QString Texts::healthRegisterAnswered()
{
    return QCoreApplication::translate("Texts", "Кассовый сервер ответил на все фискальные чеки");
}

QString Texts::healthRegisterWaiting(int waiting)
{
    return QCoreApplication::translate("Texts", "Фискальных чеков без ответа кассового сервера: %1")
            .arg(waiting);
}

// age and sent come as ready-made strings.
QString Texts::healthOldestWaiting(const QString &age, const QString &sent)
{
    return QCoreApplication::translate("Texts", "Самый давний ждёт %1 (отправлен %2)")
            .arg(age, sent);
}

QString Texts::healthRegisterCheck()
{
    return QCoreApplication::translate(
            "Texts", "Проверьте, что кассовый сервер запущен и видит общую папку");
}

// A hint text with no argument.
QString Texts::searchPlaceholder()
{
    return QCoreApplication::translate(
            "Texts", "№ перевода, контрольный номер, сумма или часть имени (от 3 букв)");
}

QString Texts::searchByDate()
{
    return QCoreApplication::translate("Texts", "Дата перевода с");
}

QString Texts::searchDateTo()
{
    return QCoreApplication::translate("Texts", "по");
}

QString Texts::searchFind()
{
    return QCoreApplication::translate("Texts", "Найти");
}

QString Texts::searchClear()
{
    return QCoreApplication::translate("Texts", "Сбросить");
}

QString Texts::searchTotals()
{
    return QCoreApplication::translate("Texts", "Итоги");
}

QString Texts::searchTotalsTip()
{
    return QCoreApplication::translate("Texts", "Итоги за даты перевода с … по …");
}

QString Texts::searchExport()
{
    return QCoreApplication::translate("Texts", "Экспорт…");
}

QString Texts::searchExportTip()
{
    return QCoreApplication::translate("Texts", "Операции за даты перевода с … по … в файл CSV");
}

QString Texts::searchFindCommand()
{
    return QCoreApplication::translate("Texts", "Найти в журнале");
}

QString Texts::searchTotalsCommand()
{
    return QCoreApplication::translate("Texts", "Итоги за даты");
}

QString Texts::searchExportCommand()
{
    return QCoreApplication::translate("Texts", "Экспорт за даты в CSV…");
}

// This and the next two place a row count in the list's status text.
QString Texts::searchCountLatest(int rows)
{
    return QCoreApplication::translate("Texts", "Последние %1").arg(rows);
}

QString Texts::searchCountOver(int rows)
{
    return QCoreApplication::translate("Texts", "Найдено больше %1, показаны новейшие").arg(rows);
}

QString Texts::searchCountFound(int rows)
{
    return QCoreApplication::translate("Texts", "Найдено: %1").arg(rows);
}

QString Texts::journalTitle()
{
    return QCoreApplication::translate("Texts", "Журнал");
}

QString Texts::journalNotConnected()
{
    return QCoreApplication::translate("Texts",
                                       "Не могу подключиться к локальной базе данных чеков!");
}

// from and to come as ready-made strings.
QString Texts::totalsTitle(const QString &from, const QString &to)
{
    return QCoreApplication::translate("Texts", "Итоги с %1 по %2").arg(from, to);
}

QString Texts::totalsFailed(const QString &error)
{
    return QCoreApplication::translate("Texts", "Итоги не получены: %1").arg(error);
}

// Opens an HTML table with its header row; totalsAll closes the table, so the provider rows belong
// between the two.
QString Texts::totalsHead()
{
    return QCoreApplication::translate(
            "Texts",
            "<table cellpadding=\"3\"><tr><th align=\"left\">Провайдер</th><th>Операций</th><th>По "
            "фискальным чекам</th></tr>");
}

// operations fills %1 and money %2, both in bold.
QString Texts::totalsAll(int operations, const QString &money)
{
    return QCoreApplication::translate(
                   "Texts",
                   "<tr><td><b>Всего</b></td><td align=\"right\"><b>%1</b></td><td "
                   "align=\"right\"><b>%2</b></td></tr></table>")
            .arg(operations)
            .arg(money);
}

QString Texts::totalsUnmarked(qint64 count)
{
    return QCoreApplication::translate("Texts", "<p>Без фискального признака: %1</p>").arg(count);
}

// provider, trId, then amount and clients in one call; each row ends with an HTML line break.
QString Texts::totalsUnmarkedRow(const QString &provider, qint64 trId, const QString &amount,
                                 const QString &clients)
{
    return QCoreApplication::translate("Texts", "%1 №%2, %3: %4<br/>")
            .arg(provider)
            .arg(trId)
            .arg(amount, clients);
}

QString Texts::exportTitle()
{
    return QCoreApplication::translate("Texts", "Экспорт журнала");
}

QString Texts::exportFilter()
{
    return QCoreApplication::translate("Texts", "CSV (*.csv)");
}

QString Texts::exportWritten(const QString &path)
{
    return QCoreApplication::translate("Texts", "Операции записаны в %1").arg(path);
}

QString Texts::exportNotWritten(const QString &path, const QString &error)
{
    return QCoreApplication::translate("Texts", "Файл %1 не записан: %2").arg(path, error);
}

// name fills %1 and userId %2.
QString Texts::cashier(const QString &name, int userId)
{
    return QCoreApplication::translate("Texts", "Кассир: %1 (ID=%2)").arg(name).arg(userId);
}

QString Texts::settingsMenuTitle()
{
    return QCoreApplication::translate("Texts", "Настройки");
}

QString Texts::settingsLockedByAutoPrint()
{
    return QCoreApplication::translate("Texts",
                                       "Вход в Настройки программы невозможен, так как "
                                       "активирована функция автоматической печати чека АвтоЧЕК.");
}

QString Texts::closeShiftTitle()
{
    return QCoreApplication::translate("Texts", "Закрытие смены");
}

QString Texts::closeShiftQuestion()
{
    return QCoreApplication::translate("Texts", "Вы дейстительно хотите закрыть смену на ККМ?");
}

QString Texts::quitTitle()
{
    return QCoreApplication::translate("Texts", "Закрытие программы");
}

QString Texts::quitQuestion()
{
    return QCoreApplication::translate("Texts", "Вы дейстительно хотите закрыть программу?");
}

QString Texts::noRowSelected()
{
    return QCoreApplication::translate("Texts", "Не выбрана строка журнала");
}

QString Texts::rowNotFound(int id)
{
    return QCoreApplication::translate("Texts", "Запись %1 не найдена в журнале").arg(id);
}

QString Texts::printTitle()
{
    return QCoreApplication::translate("Texts", "Печать чека");
}

QString Texts::printReturnTitle()
{
    return QCoreApplication::translate("Texts", "Печать чека ВОЗВРАТА");
}

// trId names the receipt already printed.
QString Texts::printAgainQuestion(qint64 trId)
{
    return QCoreApplication::translate("Texts",
                                       "Фискальный кассовый чек №%1 уже был ранее распечатан. Вы "
                                       "уверены что хотите его распечатать опять?")
            .arg(trId);
}

// The ampersand marks the shortcut letter of a Qt menu title.
QString Texts::controlMenu()
{
    return QCoreApplication::translate("Texts", "&Управление");
}

QString Texts::cashMenu()
{
    return QCoreApplication::translate("Texts", "&Касса");
}

QString Texts::aboutTitle()
{
    return QCoreApplication::translate("Texts", "О программе");
}

// date comes as a ready-made string.
QString Texts::aboutBuild(const QString &date)
{
    return QCoreApplication::translate("Texts", "Сборка: %1").arg(date);
}

QString Texts::aboutQt(const QString &version)
{
    return QCoreApplication::translate("Texts", "Qt: %1").arg(version);
}

QString Texts::aboutSettingsFile(const QString &path)
{
    return QCoreApplication::translate("Texts", "Файл настроек: %1").arg(path);
}

QString Texts::aboutJournal(const QString &path)
{
    return QCoreApplication::translate("Texts", "Журнал операций: %1").arg(path);
}

QString Texts::aboutLogFolder(const QString &path)
{
    return QCoreApplication::translate("Texts", "Папка протоколов: %1").arg(path);
}

QString Texts::newVersionTitle()
{
    return QCoreApplication::translate("Texts", "Новая версия программы");
}

// notes go in italics after the bold heading.
QString Texts::newVersionQuestion(const QString &notes)
{
    return QCoreApplication::translate("Texts",
                                       "<b>Вышла новая версия программы.</b> Рекомендуется "
                                       "провести обновление.<br /> <i>%1</>")
            .arg(notes);
}

// No arg() is applied, so the %p marker stays in the returned text for whatever displays it to
// fill.
QString Texts::updateProgress()
{
    return QCoreApplication::translate("Texts", "Загрузка обновления: %p%");
}

QString Texts::updateTitle()
{
    return QCoreApplication::translate("Texts", "Обновление программы");
}

QString Texts::updateMismatch()
{
    return QCoreApplication::translate(
            "Texts",
            "Загруженное обновление повреждено: его контрольная сумма не совпадает с объявленной. "
            "Файл удалён, обновление не запущено.");
}

QString Texts::updateDownloadFailed()
{
    return QCoreApplication::translate("Texts",
                                       "Не удалось загрузить обновление программы. Программа "
                                       "продолжит работу в текущей версии.");
}

// Column numbers 1 to 8, 10 and 11 have titles; 0, 9 and any other number give an empty string.
QString Texts::journalColumn(int column)
{
    switch (column) {
    case 1:
        return QCoreApplication::translate("Texts", "Провайдер");
    case 2:
        return QCoreApplication::translate("Texts", "№ Чека");
    case 3:
        return QCoreApplication::translate("Texts", "№ Перевода");
    case 4:
        return QCoreApplication::translate("Texts", "Дата-время");
    case 5:
        return QCoreApplication::translate("Texts", "Сумма");
    case 6:
        return QCoreApplication::translate("Texts", "Клиенты");
    case 7:
        return QCoreApplication::translate("Texts", "Команда");
    case 8:
        return QCoreApplication::translate("Texts", "Чек распечатан?");
    case 10:
        return QCoreApplication::translate("Texts", "Фиск. признак");
    case 11:
        return QCoreApplication::translate("Texts", "Фиск. номер");
    default:
        return QString();
    }
}

// Its source text is English, like the two option help texts that follow.
QString Texts::commandLineDescription()
{
    return QCoreApplication::translate(
            "Texts",
            "Ostrel: operations of Unistream and Contact for the cash desk's fiscal register.");
}

// Describes the FROM TO FILE form of --export and what --force changes.
QString Texts::exportOptionHelp()
{
    return QCoreApplication::translate(
            "Texts",
            "Writes the operations of the transfer dates FROM to TO (yyyy-MM-dd, both included) to "
            "FILE as CSV and ends: --export FROM TO FILE. The journal is only read; an existing "
            "FILE is kept unless --force is given, and the journal's own files and copies never "
            "are replaced.");
}

QString Texts::forceOptionHelp()
{
    return QCoreApplication::translate("Texts", "With --export: replaces an existing FILE.");
}

// Wraps the argument in guillemets.
QString Texts::quotedArgument(const QString &argument)
{
    return QCoreApplication::translate("Texts", "«%1»").arg(argument);
}

QString Texts::badOption(const QString &error)
{
    return QCoreApplication::translate("Texts", "Неверный параметр: %1").arg(error);
}

QString Texts::unknownOption(const QString &argument)
{
    return QCoreApplication::translate("Texts", "Неизвестный параметр %1").arg(argument);
}

QString Texts::strayArgument(const QString &argument)
{
    return QCoreApplication::translate("Texts", "Лишний аргумент %1").arg(argument);
}

QString Texts::forceWithoutExport()
{
    return QCoreApplication::translate("Texts", "--force — только вместе с --export");
}

QString Texts::exportUsage()
{
    return QCoreApplication::translate(
            "Texts", "--export FROM TO FILE: даты в виде yyyy-MM-dd, затем имя файла");
}

// value fills %1 and which %2.
QString Texts::exportNotDate(const QString &value, const QString &which)
{
    return QCoreApplication::translate("Texts", "--export: %1 (%2) — не дата в виде yyyy-MM-dd")
            .arg(value, which);
}

// from and to are filled in one call.
QString Texts::exportDatesReversed(const QString &from, const QString &to)
{
    return QCoreApplication::translate("Texts", "--export: дата FROM %1 позже даты TO %2")
            .arg(from, to);
}

// rows and file are filled by two calls.
QString Texts::exportDone(int rows, const QString &file)
{
    return QCoreApplication::translate("Texts", "Операций: %1, файл %2").arg(rows).arg(file);
}

QString Texts::exportFailed(const QString &error)
{
    return QCoreApplication::translate("Texts", "Экспорт не выполнен: %1").arg(error);
}

// QLogger::tellOnce writes this, with the reason and a newline, to standard error.
QString Texts::logNotWritten(const QString &why)
{
    return QCoreApplication::translate("Texts", "Протокол не пишется: %1").arg(why);
}

QString Texts::journalNoConnection()
{
    return QCoreApplication::translate(
            "Texts", "Не могу подключиться к локальной базе чеков! Проверьте доступ.");
}

QString Texts::rowCountFailed()
{
    return QCoreApplication::translate("Texts", "Не могу получить количество транзакций в БД");
}

QString Texts::scanCount(int count)
{
    return QCoreApplication::translate("Texts", "СКАН: %1 транзакций в БД").arg(count);
}

QString Texts::backupFileNotCreated(const QString &file)
{
    return QCoreApplication::translate("Texts", "файл %1 не создаётся").arg(file);
}

QString Texts::journalNotOpen()
{
    return QCoreApplication::translate("Texts", "журнал не открыт");
}

QString Texts::backupNotWritten(const QString &backup, const QString &error)
{
    return QCoreApplication::translate("Texts", "копия не записана в %1: %2").arg(backup, error);
}

QString Texts::journalUnavailable()
{
    return QCoreApplication::translate("Texts", "журнал недоступен");
}

// file fills the only marker.
QString Texts::exportReplacesJournal(const QString &file)
{
    return QCoreApplication::translate("Texts",
                                       "%1 — файл журнала или его копия, экспорт его не заменяет")
            .arg(file);
}

QString Texts::exportFileExists(const QString &file)
{
    return QCoreApplication::translate("Texts", "файл %1 уже есть; заменить его: --force")
            .arg(file);
}

QString Texts::exportNoJournal(const QString &journal)
{
    return QCoreApplication::translate("Texts", "журнала нет: %1").arg(journal);
}

QString Texts::exportJournalNotOpen(const QString &error)
{
    return QCoreApplication::translate("Texts", "журнал не открыт: %1").arg(error);
}

QString Texts::exportJournalNotRead(const QString &error)
{
    return QCoreApplication::translate("Texts", "журнал не прочитан: %1").arg(error);
}

QString Texts::exportFileNotWritten(const QString &file, const QString &error)
{
    return QCoreApplication::translate("Texts", "файл %1 не записан: %2").arg(file, error);
}

// This, folderAbsent, folderIsNoFolder and folderNotWritable are short reasons with no argument;
// folderProbeFailed adds an error.
QString Texts::folderNotSet()
{
    return QCoreApplication::translate("Texts", "папка не задана в настройках");
}

QString Texts::folderAbsent()
{
    return QCoreApplication::translate("Texts", "папки нет или она недоступна");
}

QString Texts::folderIsNoFolder()
{
    return QCoreApplication::translate("Texts", "это не папка");
}

QString Texts::folderNotWritable()
{
    return QCoreApplication::translate("Texts", "нет права записи");
}

QString Texts::folderProbeFailed(const QString &error)
{
    return QCoreApplication::translate("Texts", "запись не удалась: %1").arg(error);
}

QString Texts::noConnection()
{
    return QCoreApplication::translate("Texts", "нет соединения");
}

QString Texts::transferNotRead()
{
    return QCoreApplication::translate("Texts", "перевод не прочитан");
}

// A fixed label with no argument.
QString Texts::anyCashier()
{
    return QCoreApplication::translate("Texts", "Любой кассир");
}
