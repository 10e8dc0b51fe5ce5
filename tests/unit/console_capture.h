// Captures what a piece of code writes to std::cout.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

template <typename Body>
std::string captureStdout(Body body)
{
    std::ostringstream captured;
    std::streambuf *saved = std::cout.rdbuf(captured.rdbuf());
    body();
    std::cout.rdbuf(saved);
    return captured.str();
}
