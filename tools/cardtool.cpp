// cardtool: makes memory cards for tests and lists what a card holds.
//
//     cardtool make PATH [image] [blocks=N] [sector=BYTES] [encoding=N] [unformatted]
//         a card with no files: a directory, or one image file with "image"
//     cardtool list PATH
//         the card's description and its files (name, game and maker codes, blocks, date,
//         and the comment of the game's own files)
//     cardtool churn PATH SEED
//         for each line "go" on its input: starts a process ("P PID") that saves two
//         payloads made from SEED in turn as the game's first file, through the card layer,
//         for ever ("R" once it is saving, "S" after each save); for each line "reap": waits for that process to
//         end ("D"). The kill test stops the saving processes at random moments.

#include "platform/mem/iMemMgr.h"
#include "host/card/hostCard.h"
#include "host/dvd/hostDvd.h"
#include "host/os/hostOS.h"
#include "platform/save/iSaveGame.h"
#include "platform/system/iSystem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int usage() {
    std::fprintf(stderr, "usage: cardtool make PATH [image] [blocks=N] [sector=BYTES] "
                         "[encoding=N] [unformatted]\n"
                         "       cardtool list PATH\n"
                         "       cardtool churn PATH SEED\n");
    return 2;
}

int make(int argc, char** argv) {
    hostCardDesc d;
    bool image = false;
    for (int i = 3; i < argc; i++) {
        const char* a = argv[i];
        if (std::strcmp(a, "image") == 0)
            image = true;
        else if (std::strcmp(a, "unformatted") == 0)
            d.formatted = false;
        else if (std::strncmp(a, "blocks=", 7) == 0)
            d.blocks = uint32_t(std::strtoul(a + 7, nullptr, 10));
        else if (std::strncmp(a, "sector=", 7) == 0)
            d.sectorSize = uint32_t(std::strtoul(a + 7, nullptr, 10));
        else if (std::strncmp(a, "encoding=", 9) == 0)
            d.encoding = uint16_t(std::strtoul(a + 9, nullptr, 10));
        else
            return usage();
    }
    if (!hostCardMake(argv[2], image, d)) {
        std::fprintf(stderr, "cardtool: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

int list(const char* path) {
    hostCardSetSlot(0, path);
    int32_t mem = 0, sector = 0;
    if (CARDProbeEx(0, &mem, &sector) != CARD_RESULT_READY) {
        std::fprintf(stderr, "cardtool: no card at %s\n", path);
        return 1;
    }
    const int32_t m = CARDMount(0, nullptr, nullptr);
    std::printf("card %s (%s): %d-byte sectors", path, hostCardSlotIsImage(0) ? "image" : "directory",
                sector);
    if (m == CARD_RESULT_BROKEN) {
        std::printf(", broken or unformatted\n");
        return 0;
    }
    if (m == CARD_RESULT_ENCODING)
        std::printf(", formatted for another encoding");
    int32_t freeBytes = 0, freeFiles = 0;
    CARDFreeBlocks(0, &freeBytes, &freeFiles);
    std::printf(", %d blocks free, %d entries free\n", freeBytes / (sector > 0 ? sector : 1),
                freeFiles);
    for (int32_t i = 0; i < CARD_MAX_FILE; i++) {
        CARDFileInfo fi;
        CARDStat st;
        if (CARDFastOpen(0, i, &fi) != CARD_RESULT_READY || CARDGetStatus(0, i, &st) != 0)
            continue;
        OSCalendarTime t;
        OSTicksToCalendarTime(OSTime(st.time) * (HOST_BUS_CLOCK / 4), &t);
        std::printf("%3d  %-32s %.4s %.2s %4u blocks  %04d-%02d-%02d %02d:%02d:%02d", i,
                    st.fileName, reinterpret_cast<const char*>(st.gameName),
                    reinterpret_cast<const char*>(st.company), st.length / uint32_t(sector),
                    t.year, t.mon + 1, t.mday, t.hour, t.min, t.sec);
        char head[64] = {};
        if (CARDRead(&fi, head, 64, 0) == CARD_RESULT_READY &&
            std::strncmp(head, ISG_TITLE, 32) == 0)
            std::printf("  \"%.31s\" %.31s", head, head + 32);
        std::printf("\n");
        CARDClose(&fi);
    }
    return 0;
}

std::vector<char> payload(unsigned seed, int which) {
    std::vector<char> p(51536);
    uint32_t x = seed * 2654435761u + uint32_t(which) * 40503u + 1;
    for (char& c : p) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return p;
}

void saveForEver(const char* path, unsigned seed) {
    hostResetOptions();
    std::snprintf(hostEditOptions().saveDir, sizeof(hostOptions::saveDir), "%s", path);
    hostEditOptions().frameLimit = 0;
    hostSetReportSink(+[](const char*) {});
    OSInit();
    iMemInit();
    DVDInit();
    struct ctx {
        unsigned seed;
    } c{seed};
    hostRunConsole(
        [](void* p) {
            const unsigned s = static_cast<ctx*>(p)->seed;
            const std::vector<char> a = payload(s, 0), b = payload(s, 1);
            st_ISGSESSION* session = iSGSessionBegin(nullptr, nullptr, 0);
            if (!iSGTgtSetActive(session, 0))
                std::exit(1);
            std::printf("R\n");
            std::fflush(stdout);
            for (int n = 0;; n++) {
                std::vector<char> data = n % 2 ? b : a;
                if (!iSGSaveFile(session, iSGMakeName(ISG_NGTYP_GAMEFILE, nullptr, 0),
                                 data.data(), int32_t(data.size()), 0, nullptr))
                    std::exit(1);
                std::printf("S\n"); // one more save whole on the card
                std::fflush(stdout);
            }
        },
        &c);
}

// Forks a saving process for each "go": a process of its own is what a kill stops, and a
// fork costs far less than starting the program.
int churn(const char* path, unsigned seed) {
    char line[64];
    pid_t child = -1;
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        if (std::strncmp(line, "go", 2) == 0) {
            std::fflush(stdout);
            child = fork();
            if (child == 0) {
                saveForEver(path, seed);
                _exit(0);
            }
            std::printf("P %d\n", int(child));
            std::fflush(stdout);
        } else if (std::strncmp(line, "reap", 4) == 0 && child > 0) {
            int status = 0;
            waitpid(child, &status, 0);
            child = -1;
            std::printf("D %d\n", WIFSIGNALED(status) ? WTERMSIG(status) : -1);
            std::fflush(stdout);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "make") == 0)
        return make(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "list") == 0)
        return list(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "churn") == 0)
        return churn(argv[2], unsigned(std::strtoul(argv[3], nullptr, 10)));
    return usage();
}
