/*
 * Runs one program to its end and returns its exit code with everything it wrote to standard
 * output and standard error. run_process forks, points the child's streams at files in the scratch
 * folder or at a pseudo-terminal, and execs. The parent drains the terminal if there is one, waits
 * for the child, then reads the files back through slurp and removes them. The file names are
 * fixed, so two runs at the same time must not share a scratch folder.
 */
#pragma once

// Runs a program with its standard streams captured (POSIX), optionally with
// a pseudo-terminal as its standard error.

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace carvelle::testing_support {

struct ProcessResult {
    int exit_code = -1;  // -1: did not exit normally
    std::string out;
    std::string err;
};

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `scratch` is a folder for the captured streams.
inline ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                                 const std::filesystem::path& scratch,
                                 bool stderr_is_terminal = false) {
    const std::filesystem::path out_path = scratch / "stdout.txt";
    const std::filesystem::path err_path = scratch / "stderr.txt";
    std::vector<std::string> owned{program};
    owned.insert(owned.end(), args.begin(), args.end());
    // These pointers refer to the strings in `owned`, which must not change until execv has run;
    // execv also needs the closing null pointer.
    std::vector<char*> argv;
    for (std::string& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);

    int master = -1;
    int slave = -1;
    if (stderr_is_terminal && openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err =
            stderr_is_terminal ? slave : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        // 126 means the streams could not be set up, 127 below that execv failed. _exit keeps the
        // parent's exit handlers from running in the child.
        if (out < 0 || err < 0 || in < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (master >= 0) close(master);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ProcessResult result;
    if (stderr_is_terminal) {
        // While the parent holds this end open, the loop below would never see the end of the
        // child's output.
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
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    result.out = slurp(out_path);
    if (!stderr_is_terminal) result.err = slurp(err_path);
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    return result;
}

}  // namespace carvelle::testing_support
