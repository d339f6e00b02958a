// An X server of a test's own (Xvfb, no window manager) for the tests of the window, and the
// X tools those tests drive it with. Tests skip when Xvfb or xdotool is not installed.
#pragma once

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace qv27test {

inline bool haveCommand(const char* name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// The id of the visible window of process `pid` on `display` (xdotool's), asked every 0.1 s
// for up to `seconds`; empty when none showed by then.
inline std::string findWindow(const std::string& display, pid_t pid, double seconds) {
    using steady = std::chrono::steady_clock;
    const std::string cmd = "DISPLAY=" + display + " xdotool search --onlyvisible --pid " +
                            std::to_string(pid) + " 2>/dev/null";
    const steady::time_point start = steady::now();
    while (std::chrono::duration<double>(steady::now() - start).count() < seconds) {
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char line[64];
            if (std::fgets(line, sizeof(line), p))
                out = line;
            pclose(p);
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
            out.pop_back();
        if (!out.empty())
            return out;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

class xvfbServer {
  public:
    // Starts Xvfb with one screen of the given size; display() is empty when it failed.
    // The display number is picked here, not by Xvfb: a machine can share its abstract socket
    // names with other containers, where another X server may already answer to ":0", and
    // clients try that name before the socket file. A number is taken only when neither its
    // lock file nor its abstract socket is in use.
    explicit xvfbServer(int width = 1280, int height = 1024) {
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        int first = 100 + static_cast<int>(getpid() % 800);
        for (int i = 0; i < 64 && mDisplay.empty(); i++) {
            int n = 100 + (first - 100 + i * 7) % 800;
            if (inUse(n))
                continue;
            start(n, screen);
        }
    }
    ~xvfbServer() { stop(); }
    xvfbServer(const xvfbServer&) = delete;
    xvfbServer& operator=(const xvfbServer&) = delete;

    const std::string& display() const { return mDisplay; }

    // Ends the server (the display goes away under its clients).
    void stop() {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
            mPid = -1;
        }
    }

  private:
    static bool inUse(int n) {
        std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (access(lock.c_str(), F_OK) == 0)
            return true;
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
        std::memcpy(addr.sun_path + 1, name.data(), name.size()); // abstract: leading NUL
        socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        bool answered = connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
        close(fd);
        return answered;
    }

    // Runs Xvfb on display n; it writes the number to the pipe once it takes connections,
    // and nothing when it cannot have the display (then the next number is tried). The
    // server must not reset when its last client leaves: a test's probe (xdotool) comes and
    // goes while the program is still connecting, and a connection that arrives during the
    // reset is turned away.
    void start(int n, const std::string& screen) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        std::string fd = std::to_string(fds[1]);
        std::string display = ":" + std::to_string(n);
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::freopen("/dev/null", "w", stderr);
            execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                   screen.c_str(), "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The number and its newline come in two writes, and Xvfb gives up when the second
        // finds the pipe closed: read up to the newline before closing.
        char buf[32] = {};
        size_t got = 0;
        while (pid > 0 && got < sizeof(buf) - 1) {
            ssize_t r = read(fds[0], buf + got, sizeof(buf) - 1 - got);
            if (r <= 0)
                break;
            got += static_cast<size_t>(r);
            if (std::memchr(buf, '\n', got))
                break;
        }
        close(fds[0]);
        if (got > 0 && std::memchr(buf, '\n', got) && std::atoi(buf) == n) {
            mPid = pid;
            mDisplay = display;
        } else if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

    pid_t mPid = -1;
    std::string mDisplay;
};

} // namespace qv27test
