#include "vlt/hostinfo/VltHostInfo.h"

#include <QByteArray>

#include "vlt/core/AnsiCodec.h"
#include "vlt/link/ServerTransport.h"

int VLTSrvCommPrgList() noexcept
{
    // Why: the server has no use for the installed-software report yet; reporting nothing is the
    // honest answer.
    return 0;
}

int VLTSrvCommCompany(const char* companyId, const char* /*host*/, int /*port*/) noexcept
{
    try {
        if (companyId == nullptr || *companyId == '\0') {
            return 0;
        }
        // The link library already talks to the configured server (the same host and port the
        // caller names) with the deployment's trust anchor.
        return vlt::link::processServerClient().checkCompany(vlt::ansi::toUnicode(QByteArray(companyId)));
    } catch (...) {
        return -1;
    }
}
