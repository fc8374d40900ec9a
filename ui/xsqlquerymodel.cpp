#include "ui/xsqlquerymodel.h"

#include "base/platform.h"
#include "base/texts.h"
#include "journal/fiscaltasks.h"
#include "ui/plaintooltip.h"

#include <QColor>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QSqlError>
#include <QSqlRecord>
#include <QTableView>

namespace {
const char *const listQuery
        = "select id, provider, tr_id, alter_control, datetime, summa, fio_from_to, command, "
          "is_printed, fiskal_check_fname, fiskal_mark, fiskal_doc_id from transactions  order by "
          "id "
          "desc limit 100";
} // namespace

const QList<int> XSqlQueryModel::hiddenColumns = {0, 7, 8, 9};
const QList<QPair<int, int>> XSqlQueryModel::columnWidths
        = {{1, 100}, {2, 70}, {3, 150}, {6, 450}, {10, 150}, {11, 150}};

void XSqlQueryModel::layOut(QTableView *view)
{
    for (int column : hiddenColumns)
        view->hideColumn(column);
    for (const auto &w : columnWidths)
        view->setColumnWidth(w.first, w.second);
}

XSqlQueryModel::XSqlQueryModel(QObject *parent)
    : QSqlQueryModel(parent)
    , m_db(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("LOCAL_TV")))
{ }

XSqlQueryModel::~XSqlQueryModel()
{
    clear();
    const QString name = m_db.connectionName();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

bool XSqlQueryModel::reopen()
{
    m_db.close();
    if (!JournalStore::refusal().isEmpty())
        return false;
    // As the worker's store does: the journal is the desk user's alone from its first byte.
    Platform::makePrivateFolder(JournalStore::journalFolder());
    if (!QFileInfo::exists(JournalStore::journalFile()))
        Platform::createPrivateFile(JournalStore::journalFile());
    m_db.setDatabaseName(JournalStore::journalFile());
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (m_db.open())
        return true;
    qCritical() << "Не могу подключиться к локальной базе данных чеков!";
    return false;
}

bool XSqlQueryModel::isOpen() const
{
    return m_db.isOpen();
}

QVariant XSqlQueryModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::ToolTipRole)
        return toolTip(index.row());
    // The row's colour, and the same as a marker before the provider: the selection's own
    // colours hide the first, never the second.
    if (role == Qt::BackgroundRole || (role == Qt::DecorationRole && index.column() == 1)) {
        const QSqlRecord r = record(index.row());
        // A receipt at the register whose answer has not come: neither printed nor free to print.
        QColor colour = QColor(250, 220, 120, 255);
        if (r.value(QStringLiteral("fiskal_check_fname")).toString().isEmpty())
            colour = r.value(QStringLiteral("is_printed")).toInt() != 0
                    ? QColor(171, 240, 148, 255)
                    : QColor(244, 105, 105, 255);
        return role == Qt::BackgroundRole ? QVariant(colour) : QVariant(marker(colour));
    }
    // Amounts with two decimals, to the right.
    if (index.column() == 5 && role == Qt::DisplayRole)
        return QString::number(QSqlQueryModel::data(index, role).toDouble(), 'f', 2);
    if (index.column() == 5 && role == Qt::TextAlignmentRole)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return QSqlQueryModel::data(index, role);
}

QIcon XSqlQueryModel::marker(const QColor &colour)
{
    // The same picture selected: a view tints a selected icon, which would hide the colour.
    QPixmap square(12, 12);
    square.fill(colour);
    QIcon icon;
    icon.addPixmap(square, QIcon::Normal);
    icon.addPixmap(square, QIcon::Selected);
    return icon;
}

QVariant XSqlQueryModel::toolTip(int listRow) const
{
    const QSqlRecord r = record(listRow);
    QStringList lines;
    if (!r.value(QStringLiteral("fiskal_check_fname")).toString().isEmpty())
        lines << Texts::awaitingAnswer();
    // Every fiscal document of the row, read when the cashier points at it.
    const std::optional<QList<FiscalTasks::Document>> documents
            = FiscalTasks(m_db).documents(r.value(QStringLiteral("id")).toInt());
    for (const FiscalTasks::Document &d : documents.value_or(QList<FiscalTasks::Document>()))
        lines << Texts::fiscalDocument(d.kind == FiscalTasks::Kind::Sale, d.created.toLocalTime(),
                                       d.mark, d.docId, d.failed);
    // The fiscal document's number and mark come from the register's answer file.
    return lines.isEmpty() ? QVariant()
                           : QVariant(PlainToolTip::of(lines.join(QLatin1Char('\n'))));
}

void XSqlQueryModel::refresh()
{
    if (m_search.isEmpty()) {
        setQuery(QString::fromLatin1(listQuery), m_db);
    } else {
        QSqlQuery found = JournalSearch(m_db).listQuery(m_search);
        if (!found.exec())
            qCritical() << "Поиск в журнале не выполнен:" << found.lastError().text();
        setQuery(found);
    }
    for (const int column : {1, 2, 3, 4, 5, 6, 7, 8, 10, 11})
        setHeaderData(column, Qt::Horizontal, Texts::journalColumn(column), Qt::EditRole);
}

JournalStore::Row XSqlQueryModel::journalRow(int r) const
{
    JournalStore::Row row;
    row.id = index(r, 0).data().toInt();
    row.provider = index(r, 1).data().toString();
    row.trId = index(r, 2).data().toLongLong();
    row.isPrinted = index(r, 8).data().toInt();
    row.awaiting = !index(r, 9).data().toString().isEmpty();
    row.amount = index(r, 5).data().toDouble();
    row.clients = index(r, 6).data().toString();
    return row;
}

int XSqlQueryModel::listRow(int id) const
{
    for (int r = 0; r < rowCount(); ++r) {
        if (index(r, 0).data().toInt() == id)
            return r;
    }
    return -1;
}
