#pragma once

#include <QString>

#include <optional>

// The disk's rate of single-row commits, under the journal's own durability: a loop of one
// INSERT and one COMMIT into a scratch SQLite file in write-ahead-log mode with synchronous FULL.
class CommitProbe
{
public:
    // Commits per second over rows commits into file (created, and removed afterwards); none,
    // with the reason, when the file cannot be written.
    static std::optional<double> rate(const QString &file, int rows, QString *reason);
};
