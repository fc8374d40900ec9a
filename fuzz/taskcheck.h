#pragma once

#include "registertask.h"

#include <QString>

// What every task made from outside input must hold, checked by the fuzz targets. A task that
// breaks a rule ends the process with the reason, so that the fuzzer keeps the input.
namespace TaskCheck {
// Every line a command of its own: no control character or Unicode line or paragraph separator
// in any line, no ";" inside a text block, items and totals with their number of fields.
void requireClean(const QString &task, const char *what);
// requireClean(), and the register emulator's strict check accepts the task as `kind` (whole
// characters on every tape line), its text within the receipt's bound of tape lines.
void requireAccepted(const QString &task, RegisterTask::Kind kind, const char *what);
// A fiscal receipt: requireAccepted(), except that an amount the register cannot take (negative,
// or more than fifteen digits) may be refused, as it is the document's own.
void requireFiscal(const QString &task, RegisterTask::Kind kind, const char *what);
// A text for the journal: no half of a surrogate pair.
void requireWholeCharacters(const QString &text, const char *what);
// Keeps the program's log out of the fuzzer's output.
void silenceLog();
} // namespace TaskCheck
