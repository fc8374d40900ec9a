#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One print task as the register reads it: the bytes are checked strictly against the command
// language that Ostrel writes, and a task that passes is broken down into what will be printed.
// A task that does not pass carries the first fault found and nothing else.
class RegisterTask
{
public:
    enum Kind {
        Invalid,
        FiscalSale,
        FiscalReturn,
        NonFiscalCopy,
        Slip,
        XReport,
        ZReport,
        OpenShift,
    };

    struct Item
    {
        QString name;
        quint64 price = 0; // kopecks
        quint64 tax = 0;
    };

    // Widest tape the register knows; a printed line longer than this was not wrapped.
    static constexpr int maxLineWidth = 55;

    static RegisterTask parse(const QByteArray &content);

    Kind kind() const { return m_kind; }
    bool isValid() const { return m_kind != Invalid; }
    bool isFiscal() const { return m_kind == FiscalSale || m_kind == FiscalReturn; }
    QString error() const { return m_error; }

    // The receipt text, one entry per printed line (the line-break tokens resolved).
    QStringList textLines() const { return m_textLines; }
    QList<Item> items() const { return m_items; }
    quint64 total() const { return m_total; }
    quint64 tax() const { return m_tax; }
    bool hasFeed() const { return m_hasFeed; }
    QString slipHtml() const { return m_slipHtml; }

    static QString kindName(Kind kind);

private:
    enum Token {
        Block,
        Feed,
        OpenSale,
        OpenReturn,
        ItemToken,
        TotalToken,
        Cut,
        DToken,
        Mark,
        SlipToken,
        XToken,
        ZToken,
        OpenSessionToken,
    };

    bool fail(const QString &error);
    bool parseLine(const QString &line, int number, Token *token);
    bool parseBlock(const QString &line, int number, QStringList *lines);
    bool parseItem(const QString &line, int number);
    bool parseTotal(const QString &line, int number);
    bool parseSlip(const QString &line, int number);
    bool matchSequence(const QStringList &lines, const QList<Token> &tokens);
    bool checkSums();

    Kind m_kind = Invalid;
    QString m_error;
    QStringList m_textLines;
    QList<Item> m_items;
    quint64 m_total = 0;
    quint64 m_tax = 0;
    bool m_hasFeed = false;
    QString m_slipHtml;
    QList<QStringList> m_blocks; // text of every block, in task order
};
