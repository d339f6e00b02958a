// An X server of a test's own (Xvfb, no window manager) for the tests of the window, and the
// X tools those tests drive it with. Tests skip when Xvfb or xdotool is not installed.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qv27test {

inline bool haveCommand(const char* name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

class xvfbServer {
  public:
    // Starts Xvfb with one screen of the given size; display() is empty when it failed.
    explicit xvfbServer(int width = 1280, int height = 1024) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        std::string fd = std::to_string(fds[1]);
        mPid = fork();
        if (mPid == 0) {
            close(fds[0]);
            std::freopen("/dev/null", "w", stderr);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes its display number once it takes connections.
        char buf[32] = {};
        ssize_t n = mPid > 0 ? read(fds[0], buf, sizeof(buf) - 1) : -1;
        close(fds[0]);
        if (n > 0 && buf[0] >= '0' && buf[0] <= '9')
            mDisplay = ":" + std::to_string(std::atoi(buf));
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
    pid_t mPid = -1;
    std::string mDisplay;
};

} // namespace qv27test
