// Drives the real unit where a benchmark cannot wait for the clock: fires the
// alarm's tick at once, counts on a shortened interval, or times 600 ticks.
//   bench_driver alarm DELAY_MS       Start, then the tick that sounds the alarm
//   bench_driver count INTERVAL_MS    Start, counting on INTERVAL_MS ticks
//   bench_driver anchor INTERVAL_MS N N ticks of a bare timer; prints how far
//                                     the ticks strayed from start + k intervals
// "mark <CLOCK_MONOTONIC ns>" is printed just before the alarm's tick and
// "returned <ns>" when its handler is done (the clip open and playing).
#include "timer/timer.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

long long monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int anchor(unsigned interval, int n)
{
    vcl::TTimer timer(nullptr);
    timer.SetEnabled(false);
    timer.SetInterval(interval);
    std::vector<std::chrono::nanoseconds> at;
    at.reserve(std::size_t(n));
    timer.OnTimer = [&](vcl::TObject *) {
        at.push_back(vcl::Clock().Now());
        if (int(at.size()) == n) {
            timer.SetEnabled(false);
            QCoreApplication::quit();
        }
    };
    const auto start = vcl::Clock().Now();
    timer.SetEnabled(true);
    QCoreApplication::exec();
    double worst = 0;
    for (int k = 1; k <= n; ++k) {
        const auto off = at[std::size_t(k - 1)] - (start + std::chrono::milliseconds(interval) * k);
        worst = std::max(worst, std::abs(double(off.count())) / 1e6);
    }
    const auto last = at.back() - (start + std::chrono::milliseconds(interval) * n);
    std::printf("anchor_last_ms %.3f\nanchor_worst_ms %.3f\n", double(last.count()) / 1e6, worst);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_driver alarm|count|anchor MS [N]\n");
        return 2;
    }
    const char *mode = argv[1];
    const int ms = std::atoi(argv[2]);
    vcl::Application->Initialize();
    if (std::strcmp(mode, "anchor") == 0) {
        const int result = anchor(unsigned(ms), argc > 3 ? std::atoi(argv[3]) : 600);
        vcl::Application->Done();
        return result;
    }
    vcl::Application->CreateForm(Form1);
    if (std::strcmp(mode, "alarm") == 0) {
        QTimer::singleShot(ms, [] {
            Form1->Button1->Click();
            std::printf("mark %lld\n", monotonicNs());
            std::fflush(stdout);
            Form1->Timer1->Timer();
            std::printf("returned %lld\n", monotonicNs());
            std::fflush(stdout);
        });
    } else {
        Form1->Edit1->SetText("100000");
        Form1->Timer1->SetInterval(unsigned(ms));
        QTimer::singleShot(0, [] { Form1->Button1->Click(); });
    }
    vcl::Application->Run();
    vcl::Application->Done();
    return 0;
}
