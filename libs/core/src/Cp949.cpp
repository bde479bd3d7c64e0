#include "vlt/core/Cp949.h"

namespace vlt::cp949 {

#include "Cp949Tables.inc"

}  // namespace vlt::cp949
