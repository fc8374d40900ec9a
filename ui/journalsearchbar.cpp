/*
 * A row of controls above the journal list. Find and clear build a JournalSearch::Query from the
 * field and, only when the date box is ticked, the two dates, then emit searchChanged; the list's
 * owner runs the query and reports the row count back through showCount. Totals and export always
 * use both dates, ticked or not, and read the journal through the bar's own JournalStore, opened
 * on first use by journal(). Every message goes through the Ask function given at construction,
 * and the export path through a replaceable function, so both can be answered without dialogs.
 */
#include "ui/journalsearchbar.h"

#include "base/texts.h"
#include "journal/journalexport.h"
#include "ui/questionbox.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>

namespace {
// Amounts are kept in kopecks: 12345 becomes 123.45 before amountText formats it.
QString money(qint64 kop)
{
    return JournalSearch::amountText(double(kop) / 100.0);
}
} // namespace

// Both dates start at today, so totals or export with untouched dates cover today only.
JournalSearchBar::JournalSearchBar(Ask ask, QWidget *parent)
    : QWidget(parent)
    , m_ask(std::move(ask))
    , m_text(new QLineEdit(this))
    , m_byDate(new QCheckBox(Texts::searchByDate(), this))
    , m_from(new QDateEdit(QDate::currentDate(), this))
    , m_to(new QDateEdit(QDate::currentDate(), this))
    , m_count(new QLabel(this))
    , m_find(new QPushButton(Texts::searchFind(), this))
    , m_clear(new QPushButton(Texts::searchClear(), this))
    , m_totals(new QPushButton(Texts::searchTotals(), this))
    , m_export(new QPushButton(Texts::searchExport(), this))
{
    setObjectName(QStringLiteral("journalSearchBar"));
    m_text->setObjectName(QStringLiteral("searchField"));
    m_text->setPlaceholderText(Texts::searchPlaceholder());
    m_byDate->setObjectName(QStringLiteral("searchByDate"));
    m_from->setObjectName(QStringLiteral("searchFrom"));
    m_to->setObjectName(QStringLiteral("searchTo"));
    for (QDateEdit *edit : {m_from, m_to}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    m_count->setObjectName(QStringLiteral("searchCount"));
    m_find->setObjectName(QStringLiteral("searchButton"));
    m_clear->setObjectName(QStringLiteral("clearSearchButton"));
    m_totals->setObjectName(QStringLiteral("totalsButton"));
    m_totals->setToolTip(Texts::searchTotalsTip());
    m_export->setObjectName(QStringLiteral("exportButton"));
    m_export->setToolTip(Texts::searchExportTip());

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 gives the field all the spare width; the other controls keep their natural size.
    layout->addWidget(m_text, 1);
    layout->addWidget(m_byDate);
    layout->addWidget(m_from);
    layout->addWidget(new QLabel(Texts::searchDateTo(), this));
    layout->addWidget(m_to);
    for (QWidget *w : {static_cast<QWidget *>(m_find), static_cast<QWidget *>(m_clear),
                       static_cast<QWidget *>(m_count), static_cast<QWidget *>(m_totals),
                       static_cast<QWidget *>(m_export)})
        layout->addWidget(w);

    connect(m_text, &QLineEdit::returnPressed, this, &JournalSearchBar::search);
    connect(m_find, &QPushButton::clicked, this, &JournalSearchBar::search);
    connect(m_clear, &QPushButton::clicked, this, &JournalSearchBar::clearSearch);
    connect(m_totals, &QPushButton::clicked, this, &JournalSearchBar::showTotals);
    connect(m_export, &QPushButton::clicked, this, &JournalSearchBar::exportRange);
    // Esc in the field goes back to the newest rows.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_text, nullptr, nullptr,
                                 Qt::WidgetShortcut);
    // The shortcut is a widget shortcut on the field, so Escape clears the search only while the
    // field has focus.
    connect(escape, &QShortcut::activated, this, &JournalSearchBar::clearSearch);
    // Each command is added to the bar so its shortcut is live in the bar's window, and kept in
    // m_commands for the window's menu.
    const auto command = [this](const QString &text, const QString &name, const char *key,
                                const std::function<void()> &run) {
        auto *action = new QAction(text, this);
        action->setObjectName(name);
        action->setShortcut(QKeySequence(QString::fromLatin1(key)));
        connect(action, &QAction::triggered, this, run);
        addAction(action);
        m_commands << action;
    };
    command(Texts::searchFindCommand(), QStringLiteral("actionFind"), "Ctrl+F", [this] {
        // Selecting the old text lets the next search be typed straight over it.
        m_text->setFocus(Qt::ShortcutFocusReason);
        m_text->selectAll();
    });
    command(Texts::searchTotalsCommand(), QStringLiteral("actionTotals"), "Ctrl+T",
            [this] { showTotals(); });
    command(Texts::searchExportCommand(), QStringLiteral("actionExport"), "Ctrl+E",
            [this] { exportRange(); });
    // The default asks with a save dialog, which returns an empty path when the cashier cancels;
    // setExportPathFunction replaces it.
    m_exportPath = [this](const QString &suggested) {
        return QFileDialog::getSaveFileName(this, Texts::exportTitle(), suggested,
                                            Texts::exportFilter());
    };
}

JournalSearch::Query JournalSearchBar::query() const
{
    JournalSearch::Query q;
    q.text = m_text->text().trimmed();
    // Without the tick the dates stay unset in the query, so the search covers every date.
    if (m_byDate->isChecked()) {
        q.from = m_from->date();
        q.to = m_to->date();
    }
    return q;
}

void JournalSearchBar::showCount(int rows)
{
    // An empty query means the list holds the newest rows; a count at or above listLimit means the
    // list was cut off, so the text says there are more.
    if (query().isEmpty())
        m_count->setText(Texts::searchCountLatest(rows));
    else if (rows >= JournalSearch::listLimit)
        m_count->setText(Texts::searchCountOver(rows));
    else
        m_count->setText(Texts::searchCountFound(rows));
}

void JournalSearchBar::search()
{
    emit searchChanged(query());
}

void JournalSearchBar::clearSearch()
{
    // The date tick is cleared too, so the emitted query is empty and the list goes back to the
    // newest rows.
    m_text->clear();
    m_byDate->setChecked(false);
    emit searchChanged(query());
}

JournalStore *JournalSearchBar::journal()
{
    // Opens only on first use; a failed open warns and returns null, and the next call tries
    // again.
    if (m_journal.isOpen() || m_journal.open())
        return &m_journal;
    m_ask(QMessageBox::Warning, Texts::journalTitle(), Texts::journalNotConnected(),
          QMessageBox::Ok);
    return nullptr;
}

void JournalSearchBar::showTotals()
{
    JournalStore *store = journal();
    if (!store)
        return;
    // The dates are taken whether or not the date box is ticked.
    const QDate from = m_from->date();
    const QDate to = m_to->date();
    JournalSearch search(store->database());
    const std::optional<JournalSearch::Totals> totals = search.totals(from, to);
    const QString title = Texts::totalsTitle(from.toString(QStringLiteral("dd.MM.yyyy")),
                                             to.toString(QStringLiteral("dd.MM.yyyy")));
    if (!totals) {
        m_ask(QMessageBox::Warning, title, Texts::totalsFailed(search.lastError()),
              QMessageBox::Ok);
        return;
    }
    QString text = Texts::totalsHead();
    int operations = 0;
    qint64 kop = 0;
    // Provider names come from journal data and are escaped before going into the HTML rows.
    // Example: 3 operations for 150000 kop and 2 for 5050 kop give an all-row of 5 operations and
    // 155050 kop, shown as 1550.50.
    for (const JournalSearch::ProviderTotal &p : totals->providers) {
        text += QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td>"
                               "<td align=\"right\">%3</td></tr>")
                        .arg(p.provider.toHtmlEscaped())
                        .arg(p.operations)
                        .arg(money(p.fiscalKop));
        operations += p.operations;
        kop += p.fiscalKop;
    }
    text += Texts::totalsAll(operations, money(kop));
    // Unmarked operations follow as a separate count and list, outside the per-provider sums.
    text += Texts::totalsUnmarked(totals->unmarked.size());
    for (const JournalSearch::Unmarked &u : totals->unmarked)
        text += Texts::totalsUnmarkedRow(u.provider.toHtmlEscaped(), u.trId,
                                         JournalSearch::amountText(u.amount),
                                         u.clients.toHtmlEscaped());
    m_ask(QMessageBox::Information, title, QuestionBox::rich(text), QMessageBox::Ok);
}

void JournalSearchBar::exportRange()
{
    const QDate from = m_from->date();
    const QDate to = m_to->date();
    // Suggests ostrel-<from>-<to>.csv with both dates as yyyyMMdd.
    const QString path = m_exportPath(QStringLiteral("ostrel-%1-%2.csv")
                                              .arg(from.toString(QStringLiteral("yyyyMMdd")),
                                                   to.toString(QStringLiteral("yyyyMMdd"))));
    if (path.isEmpty())
        return;
    // The dialog asked before replacing a file; the journal's own files are never replaced.
    const QString refused = JournalExport::refusal(path, true);
    if (!refused.isEmpty()) {
        m_ask(QMessageBox::Warning, Texts::exportTitle(), Texts::exportNotWritten(path, refused),
              QMessageBox::Ok);
        return;
    }
    JournalStore *store = journal();
    if (!store)
        return;
    JournalSearch search(store->database());
    const std::optional<QByteArray> csv = search.csv(from, to);
    // QSaveFile writes beside the target and replaces it only on commit, so a failed write leaves
    // an existing file as it was.
    QSaveFile file(path);
    // A failed read keeps the search's error; a failed open, a short write or a failed commit
    // takes the file's error instead.
    QString error = csv ? QString() : search.lastError();
    if (csv
        && (!file.open(QIODevice::WriteOnly) || file.write(*csv) != csv->size() || !file.commit()))
        error = file.errorString();
    if (error.isEmpty())
        m_ask(QMessageBox::Information, Texts::exportTitle(), Texts::exportWritten(path),
              QMessageBox::Ok);
    else
        m_ask(QMessageBox::Warning, Texts::exportTitle(), Texts::exportNotWritten(path, error),
              QMessageBox::Ok);
}
