#pragma once

#include <QSqlQueryModel>

// The journal list: every row coloured by whether its receipt has been printed.
class XSqlQueryModel : public QSqlQueryModel
{
    Q_OBJECT
public:
    explicit XSqlQueryModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
