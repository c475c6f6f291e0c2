#pragma once
// Search passes in the tests as the one-second timer runs them. A pass waits
// 80 ms for the answer to its probe; on a busy machine (or under Wine) the
// answer, delivered by the serial component's own thread, can come later, and
// that pass finds nothing. The next tick's pass probes again, so a test that
// needs a device connected runs passes until one connects (at most five), and
// one that runs the search on its thread triggers it again while it waits.

#include <string>

#include "core/SharedState.h"
#include "search/SearchThreads.h"
#include "support/RecordingUi.h"

// Runs passes until a device is connected, at most `passes`; true when connected.
inline bool PassUntilConnected(SearchThreads& search, const SharedState& s, int passes = 5) {
    for (int pass = 0; pass < passes && s.Connected.load() == 0; ++pass) search.SearchMainTask();
    return s.Connected.load() == 1;
}

// With the search running on its thread: triggers a pass and waits up to two
// seconds for `line` in the log, at most `passes` times; true when it came.
inline bool TriggerUntilLogged(SearchThreads& search, const RecordingUi& ui,
                               const std::string& line, int passes = 5) {
    for (int pass = 0; pass < passes; ++pass) {
        search.Trigger();
        if (ui.WaitForLog(line, 2000)) return true;
    }
    return false;
}
