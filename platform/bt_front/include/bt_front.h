// What the Bluetooth front offers besides the Windows calls themselves.
#pragma once

// How many of the handles that the front handed out (radios, radio
// searches, device searches) are open right now: a scan that closes all it
// opened leaves it where it was.
int btFrontOpenHandleCount();
