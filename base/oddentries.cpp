/*
 * Sorts entries of a folder by what each name is itself, never following a link, and accepts only
 * regular files. Each odd entry is warned about once while it keeps turning up: m_met gathers this
 * pass's odd names, and m_logged those already warned about.
 */
#include "base/oddentries.h"

#include "base/platform.h"

#include <QDebug>

OddEntries::OddEntries(const char *signature, const QString &what)
    : m_signature(signature)
    , m_what(what)
{ }

void OddEntries::beginPass()
{
    // Names met in the last pass stay logged; a name absent for a whole pass drops out and is
    // warned about again when it returns.
    m_logged = m_met;
    m_met.clear();
}

bool OddEntries::isRegular(const QString &path)
{
    const Platform::EntryKind kind = Platform::entryKind(path);
    if (kind == Platform::EntryKind::Regular)
        return true;
    if (kind == Platform::EntryKind::Missing)
        return false;
    // Recorded even when already logged, so that it carries over into the next pass.
    m_met.insert(path);
    if (m_logged.contains(path))
        return false;
    m_logged.insert(path);
    const QString is = kind == Platform::EntryKind::Link ? QStringLiteral("ссылка")
            : kind == Platform::EntryKind::Folder        ? QStringLiteral("папка")
                                                  : QStringLiteral("не обычный файл");
    qWarning() << m_signature << m_what << "не читается:" << path << "—" << is;
    return false;
}
