/*
 * Checks register tasks built from fuzz input and aborts with the reason and at most the first
 * 4000 UTF-8 bytes of the task. requireClean looks at each '\n' line for line-breaking characters
 * and for the field counts of pm, smde and tmde lines. requireAccepted then asks
 * RegisterTask::parse, bounds the tape lines and compares the kind. requireFiscal lets one refusal
 * pass, a "whole number" error while an amount is out of range, and sends everything else to
 * requireAccepted.
 */
#include "taskcheck.h"

#include "providers/taskcommands.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {
[[noreturn]] void fail(const char *what, const QString &reason, const QString &task)
{
    std::fprintf(stderr, "%s: %s\n--- task ---\n%s\n", what, qPrintable(reason),
                 task.toUtf8().left(4000).constData());
    std::abort();
}

bool breaksLines(QChar c)
{
    // Other_Control covers the C0 and C1 controls, CR and tab among them; the task is split only
    // on '\n', so any of these left inside a line counts as a fault.
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator;
}

// An amount field of an item or a total that the register's number rule refuses.
bool outsideRegister(const QString &field)
{
    // Counts characters, not digits: "-1" or any 16-character field counts as outside.
    return field.startsWith(QLatin1Char('-')) || field.size() > 15;
}

bool hasAmountOutsideRegister(const QString &task)
{
    for (const QString &line : task.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char(';'));
        // Only the second field of smde and tmde lines is looked at; a line without a ';' is
        // skipped.
        if (fields.size() > 1
            && (fields.at(0) == QLatin1String("smde") || fields.at(0) == QLatin1String("tmde"))
            && outsideRegister(fields.at(1)))
            return true;
    }
    return false;
}
} // namespace

void TaskCheck::requireClean(const QString &task, const char *what)
{
    const QStringList lines = task.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        for (const QChar c : line) {
            if (breaksLines(c))
                fail(what,
                     QStringLiteral("line %1 holds U+%2")
                             .arg(i + 1)
                             .arg(c.unicode(), 4, 16, QLatin1Char('0')),
                     task);
        }
        // One more than the ';' count: "smde;a;b;c;d;e" has five, so six fields.
        const int fields = line.count(QLatin1Char(';')) + 1;
        // The first ';' after "pm;" must be the line's last character: "pm;text;" passes,
        // "pm;a;b;" fails, and "pm;text" fails because indexOf gives -1.
        if (line.startsWith(QLatin1String("pm;"))
            && line.indexOf(QLatin1Char(';'), 3) != line.size() - 1)
            fail(what, QStringLiteral("line %1: a \";\" inside the text block").arg(i + 1), task);
        if (line.startsWith(QLatin1String("smde;")) && fields != 6)
            fail(what, QStringLiteral("line %1: an item of %2 fields").arg(i + 1).arg(fields),
                 task);
        if (line.startsWith(QLatin1String("tmde;")) && fields != 10)
            fail(what, QStringLiteral("line %1: a total of %2 fields").arg(i + 1).arg(fields),
                 task);
    }
}

void TaskCheck::requireAccepted(const QString &task, RegisterTask::Kind kind, const char *what)
{
    requireClean(task, what);
    const RegisterTask checked = RegisterTask::parse(task.toUtf8());
    if (!checked.isValid())
        fail(what, QStringLiteral("refused: ") + checked.error(), task);
    if (checked.textLines().size() > TaskCommands::maxTapeLines)
        fail(what, QStringLiteral("%1 tape lines").arg(checked.textLines().size()), task);
    if (checked.kind() != kind)
        fail(what,
             QStringLiteral("a %1 where a %2 was made")
                     .arg(RegisterTask::kindName(checked.kind()), RegisterTask::kindName(kind)),
             task);
}

void TaskCheck::requireFiscal(const QString &task, RegisterTask::Kind kind, const char *what)
{
    requireClean(task, what);
    const RegisterTask checked = RegisterTask::parse(task.toUtf8());
    // All three must hold. Any other refusal reaches requireAccepted, which runs requireClean
    // again and then fails on the refusal.
    if (!checked.isValid() && hasAmountOutsideRegister(task)
        && checked.error().contains(QLatin1String("is not a whole number")))
        return;
    requireAccepted(task, kind, what);
}

void TaskCheck::requireWholeCharacters(const QString &text, const char *what)
{
    for (int i = 0; i < text.size(); ++i) {
        // A high surrogate followed by a low one skips both units. A lone low surrogate, or a high
        // one at the end or before a non-low unit, fails at its index.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            fail(what, QStringLiteral("half a character at %1").arg(i), text);
    }
}

void TaskCheck::silenceLog()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}
