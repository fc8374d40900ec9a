#include "ui/xsqlquerymodel.h"

#include <QColor>
#include <QSqlRecord>

XSqlQueryModel::XSqlQueryModel(QObject *parent)
    : QSqlQueryModel(parent)
{}

QVariant XSqlQueryModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::BackgroundRole) {
        const int printed = record(index.row()).value(QStringLiteral("is_printed")).toInt();
        return printed != 0 ? QColor(171, 240, 148, 255) : QColor(244, 105, 105, 255);
    }
    return QSqlQueryModel::data(index, role);
}
