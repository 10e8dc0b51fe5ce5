// Every setting that this project reads from the environment: its name, what
// it holds, its bounds, and who reads it. Each is a Setting (env_settings.h):
// a name that this table lacks does not build; the tests take their list of
// settings from this file too.
//
// BENCHRIG_SETTING(name, kind, bounds, reader)
BENCHRIG_SETTING(SIM_TIME_SCALE, "plain decimal", "0 to 1000; unset: 1",
                 "clock: every simulated or awaited duration and, on Linux, Sleep")
BENCHRIG_SETTING(SIM_INQUIRY_SCALE, "plain decimal", "0 to 1000; unset: SIM_TIME_SCALE",
                 "clock: the Bluetooth front's inquiry, BlueZ's discovery and btpair's count of it")
BENCHRIG_SETTING(SIM_TRACE, "file path", "a file that can be opened for appending",
                 "trace: every simulated call, and BlueZ's calls")
BENCHRIG_SETTING(SIM_POPEN_FAIL, "whole number", "1 to 1000",
                 "linux: the command interpreter of the focus tests")
BENCHRIG_SETTING(BTSIM_SCENARIO, "JSON file path", "a neighbourhood; unset: the built-in one",
                 "simulated: the Bluetooth backend and the simulated bthprops.cpl")
BENCHRIG_SETTING(STAGESIM_CONFIG, "JSON file path", "a stage configuration; unset: every status 0",
                 "simulated_stage: libaxisdrive.so and the simulated axisdrive.dll")
