#include "childrun.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long highWaterKb(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

} // namespace

// The child's peak resident size is its VmHWM, read while it is held at its
// exit as a traced child. ru_maxrss from wait4 would not do: a program
// started by fork and exec inherits the high-water mark of the process it
// was forked from, so every child would look at least as big as this one.
ChildRun runChild(const QString &program, const QStringList &arguments, const QString &outputFile,
                  int timeoutMs)
{
    ChildRun run;
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &bytes : storage)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    const QByteArray output = outputFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(outputFile);

    QElapsedTimer clock;
    clock.start();
    const pid_t pid = ::fork();
    if (pid < 0) {
        run.problem = QStringLiteral("cannot start %1: %2").arg(program, QString::fromLocal8Bit(strerror(errno)));
        return run;
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        const int fd = ::open(output.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0 || ::dup2(fd, STDERR_FILENO) < 0)
            ::_exit(125);
        ::close(fd);
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) < 0)
            ::_exit(126);
        ::execv(argv.front(), argv.data());
        ::_exit(127);
    }

    // A watchdog, so that no child outlives its time.
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    bool killed = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return finished; })) {
            killed = true;
            ::kill(pid, SIGKILL);
        }
    });

    int status = 0;
    bool started = false;
    for (;;) {
        if (::waitpid(pid, &status, 0) < 0) {
            if (errno == EINTR)
                continue;
            run.problem = QStringLiteral("cannot wait for %1").arg(program);
            break;
        }
        if (!WIFSTOPPED(status))
            break;
        const int signal = WSTOPSIG(status);
        const int event = status >> 16;
        int forward = 0;
        if (!started && signal == SIGTRAP) {
            // Stopped at the exec: from here on, stop once more as it exits.
            // A program that starts another (a wrapper) stops at that exec too.
            started = true;
            ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                     PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
        } else if (signal == SIGTRAP && event == PTRACE_EVENT_EXIT) {
            run.peakKb = highWaterKb(pid);
        } else if (signal == SIGTRAP && event == PTRACE_EVENT_EXEC) {
        } else {
            forward = signal;
        }
        ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void *>(quintptr(forward)));
    }
    run.nanoseconds = clock.nsecsElapsed();
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    ended.notify_one();
    watchdog.join();

    if (!run.problem.isEmpty())
        return run;
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    if (killed)
        run.problem = QStringLiteral("%1 did not finish in %2 s").arg(program).arg(timeoutMs / 1000);
    else if (run.exitCode == 125 || run.exitCode == 126 || run.exitCode == 127)
        run.problem = QStringLiteral("cannot start %1 as a traced child").arg(program);
    return run;
}

QString selfPath()
{
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? QString::fromLocal8Bit(buffer, length) : QString();
}
