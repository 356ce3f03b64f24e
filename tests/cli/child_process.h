#pragma once

// Runs a program in a child process with its standard streams captured
// (standard error optionally a pseudo-terminal) and, optionally, hostile limits: a maximum file
// size (SIGXFSZ ignored, so that a write beyond it fails with EFBIG instead of killing the child)
// or the identity of an unprivileged user, so that permission checks hold even when the tests run
// as root. POSIX only.

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace carvelle::testing_support {

struct ChildOptions {
    std::optional<rlim_t> max_file_size;  // RLIMIT_FSIZE in bytes
    std::optional<rlim_t> max_memory;     // RLIMIT_AS in bytes (a safety net for the machine)
    bool unprivileged = false;            // when root: run as nobody (65534:65534)
    bool stderr_is_terminal = false;      // standard error is a pseudo-terminal
};

struct ChildResult {
    int exit_code = -1;  // -1: did not exit normally
    int signal = 0;      // the signal that ended it, if any
    long peak_kb = 0;    // its largest resident size, in KiB
    std::string out;
    std::string err;
};

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `scratch` holds the captured streams; it must be writable by the child.
inline ChildResult run_child(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& scratch,
                             const ChildOptions& options = {}) {
    const std::filesystem::path out_path = scratch / "child-stdout.txt";
    const std::filesystem::path err_path = scratch / "child-stderr.txt";
    std::vector<std::string> owned{program};
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);

    int master = -1;
    int slave = -1;
    if (options.stderr_is_terminal && openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = options.stderr_is_terminal
                            ? slave
                            : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (master >= 0) close(master);
        if (options.max_file_size) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = *options.max_file_size;
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
        }
        if (options.max_memory) {
            const rlimit limit{*options.max_memory, *options.max_memory};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(123);
        }
        if (options.unprivileged && geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(124);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ChildResult result;
    if (options.stderr_is_terminal) {
        close(slave);
        // Read until the child's side is closed (EIO on Linux).
        char buffer[4096];
        while (true) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) {
                result.err.append(buffer, static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
        close(master);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.peak_kb = usage.ru_maxrss;
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = read_text(out_path);
    if (!options.stderr_is_terminal) result.err = read_text(err_path);
    std::error_code ignored;
    std::filesystem::remove(out_path, ignored);
    std::filesystem::remove(err_path, ignored);
    return result;
}

// The lines of a text, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace carvelle::testing_support
