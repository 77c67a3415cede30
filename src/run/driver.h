// The run driver: the banner, the run-wide state and the phases in their
// order. It returns when the last phase has written the log's closing line,
// and the run ends normally; every failure or stop ends it on the way (see
// channels/stops.h). The ending sequence (run/lifecycle.h) follows either way.
#pragma once

namespace spaltier {

void RunDriver();

}  // namespace spaltier
