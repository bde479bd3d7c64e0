/*
 * Turns a worker kind into its number as text or into its Korean word; a value outside the three
 * kinds gets a null word.
 */
#include "vlt/engine/WorkerKind.h"

namespace vlt::engine {

QString kindDigit(WorkerKind kind)
{
    return QString::number(kindNumber(kind));
}

QString kindWord(WorkerKind kind)
{
    switch (kind) {
    case WorkerKind::Documents:
        return QStringLiteral("문서");
    case WorkerKind::Images:
        return QStringLiteral("이미지");
    case WorkerKind::Archives:
        return QStringLiteral("압축");
    }
    return {};
}

}  // namespace vlt::engine
