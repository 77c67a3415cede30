// The run driver: the banner, the run-wide state and the phases in their
// order. It never returns normally: the last phase ends the run, and every
// failure or stop ends it on the way (see text/stops.h).
#pragma once

namespace spaltier {

void RunDriver();

}  // namespace spaltier
