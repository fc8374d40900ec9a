#pragma once

#include "providers/qprovider.h"

#include <QString>

namespace SampleData {
// A journal record as a source would hand it over.
QProvider::transactionInfo record(const QString &provider, quint64 trId);
// A Contact operator program document (the text, before any encoding).
QString contactXml(int reference);
} // namespace SampleData
