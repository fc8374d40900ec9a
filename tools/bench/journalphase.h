#pragma once

#include "benchcontext.h"

#include <QSet>

class MainWindow;

// A journal of many rows, made once per size: one answer pass with nothing to read and one
// with an answer, on the program's own calls; the start check and the day's copy; one refresh
// of the window's list; and the CPU the idle window and worker use on it.
class JournalPhase
{
public:
    explicit JournalPhase(BenchContext &context);

    // One run on a journal of rows rows; key names the figures ("small", "big"). False when a
    // figure could not be taken (context.problems says why).
    bool run(int run, int rows, const QString &key);

private:
    bool make(const BenchWorld &world, int rows);
    bool measureAnswers(int run, const BenchWorld &world, const QString &key);
    // The journal's check at start (quick_check) and the day's copy (VACUUM INTO).
    void measureCheckAndCopy(int run, const QString &key);
    void measureWindow(const QString &key);
    // A search by a part of a name and by a transfer number, and the totals of a week, as the
    // cashier asks for them in the window.
    void measureSearch(MainWindow &window, const QString &key);

    BenchContext &m_context;
    QSet<int> m_made;
};
