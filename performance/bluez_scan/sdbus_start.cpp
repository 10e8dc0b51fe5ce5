// A program that links sdbus-c++ and does nothing: the yardstick of the
// BlueZ build's start-up (btpair --version).
#include <sdbus-c++/sdbus-c++.h>

#include <memory>

int main(int argc, char **)
{
    // Kept, never called: the library is loaded as btpair loads it.
    static std::unique_ptr<sdbus::IConnection> (*const connect)() = &sdbus::createSystemBusConnection;
    return argc > 1000 ? static_cast<int>(reinterpret_cast<long>(connect)) : 0;
}
