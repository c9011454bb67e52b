// The entry of every doctest suite of the Windows tree.
#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>

#include <cstdio>
#include <iostream>

int main(int argc, char **argv)
{
    // The C run-time keeps a pipe's output until exit: unbuffered, with each
    // test case named and timed as it ends, a suite stopped for hanging shows
    // where it was.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::cout.setf(std::ios::unitbuf);
    doctest::Context context;
    context.setOption("duration", true);
    context.applyCommandLine(argc, argv);
    return context.run();
}
