#include "vlt/client/request/EngineApi.h"

#include "vlt/engine/VltKaravelle.h"

namespace vlt::client {
namespace {

const char16_t* text(const QString& value)
{
    return reinterpret_cast<const char16_t*>(value.utf16());
}

VltSlotHandle handle(engine::ProgressSlot* slot)
{
    return reinterpret_cast<VltSlotHandle>(slot);
}

}  // namespace

void ModuleEngineApi::setEnvironment(const engine::ScanEnvironment& e)
{
    VLTKar_SetEnv(text(e.logFolder),
                  text(e.indexRoot),
                  text(e.outputRoot),
                  text(e.encryptFolder),
                  text(e.companyId),
                  text(e.userId),
                  text(e.macAddress),
                  text(e.ipAddress),
                  text(e.encryptCopyFlag));
}

void ModuleEngineApi::setPatterns(const QString& line, int mode)
{
    VLTKar_SetPatterns(text(line), mode);
}

void ModuleEngineApi::setExcludeRules(const QString& rule, int mode)
{
    VLTKar_SetExcludeRules(text(rule), mode);
}

int ModuleEngineApi::launchFire(const engine::LaunchRequest& r, const std::array<engine::ProgressSlot*, 18>& s)
{
    const QString targets = r.targets.join(u'|');
    return VLTKar_LaunchFire(text(targets),
                             0,
                             text(r.searchDate),
                             text(r.searchId),
                             r.searchKind,
                             r.checkAttr,
                             r.priority,
                             r.enDeKind,
                             r.fileProcessing,
                             r.documents ? 1 : 0,
                             r.images ? 1 : 0,
                             r.archives ? 1 : 0,
                             0,
                             handle(s[0]),
                             handle(s[1]),
                             handle(s[2]),
                             handle(s[3]),
                             handle(s[4]),
                             handle(s[5]),
                             handle(s[6]),
                             handle(s[7]),
                             handle(s[8]),
                             handle(s[9]),
                             handle(s[10]),
                             handle(s[11]),
                             handle(s[12]),
                             handle(s[13]),
                             handle(s[14]),
                             handle(s[15]),
                             handle(s[16]),
                             handle(s[17]),
                             0);
}

int ModuleEngineApi::getState()
{
    return VLTKar_GetState();
}

void ModuleEngineApi::holdFire()
{
    VLTKar_HoldFire();
}

void ModuleEngineApi::lockFire()
{
    VLTKar_LockFire();
}

bool ModuleEngineApi::getFind()
{
    return VLTKar_GetFind() == 1;
}

void ModuleEngineApi::countFolder(const QString& targets)
{
    VLTKar_CountFolder(text(targets), 0);
}

int ModuleEngineApi::getCountState()
{
    return VLTKar_GetCountState();
}

}  // namespace vlt::client
