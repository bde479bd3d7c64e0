/*
 * Offers one process-wide search engine through plain functions that take UTF-16 text, integers
 * and slot handles. Each function converts its arguments, calls the engine and turns the answer
 * into an int. All are noexcept, so each catches every exception and returns a fixed value
 * instead; one that escaped would end the process. The settings have to come before the launch,
 * which copies them; its state and result are then asked for with separate calls.
 */
#include "vlt/engine/VltKaravelle.h"

#include "TreeWalk.h"
#include "vlt/engine/ProgressSlots.h"
#include "vlt/engine/SearchEngine.h"

namespace {

using vlt::engine::SearchEngine;

// The engine behind the module's functions, one per process. The client itself holds its own
// engine and never comes through here.
SearchEngine& engine()
{
    // Built on the first call, which the language makes thread-safe, and destroyed at process
    // exit, where the destructor holds and joins a launch that is still there.
    static SearchEngine instance;
    return instance;
}

// Null gives a null QString, so a caller may leave a text out. Other text must end with a zero
// unit, because no length is passed to fromUtf16().
QString text(const char16_t* value)
{
    return value == nullptr ? QString() : QString::fromUtf16(value);
}

// Nothing is looked up or copied: the number has to be the address of a ProgressSlot.
vlt::engine::ProgressSlot* slotOf(VltSlotHandle handle)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): a slot handle is the caller's pointer, as the module's contract passes it.
    return reinterpret_cast<vlt::engine::ProgressSlot*>(handle);
}

}  // namespace

// Null takes the factory away and returns 0; a launch then answers NoFactory and
// VLTKar_LaunchFile() answers -1.
int VLTKar_SetWorkerFactory(vlt::engine::FileWorkerFactory* factory) noexcept
{
    try {
        engine().setWorkerFactory(factory);
        return factory != nullptr ? 1 : 0;
    } catch (...) {
        return -1;
    }
}

// Own paths add up over the life of the process and apply to later launches and counts; the same
// text given twice is kept once.
int VLTKar_AddOwnPath(const char16_t* path) noexcept
{
    try {
        engine().addOwnPath(text(path));
        return 1;
    } catch (...) {
        return -1;
    }
}

int VLTKar_SetEnv(const char16_t* logFolder,
                  const char16_t* indexRoot,
                  const char16_t* outputRoot,
                  const char16_t* encryptFolder,
                  const char16_t* companyId,
                  const char16_t* userId,
                  const char16_t* macAddress,
                  const char16_t* ipAddress,
                  const char16_t* encryptCopyFlag) noexcept
{
    try {
        // The values are matched to the fields of ScanEnvironment by position. All nine are built
        // as QString, so the compiler would not notice two that were swapped.
        engine().setEnvironment({text(logFolder),
                                 text(indexRoot),
                                 text(outputRoot),
                                 text(encryptFolder),
                                 text(companyId),
                                 text(userId),
                                 text(macAddress),
                                 text(ipAddress),
                                 text(encryptCopyFlag)});
        return 1;
    } catch (...) {
        return -1;
    }
}

// To load a list, pass its first line with mode 0, which drops the earlier patterns, and the
// others with another mode.
int VLTKar_SetPatterns(const char16_t* patternLine, int mode) noexcept
{
    try {
        engine().setPattern(text(patternLine), mode);
        return 1;
    } catch (...) {
        return -1;
    }
}

int VLTKar_SetExcludeRules(const char16_t* rule, int mode) noexcept
{
    try {
        engine().addExclusionRule(text(rule), mode);
        return 1;
    } catch (...) {
        return -1;
    }
}

// Returns the number of the engine's LaunchStart answer, or -9 when an exception was caught. That
// answer tells only how the start went; the progress of the launch is learned from
// VLTKar_GetState().
int VLTKar_LaunchFire(const char16_t* targets,
                      int /*reserved1*/,
                      const char16_t* searchDate,
                      const char16_t* searchId,
                      int searchKind,
                      int checkAttr,
                      int priority,
                      int enDeKind,
                      int fileProcessing,
                      int documents,
                      int images,
                      int archives,
                      int /*reserved2*/,
                      VltSlotHandle filesProcessed,
                      VltSlotHandle filesTested,
                      VltSlotHandle row0Caption,
                      VltSlotHandle row0Cell0,
                      VltSlotHandle row0Cell1,
                      VltSlotHandle row0Cell2,
                      VltSlotHandle row0Cell3,
                      VltSlotHandle row1Caption,
                      VltSlotHandle row1Cell0,
                      VltSlotHandle row1Cell1,
                      VltSlotHandle row1Cell2,
                      VltSlotHandle row1Cell3,
                      VltSlotHandle row2Caption,
                      VltSlotHandle row2Cell0,
                      VltSlotHandle row2Cell1,
                      VltSlotHandle row2Cell2,
                      VltSlotHandle row2Cell3,
                      VltSlotHandle detectedFile,
                      int /*reserved3*/) noexcept
{
    try {
        vlt::engine::LaunchRequest request;
        request.targets = vlt::engine::splitTargets(text(targets));
        request.searchDate = text(searchDate);
        request.searchId = text(searchId);
        request.searchKind = searchKind;
        request.checkAttr = checkAttr;
        request.priority = priority;
        request.enDeKind = enDeKind;
        request.fileProcessing = static_cast<vlt::engine::ProcessingMode>(fileProcessing);
        // Any nonzero number switches a kind on, and negative ones do too.
        request.documents = documents != 0;
        request.images = images != 0;
        request.archives = archives != 0;
        // Matched by position: two counters, then a caption and four cells for each of three rows,
        // then the detected file, 2 + 3 * 5 + 1 = 18 handles. They share one type, so a swapped
        // pair would compile and show its text in the wrong place.
        const vlt::engine::ProgressSlots progressSlots = {slotOf(filesProcessed),
                                                          slotOf(filesTested),
                                                          slotOf(row0Caption),
                                                          slotOf(row0Cell0),
                                                          slotOf(row0Cell1),
                                                          slotOf(row0Cell2),
                                                          slotOf(row0Cell3),
                                                          slotOf(row1Caption),
                                                          slotOf(row1Cell0),
                                                          slotOf(row1Cell1),
                                                          slotOf(row1Cell2),
                                                          slotOf(row1Cell3),
                                                          slotOf(row2Caption),
                                                          slotOf(row2Cell0),
                                                          slotOf(row2Cell1),
                                                          slotOf(row2Cell2),
                                                          slotOf(row2Cell3),
                                                          slotOf(detectedFile)};
        // Each call makes a new sink over its own slots. When the engine answers Busy, this sink
        // is simply released and the current launch keeps the one it has.
        return static_cast<int>(
            engine().launch(request, std::make_shared<vlt::engine::SlotProgressSink>(progressSlots)));
    } catch (...) {
        return -9;
    }
}

// Idle is the answer before the first launch and also after a caught exception.
int VLTKar_GetState() noexcept
{
    try {
        return vlt::engine::stateCode(engine().state());
    } catch (...) {
        return vlt::engine::stateCode(vlt::engine::EngineState::Idle);
    }
}

// 1 means that the request went through, also when there was no launch to hold; it does not mean
// that the launch has ended.
int VLTKar_HoldFire() noexcept
{
    try {
        engine().hold();
        return 1;
    } catch (...) {
        return -1;
    }
}

// 0 means that the launch is still at work, so a caller that wants to close it calls
// VLTKar_HoldFire() and then repeats this call until it gives 1. Without a launch it gives 1 at
// once.
int VLTKar_LockFire() noexcept
{
    try {
        return engine().lock() ? 1 : 0;
    } catch (...) {
        return -1;
    }
}

// 0 stands for nothing found, for no launch and for a caught exception alike.
int VLTKar_GetFind() noexcept
{
    try {
        return engine().found() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// Stops an earlier count and waits for its thread, then returns while the new count runs in the
// background.
int VLTKar_CountFolder(const char16_t* targets, int /*reserved*/) noexcept
{
    try {
        engine().countFolder(vlt::engine::splitTargets(text(targets)));
        return 1;
    } catch (...) {
        return -1;
    }
}

// Poll while this gives 0. A -1 can mean that no count was started, that it found no file or that
// an exception was caught.
int VLTKar_GetCountState() noexcept
{
    try {
        return engine().countState();
    } catch (...) {
        return -1;
    }
}

// Needs a factory but no launch, and runs on the caller's thread until the extraction is done.
// Gives 1 on success, 0 on failure and -1 when no factory is set.
int VLTKar_LaunchFile(const char16_t* filePath, const char16_t* outputPath) noexcept
{
    try {
        return engine().launchFile(text(filePath), text(outputPath));
    } catch (...) {
        return 0;
    }
}
