// The contract of the nine Bluetooth calls of bthprops, as Windows answers
// them: written once, and held by every Bluetooth that the programs may
// reach (the front over each backend, the simulated bthprops.cpl, Windows
// itself). It knows nothing of the library behind the calls.
#pragma once

// What holds in any neighbourhood with at least one radio: the argument and
// size checks, the radio records, an inquiry on every radio, the records it
// reports, the search filters, the last error, the handles and their
// lifetimes. Pairs nothing; a device whose name is unchanged is updated.
void callContract();
// The argument and size checks alone, which reach no backend but for the
// radio search that gives them a radio.
void argumentContract();
// The checks of callContract that change nothing, from eight threads at
// once, `rounds` times each, with an inquiry on every radio each round.
void threadContract(int rounds);

// How many checks of this process did not hold so far (each is printed).
int contractFailures();
