#include "sim_trace.h"

#include <cstdio>
#include <cstdlib>
#include <string>

void simTrace(const nlohmann::ordered_json &entry)
{
    const char *path = std::getenv("SIM_TRACE");
    if (path == nullptr || *path == '\0')
        return;
    std::FILE *f = std::fopen(path, "ab");
    if (f == nullptr)
        return;
    const std::string line = entry.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
}
