#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QMainWindow;
class QTableView;
class XSqlQueryModel;

// What the cashier made of the window stays: its size and place and the list's column widths,
// across refreshes and starts (in a file of their own beside the journal, not in the
// installer's settings file). After a refresh the row the cashier chose in the last 30 seconds
// stays selected; otherwise the newest row is selected and shown. A tool bar that does not fit
// the window's width with its texts shows its pictures alone (each names itself in its tool tip)
// rather than hide commands behind "»".
class WindowLayout : public QObject
{
    Q_OBJECT
public:
    WindowLayout(QMainWindow *window, QTableView *view);

    static QString file();
    // How long a row the cashier chose holds the selection.
    void setChoiceHold(int ms) { m_holdMs = ms; }

    // The window's size and place as last saved; false when none was.
    bool restoreWindow();
    // Runs the model's query again, keeping the widths and the selection as above.
    void refresh(XSqlQueryModel *model);
    void save() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The list's columns as last saved, or hidden and sized as they come: the numbers whole.
    void layOut();
    void fitToolBar();

    QMainWindow *m_window;
    QTableView *m_view;
    QElapsedTimer m_chosen; // since the cashier last chose a row
    int m_holdMs = 30000;
    bool m_selecting = false; // the selection changes by this class, not by the cashier
    bool m_laidOut = false;
    bool m_watching = false;
    int m_toolBarWidth = 0; // with the texts under the pictures
};
