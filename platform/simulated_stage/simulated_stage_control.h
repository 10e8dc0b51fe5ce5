// Control interface of the simulated stage, for tests that build it in.
#pragma once

// Where the modelled stage is now, in axis order.
void simulatedStagePosition(float (&at)[3]);
