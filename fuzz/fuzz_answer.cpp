// The register's answer: bytes to fiscal data, and that data on the slip. The first byte says how
// the rest is taken: even, as a whole answer file; odd, as the XML of one get_fiscal_mark line,
// which the fuzzer would hardly reach through its base64url otherwise.

#include "journal/answerfile.h"
#include "providers/slipbuilder.h"
#include "providers/taskcommands.h"
#include "taskcheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
[[noreturn]] void fail(const char *reason)
{
    std::fprintf(stderr, "%s\n", reason);
    std::abort();
}

QString slipOf(const AnswerFile::FiskalData &data)
{
    SettingsStore::Values s;
    s.SNO = QStringLiteral("ОСН");
    s.INN = QStringLiteral("7700000000");
    SlipBuilder slip;
    slip.row(10, {QStringLiteral("ИТОГО: 1530 RUB")});
    slip.fiscalData(s, data.mark, data.docId);
    return slip.html();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    TaskCheck::silenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    QByteArray answer(reinterpret_cast<const char *>(data) + 1, int(size) - 1);
    if (data[0] % 2)
        answer = "get_fiscal_mark;0;;"
                + answer.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);

    const AnswerFile::Reading reading = AnswerFile::read(answer);
    if (reading.reason == AnswerFile::Reason::Rejected
        && (!reading.records.isEmpty() || reading.refusal == InputLimits::Refusal::None))
        fail("a rejected answer with records or without its reason");
    if ((reading.reason == AnswerFile::Reason::HasData) == reading.records.isEmpty())
        fail("records and reason disagree");

    // The slip shows the fiscal mark and number escaped: their markup never becomes the slip's.
    const int ownMarkup
            = slipOf({QStringLiteral("1"), QStringLiteral("1")}).count(QLatin1Char('<'));
    for (const AnswerFile::FiskalData &record : reading.records) {
        // Without a mark the slip has no fiscal rows yet.
        if (record.mark.isEmpty())
            continue;
        const QString html = slipOf(record);
        TaskCheck::requireAccepted(TaskCommands::slipCommand(html), RegisterTask::Slip, "slip");
        if (html.count(QLatin1Char('<')) != ownMarkup)
            fail("the fiscal data brought markup into the slip");
        if (!html.contains(TaskCommands::slipValue(record.mark))
            || !html.contains(TaskCommands::slipValue(record.docId)))
            fail("the fiscal data is missing from the slip");
    }
    return 0;
}
