/*
 * Builds a slip's HTML as a list of lines. The constructor opens the document and its table, and
 * each row method appends an opening cell tag, its lines and the cell's close. html() joins the
 * list with newlines and closes the table without changing the list. Rows come out in the order
 * the methods are called.
 */
#include "providers/slipbuilder.h"

#include "providers/taskcommands.h"

SlipBuilder::SlipBuilder()
{
    m_lines << QStringLiteral("<html><body margins=\"0\"  width=\"100%\" >")
            << QStringLiteral("<br />")
            << QStringLiteral("<table align=\"center\" border=\"0\" width=\"85%\" "
                              "cellspacing=\"0\" cellpadding=\"3\"  >  ");
}

void SlipBuilder::add(const QString &opening, const QStringList &lines)
{
    // Lines go in as given, unescaped: conditions() and fiscalData() escape outside text before it
    // reaches here, while title(), row() and centred() pass their lines through as they are.
    m_lines << opening << lines << QStringLiteral("</td></tr>");
}

void SlipBuilder::title(const QString &text)
{
    add(QStringLiteral("<tr><td style=\"font-size:12pt;\"   align=\"center\">"), {text});
}

void SlipBuilder::row(int points, const QStringList &lines)
{
    // The size goes in as the cell's font size, e.g. 8 gives font-size:8pt.
    add(QStringLiteral("<tr><td style=\"font-size:%1pt;\">").arg(points), lines);
}

void SlipBuilder::centred(int points, const QStringList &lines)
{
    add(QStringLiteral("<tr><td style=\"font-size:%1pt;\" align=\"center\">").arg(points), lines);
}

void SlipBuilder::conditions(const QString &text)
{
    // A trailing newline yields a final empty row: "a\nb\n" gives three rows.
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::KeepEmptyParts))
        centred(8, {line.toHtmlEscaped()});
}

void SlipBuilder::fiscalData(const SettingsStore::Values &s, const QString &fMark,
                             const QString &fNum)
{
    // Only the mark decides; an empty fNum still prints its row when a mark is given.
    if (fMark.isEmpty())
        return;
    row(8, {QStringLiteral("СНО:         ") + s.SNO.toHtmlEscaped()});
    row(8, {QStringLiteral("Сайт ФНС:    ") + s.FNS.toHtmlEscaped()});
    row(8, {QStringLiteral("Пользователь: ") + s.User.toHtmlEscaped()});
    row(8, {QStringLiteral("Адрес:       ") + s.Address.toHtmlEscaped()});
    row(8, {QStringLiteral("Кассир:      ") + s.Kassir.toHtmlEscaped()});
    row(8, {QStringLiteral("ИНН:         ") + s.INN.toHtmlEscaped()});
    row(8, {QStringLiteral("ЗН ККТ:      ") + s.SNKKT.toHtmlEscaped()});
    // The register's answer is outside text too.
    row(8, {QStringLiteral("ФПД:         ") + TaskCommands::slipValue(fMark)});
    row(8, {QStringLiteral("ФД №:         ") + TaskCommands::slipValue(fNum)});
}

QString SlipBuilder::html() const
{
    return m_lines.join(QLatin1Char('\n')) + QStringLiteral("\n</table><br /><br /></body></html>");
}
