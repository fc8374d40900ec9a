#pragma once

#include "journal/answerfile.h"

#include <QString>

// The cash-register server's answers in the shared folder, "<task>.answer" beside each task. An
// answer is read within the input limits; one they refuse is set aside unread as
// "<task>.answer.rejected", so that no later pass takes it again.
class AnswerInbox
{
public:
    struct Answer
    {
        AnswerFile::Reading reading;
        QString alert; // for the cashier, when the answer was set aside; empty otherwise
    };

    explicit AnswerInbox(const QString &folder);

    bool has(const QString &task) const;
    // The answer to a task. One that cannot be opened reads as no fiscal data (logged); one the
    // limits refuse is set aside and logged once, its reading Rejected and the alert filled.
    Answer read(const QString &task) const;
    // Removes an answer that was read.
    void remove(const QString &task) const;

private:
    QString path(const QString &task) const;

    QString m_folder;
};
