// The Contact reader: a file's bytes to the journal record, and every receipt the print slots
// make from that record's text. Whatever the document, every task must keep to the task language
// and the register emulator's check, within the receipt's bound of tape lines.

#include "providers/contactreceipt.h"
#include "providers/qcontactprovider.h"
#include "providers/taskcommands.h"
#include "taskcheck.h"

#include <cstdint>

namespace {
SettingsStore::Values narrowTape()
{
    SettingsStore::Values s;
    s.ysloviaContact = QStringLiteral("С условиями согласен.\n\nТелефон 8(800)");
    return s;
}

// The wide tape, the agent's commission on the receipt, a tax number and conditions with a
// Windows line end and a ";" of their own.
SettingsStore::Values wideTape()
{
    SettingsStore::Values s;
    s.wideType = true;
    s.printComissionOnFRContact = true;
    s.comissionContact = 1.5;
    s.nalogNumContact = 4;
    s.ysloviaContact = QStringLiteral("Условия; согласен\r\n\tТелефон");
    return s;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    TaskCheck::silenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QContactProvider::Document document = QContactProvider::readDocument(bytes);
    if (!document.record)
        return 0;
    // The journal keeps the texts as they came, never half a character of them.
    TaskCheck::requireWholeCharacters(document.record->fio_from_to, "journal's names");
    TaskCheck::requireWholeCharacters(document.record->alter_control, "journal's reference");
    TaskCheck::requireWholeCharacters(document.record->operation, "journal's operation");
    // The print slots take the record's text from the journal and open it again.
    const std::optional<QDomElement> root
            = ContactReceipt::open(document.record->command, ContactReceipt::saleSignature);
    if (!root)
        return 0;
    for (const SettingsStore::Values &s : {narrowTape(), wideTape()}) {
        for (const bool isReturn : {false, true}) {
            TaskCheck::requireAccepted(ContactReceipt::sale(*root, s, false, isReturn),
                                       RegisterTask::NonFiscalCopy, "copy");
            TaskCheck::requireFiscal(ContactReceipt::sale(*root, s, true, isReturn),
                                     isReturn ? RegisterTask::FiscalReturn
                                              : RegisterTask::FiscalSale,
                                     isReturn ? "fiscal return" : "fiscal sale");
        }
        TaskCheck::requireAccepted(
                TaskCommands::slipCommand(ContactReceipt::slipHtml(
                        *root, s, QStringLiteral("0123456789"), QStringLiteral("77"))),
                RegisterTask::Slip, "slip");
    }
    return 0;
}
