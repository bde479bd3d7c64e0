/*
 * Builds the translatable messages shown when interface information could not be fetched; the
 * numeric value of the place appears in the text, so renumbering EmptyTemplatePlace changes it.
 */
#include "vlt/client/foundation/TemplateMessages.h"

#include <QCoreApplication>

namespace vlt::client {

QString EmptyTemplateMessage(EmptyTemplatePlace place)
{
    return QCoreApplication::translate("InterfaceTemplates", "인터페이스 정보를 가져오지 못했습니다.(%1)")
        .arg(static_cast<int>(place));
}

QString EmptySearchLogUpdateTemplateMessage()
{
    return QCoreApplication::translate("InterfaceTemplates",
                                       "인터페이스 정보를 가져오지 못했습니다.[SendSearchLogUpdate]");
}

}  // namespace vlt::client
