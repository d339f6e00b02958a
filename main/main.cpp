// The process entry: brings up the host, then runs the console's program until the
// console is switched off (frame limit, window closed) or halts.
#include "game/zStateHash.h"
#include "host/os/hostHash.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"

namespace {

struct commandLine {
    int argc;
    char** argv;
};

void consoleMain(void* arg) {
    commandLine* cl = static_cast<commandLine*>(arg);
    zMain(cl->argc, cl->argv);
}

} // namespace

int main(int argc, char** argv) {
    hostParseOptions(argc, argv);
    hostHashInstall(zStateHashFeed);
    commandLine cl{argc, argv};
    hostRunResult result = hostRunConsole(consoleMain, &cl);
    return result.exitCode;
}
