// Control interface of the stage simulator, for tests that build it in.
#pragma once

// Where the modelled stage is now, in axis order.
void stagesimPosition(float (&at)[3]);
