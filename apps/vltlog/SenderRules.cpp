#include "SenderRules.h"

#include <QRegularExpression>

namespace vlt::vltlog {

using namespace Qt::StringLiterals;

SendOutcome classifySend(int result, const QString& lastMessage)
{
    if ((result & 0xff) != 0 && result > 0) {
        return SendOutcome::Delivered;
    }
    if (result < 0) {
        return SendOutcome::Failed;
    }
    // The link names the reply's status at the end of the message, after the server's text.
    static const QRegularExpression kPermanent(u"\\(HTTP (400|403|413)\\)\\.?$"_s);
    // The link's own refusal of a request above the server's size limit, before sending it.
    static const QString kTooLarge = u"요청이 너무 큽니다."_s;
    const bool permanent = kPermanent.match(lastMessage).hasMatch() || lastMessage == kTooLarge;
    return permanent ? SendOutcome::Refused : SendOutcome::Failed;
}

}  // namespace vlt::vltlog
