// SPDX-License-Identifier: MIT
#pragma once
// A helper program of the installation run as a child whose standard output
// comes back through a pipe, line by line. While it runs, the signals that
// ask a program to end (SIGTERM, SIGINT, SIGHUP) are passed on to it instead
// of ending this process, so that the helper decides how to end (a firmware
// transfer under way ends whole first); this process then ends the way the
// helper did. The helper gets SIGTERM should this process die first.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class HelperProcess {
public:
    // Starts program with the arguments (its argv[0] is the program's path),
    // standard input from /dev/null, standard error shared with this process.
    // Null with the reason in error when it could not be started.
    static std::unique_ptr<HelperProcess> Start(const std::filesystem::path& program,
                                                const std::vector<std::string>& arguments,
                                                std::string& error);
    // Waits for the helper to end (never kills it).
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // The next line of its output without the line feed; false once the helper
    // closed its output (a last line without a line feed is still given).
    bool ReadLine(std::string& line);

    struct Ending {
        int exitCode = 0;  // when it exited
        int signal = 0;    // the signal that ended it, else 0
        // The signal was one this process passed on: this process was asked
        // to end too. Otherwise something ended the helper on its own.
        bool passedOn = false;
    };
    // Waits for the helper to end and gives back this process's signals.
    Ending Wait();

    // Ends this process by the signal that ended the helper: its default
    // action, as if the signal had come here.
    [[noreturn]] static void EndBySignal(int signal);

private:
    HelperProcess(int pid, int output);

    int m_pid;
    int m_output;
    std::string m_buffer;
    bool m_ended = false;
    Ending m_ending;
};

}  // namespace platform
