/*
 * Signal handlers only write a byte into a non-blocking pipe. A QSocketNotifier on the pipe's read
 * end wakes the event loop, which empties the pipe and exits with code 0.
 */
#include "platform/linux/quit_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace keyvane {

namespace {

int pipeFds[2] = {-1, -1};

// All a handler may do: tell the event loop, which does the rest.
void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!write(pipeFds[1], &byte, 1);
    errno = saved;
}

}  // namespace

void QuitOnSignals() {
    // A second call, or a failed pipe2, returns without installing any handler.
    if (pipeFds[0] >= 0 || pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char bytes[16];
        // The read end is non-blocking, so this loop stops once the pipe is empty instead of
        // waiting.
        while (read(pipeFds[0], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) sigaction(signal, &action, nullptr);
}

}  // namespace keyvane
