// The simulated stage: a library with the five calls of the controller's
// axisdrive library over a modelled three-axis stage, for rehearsing the
// bench tools and testing them without a controller.
//
// A move starts at once and takes (largest axis distance / speed) seconds
// times SIM_TIME_SCALE; mc_getState reads 1 while the stage moves and 2 once
// it has arrived. STAGESIM_CONFIG may name a JSON file that sets the
// statuses the calls return, a fixed number of busy reads after each move
// (busy_polls) or a stage that never arrives (never_done).
//
// The settings are read and checked when the library is loaded, before the
// program's first line; a bad one ends the program with exit code 2. Windows
// offers a DLL no clean way to end the process while the loader runs it, so
// there the check comes with the first call into the library instead.
#include "simulated_stage_control.h"

#include <axisdrive.h>
#include <call_trace.h>
#include <console_line.h>
#include <clock.h>
#include <deadline.h>
#include <env_settings.h>
#include <json_settings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#ifdef _WIN32
#define SIMULATED_STAGE_EXPORT __declspec(dllexport)
#else
#define SIMULATED_STAGE_EXPORT __attribute__((visibility("default")))
#endif

using nlohmann::json;

namespace {

const int STATE_MOVING = 1;
const int STATUS_REFUSED = -1;
// Homing moves every axis back to 0 at this speed.
const int HOME_SPEED = 1500;
const long long BUSY_POLLS_MAX = 1000000;

struct StageConfig {
    std::map<std::string, int> statuses;
    bool hasBusyPolls;
    int busyPolls;
    bool neverDone;
};

struct Stage {
    float from[3];
    float to[3];
    Deadline arrival;
    int busyLeft;
};

// Where in the stage's file a value stands, for the line that refuses it.
struct Place final : SettingsPlace {
    explicit Place(const std::string &origin) : origin(origin) {}

    const std::string &origin;

    [[noreturn]] void invalid(const char *key, const std::string &what) const override
    {
        settingsError(key == nullptr ? origin + what : origin + "：\"" + key + "\" " + what);
    }
};

StageConfig parseConfig(const std::string &origin, const json &root)
{
    static const char *const keys[] = {"statuses", "busy_polls", "never_done"};
    static const std::set<std::string> calls = {"mc_init", "mc_reset", "mc_home_move", "mc_absolute_move"};
    const Place place(origin);
    const unsigned present = settingsKeys(place, root, keys);
    StageConfig config{{}, (present & 2u) != 0, 0, false};
    if (const json *statuses = settingsField(root, "statuses")) {
        if (!statuses->is_object())
            place.invalid("statuses", "应为调用名和数的对象");
        for (const auto &status : statuses->items()) {
            long long number = 0;
            if (calls.count(status.key()) == 0)
                place.invalid("statuses", "有未知的调用“" + printableText(status.key()) + "”");
            if (!settingsJsonInteger(status.value(), INT_MIN, INT_MAX, number))
                settingsError(origin + "：" + status.key() + " 的状态值应为 " + std::to_string(INT_MIN) + " 到 "
                              + std::to_string(INT_MAX) + " 之间的整数");
            config.statuses[status.key()] = static_cast<int>(number);
        }
    }
    config.busyPolls = static_cast<int>(settingsNumber(place, root, "busy_polls", 0, BUSY_POLLS_MAX, 0));
    config.neverDone = settingsFlag(place, root, "never_done", false);
    return config;
}

const StageConfig &config()
{
    // The settings first (in a Windows DLL at the first controller call);
    // their check of the stage's file comes back here.
    checkSharedSettings();
    static const StageConfig loaded = [] {
        const char *path = settingText(Setting::STAGESIM_CONFIG);
        const bool configured = path != nullptr;
        const StageConfig loaded = configured ? parseConfig(std::string("设置 STAGESIM_CONFIG 的文件“") + printableText(path) + "”",
                                                            loadSettingsJsonFile("STAGESIM_CONFIG", path))
                                              : StageConfig{{}, false, 0, false};
#ifdef _WIN32
        // A rehearsal must never pass for a run on the bench.
        writeStderrLine(std::string("axisdrive.dll：正在使用模拟的平台（simulated stage），不驱动任何控制器；平台设置：")
                        + (configured ? "设置 STAGESIM_CONFIG 的文件“" + printableText(path) + "”"
                                      : std::string("内置（所有状态为 0，移动时间按距离计）")));
#endif
        return loaded;
    }();
    return loaded;
}

Stage &stage()
{
    static Stage current{{0, 0, 0}, {0, 0, 0}, Deadline("", 0), 0};
    return current;
}

int statusOf(const char *call)
{
    const auto it = config().statuses.find(call);
    return it == config().statuses.end() ? 0 : it->second;
}

bool moving()
{
    const Stage &s = stage();
    if (config().neverDone)
        return true;
    if (config().hasBusyPolls)
        return s.busyLeft > 0;
    return !s.arrival.passed();
}

// Where the stage is now: on the straight line from the start of the last
// move to its target, as far along as the move's time has run. Worked out in
// double, where the span between any two floats is finite, weighted so that
// the ends come out exactly, and kept between them, so that every result is a
// float again.
void position(float (&at)[3])
{
    const Stage &s = stage();
    const double fraction = s.arrival.fractionPassed();
    for (int i = 0; i < 3; ++i) {
        const double from = s.from[i];
        const double to = s.to[i];
        const double along = from * (1 - fraction) + to * fraction;
        at[i] = static_cast<float>(std::clamp(along, std::min(from, to), std::max(from, to)));
    }
}

void startMove(float x, float y, float z, int speed)
{
    Stage &s = stage();
    position(s.from);
    s.to[0] = x;
    s.to[1] = y;
    s.to[2] = z;
    double distance = 0;
    for (int i = 0; i < 3; ++i)
        distance = std::max(distance, std::fabs(static_cast<double>(s.to[i]) - s.from[i]));
    s.arrival = Deadline("the stage's move", scaledSeconds(distance / speed));
    s.busyLeft = config().busyPolls;
}

// The stage's file is checked with the other settings.
BENCHRIG_SETTINGS_CHECK(stageCheck, [] { config(); });

} // namespace

void simulatedStagePosition(float (&at)[3])
{
    position(at);
}

extern "C" {

SIMULATED_STAGE_EXPORT int mc_init(const char *port)
{
    const int status = statusOf("mc_init");
    TraceRecord record("mc_init");
    if (port != nullptr)
        record.text("port", port);
    else
        record.null("port");
    record.integer("status", status).write();
    return status;
}

SIMULATED_STAGE_EXPORT int mc_reset()
{
    const int status = statusOf("mc_reset");
    TraceRecord("mc_reset").integer("status", status).write();
    return status;
}

SIMULATED_STAGE_EXPORT int mc_home_move()
{
    const int status = statusOf("mc_home_move");
    TraceRecord("mc_home_move").integer("status", status).write();
    startMove(0, 0, 0, HOME_SPEED);
    return status;
}

SIMULATED_STAGE_EXPORT int mc_absolute_move(float axis1, float axis2, float axis3, int speed)
{
    const bool usable = speed > 0 && std::isfinite(axis1) && std::isfinite(axis2) && std::isfinite(axis3);
    const int status = usable ? statusOf("mc_absolute_move") : STATUS_REFUSED;
    const float axes[3] = {axis1, axis2, axis3};
    TraceRecord("mc_absolute_move").reals("axes", axes, 3).integer("speed", speed).integer("status", status).write();
    if (usable)
        startMove(axis1, axis2, axis3, speed);
    return status;
}

SIMULATED_STAGE_EXPORT int mc_getState(int *state)
{
    if (state == nullptr) {
        TraceRecord("mc_getState").null("state").write();
        return STATUS_REFUSED;
    }
    *state = moving() ? STATE_MOVING : MOTION_STATE_DONE;
    if (config().hasBusyPolls && stage().busyLeft > 0)
        --stage().busyLeft;
    if (traceEnabled())
        TraceRecord("mc_getState").integer("state", *state).write();
    return 0;
}

} // extern "C"
