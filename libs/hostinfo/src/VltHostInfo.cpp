#include "vlt/hostinfo/VltHostInfo.h"

int VLTSrvCommPrgList() noexcept
{
    // Why: the report travels over the server link, which does not exist in the stand-alone
    // edition and is not wired to this module yet; reporting nothing is the honest answer.
    return 0;
}
