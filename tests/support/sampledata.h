#pragma once

#include "providers/transactioninfo.h"

#include <QByteArray>
#include <QString>

namespace SampleData {
// A journal record as a source would hand it over.
TransactionInfo record(const QString &provider, quint64 trId);
// A Contact operator program document (the text, before any encoding).
QString contactXml(int reference);
// One line of a cash-register answer: the command, two empty fields and the XML as base64url.
QByteArray answerLine(const QString &command, const QString &xml);
// The answer XML of a fiscal receipt with the given attributes of its GetFiskalMarkById.
QString markXml(const QString &attributes);
// Writes a file whole, under a temporary name renamed into place, as the cash-register server
// and the Contact program put theirs; false when it could not be written.
bool writeWhole(const QString &path, const QByteArray &bytes);
// The bytes of a file; empty when it cannot be read.
QByteArray readAll(const QString &path);
} // namespace SampleData
