/*
 * Turns what a programming run has written into the shared state into one outcome. A reported
 * result wins over a reset, and a reset wins over silence. It also says whether the next run needs
 * the user's consent.
 */
#include "firmware/ProgrammingRun.h"

#include "core/SharedState.h"

ProgrammingRunState ReadProgrammingRun(const SharedState& s) {
    const uint8_t result = s.FlashResult.load();
    if (result == 0xFF) return ProgrammingRunState::Finished;
    if (result != 0) return ProgrammingRunState::Failed;
    if (s.LinkMode.load() >= LinkModes::BootloaderReset) return ProgrammingRunState::Reset;
    // More than 10 boot ticks counts as silence; at exactly 10 the run is still Running.
    if (ReadBootTicks(s) > 10) {
        if (s.Boot.ResetSentAfterVerify.load()) return ProgrammingRunState::Reset;
        return s.Boot.FlashIncomplete.load() ? ProgrammingRunState::Interrupted
                                             : ProgrammingRunState::Silent;
    }
    return ProgrammingRunState::Running;
}

bool AskBeforeNextRun(const SharedState& s) {
    return s.Boot.LastRunUnfinished.load();
}
