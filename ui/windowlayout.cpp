/*
 * Keeps the main window's layout. It restores and saves the window geometry and the list's header
 * state in a window.ini beside the journal. It switches the tool bar between text under icons and
 * icons only as the window's width changes. It reapplies column widths and the selection whenever
 * the list's model is refreshed. The first refresh lays the columns out and sets m_laidOut; later
 * refreshes restore the header the query reset, and save() writes the header only after that first
 * lay-out. The cashier's chosen row stays selected only within m_holdMs of the last choice;
 * otherwise the top row is selected.
 */
#include "ui/windowlayout.h"

#include "base/platform.h"
#include "journal/journalstore.h"
#include "ui/xsqlquerymodel.h"

#include <QEvent>
#include <QHeaderView>
#include <QMainWindow>
#include <QSettings>
#include <QTableView>
#include <QToolBar>

namespace {
const QString geometryKey = QStringLiteral("window/geometry");
const QString headerKey = QStringLiteral("list/header");
} // namespace

WindowLayout::WindowLayout(QMainWindow *window, QTableView *view)
    : QObject(window)
    , m_window(window)
    , m_view(view)
{
    // Filtering the window's own events lets fitToolBar react to every resize and to the show.
    window->installEventFilter(this);
}

bool WindowLayout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        fitToolBar();
    // The base result is returned, so the window still handles every event itself.
    return QObject::eventFilter(watched, event);
}

void WindowLayout::fitToolBar()
{
    auto *bar = m_window->findChild<QToolBar *>(QStringLiteral("toolBar"));
    if (!bar)
        return;
    // The width with text under the icons is measured once, at the first call, and reused
    // afterwards.
    if (m_toolBarWidth == 0) {
        bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        m_toolBarWidth = bar->sizeHint().width();
    }
    // Example: with a measured width of 900, a window 1024 wide shows text and one 800 wide shows
    // icons only.
    bar->setToolButtonStyle(m_window->width() >= m_toolBarWidth ? Qt::ToolButtonTextUnderIcon
                                                                : Qt::ToolButtonIconOnly);
}

QString WindowLayout::file()
{
    return JournalStore::journalFolder() + QStringLiteral("/window.ini");
}

bool WindowLayout::restoreWindow()
{
    const QByteArray geometry
            = QSettings(file(), QSettings::IniFormat).value(geometryKey).toByteArray();
    // An empty value, as on the first start, returns false without touching the window.
    return !geometry.isEmpty() && m_window->restoreGeometry(geometry);
}

void WindowLayout::save() const
{
    // For the desk's user alone, like the journal beside it: Qt's writer gives its new file the
    // mode of the one it replaces, so that one is made so first.
    Platform::makePrivateFolder(JournalStore::journalFolder());
    // When createPrivateFile returns false, the existing file's access is narrowed to its owner
    // instead.
    if (!Platform::createPrivateFile(file()))
        Platform::restrictToOwner(file());
    QSettings layout(file(), QSettings::IniFormat);
    layout.setValue(geometryKey, m_window->saveGeometry());
    // Before the first lay-out the header holds no widths set by the cashier, so any saved state
    // is left as it was.
    if (m_laidOut)
        layout.setValue(headerKey, m_view->horizontalHeader()->saveState());
}

void WindowLayout::layOut()
{
    XSqlQueryModel::layOut(m_view);
    // Numbers whole: a transfer or control number of twelve digits, a date, a large amount.
    const QFontMetrics metrics(m_view->font());
    // Each width is the text's advance plus 16, and qMax keeps any column that is already wider.
    const int number = metrics.horizontalAdvance(QStringLiteral("000000000000")) + 16;
    for (const auto &column :
         {qMakePair(2, number), qMakePair(3, number),
          qMakePair(4, metrics.horizontalAdvance(QStringLiteral("0000-00-00")) + 16),
          qMakePair(5, metrics.horizontalAdvance(QStringLiteral("0000000.00")) + 16)})
        m_view->setColumnWidth(column.first,
                               qMax(m_view->columnWidth(column.first), column.second));
    // A saved header state wins over these widths because it is restored last.
    const QByteArray saved = QSettings(file(), QSettings::IniFormat).value(headerKey).toByteArray();
    if (!saved.isEmpty())
        m_view->horizontalHeader()->restoreState(saved);
}

void WindowLayout::refresh(XSqlQueryModel *model)
{
    // The view's selection model may be absent until a model is set, so the watcher is connected
    // on the first refresh that finds one, and only once.
    if (!m_watching && m_view->selectionModel()) {
        connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
            // m_selecting screens out the selection changes that refresh makes itself, so only the
            // cashier's choices restart the timer.
            if (!m_selecting)
                m_chosen.start();
        });
        m_watching = true;
    }
    const QModelIndex current = m_view->currentIndex();
    // The id is read before the query runs, because the refresh can move or drop the row.
    const int currentId = current.isValid() ? model->journalRow(current.row()).id : 0;
    // A new query resets the columns: the cashier's widths go back on afterwards.
    const QByteArray header = m_laidOut ? m_view->horizontalHeader()->saveState() : QByteArray();
    m_selecting = true;
    model->refresh();
    if (m_laidOut) {
        m_view->horizontalHeader()->restoreState(header);
    } else {
        layOut();
        m_laidOut = true;
    }
    // An invalid timer means the cashier has not chosen a row yet, so the top row is taken.
    const bool held = m_chosen.isValid() && !m_chosen.hasExpired(m_holdMs);
    const int listed = held ? model->listRow(currentId) : -1;
    // Example: the cashier picked id 57 a moment ago and it moved to list row 3, so row 3 is
    // selected. If the id is gone or the hold has passed, row 0 is selected and the view scrolls
    // to the top.
    m_view->selectRow(listed >= 0 ? listed : 0);
    if (listed < 0)
        m_view->scrollToTop();
    m_selecting = false;
}
