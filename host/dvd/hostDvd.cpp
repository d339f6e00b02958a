#include "host/dvd/hostDvd.h"

#include "host/os/hostOS.h"

#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace {

// Finds `name` in directory `dir`, exactly or else without regard to case, and appends
// the name found to `path` (which holds `dir`).
bool appendComponent(char* path, size_t size, const char* name, size_t nameLen) {
    size_t len = std::strlen(path);
    if (len + 1 + nameLen + 1 > size)
        return false;
    char want[256];
    if (nameLen >= sizeof(want))
        return false;
    std::memcpy(want, name, nameLen);
    want[nameLen] = '\0';

    char exact[4096];
    if (len + 1 + nameLen + 1 > sizeof(exact))
        return false;
    std::snprintf(exact, sizeof(exact), "%s/%s", path, want);
    struct stat st;
    if (stat(exact, &st) == 0) {
        std::snprintf(path, size, "%s", exact);
        return true;
    }
    DIR* d = opendir(path);
    if (!d)
        return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, want) == 0) {
            size_t n = std::strlen(e->d_name);
            if (len + 1 + n + 1 <= size) {
                path[len] = '/';
                std::memcpy(path + len + 1, e->d_name, n + 1);
                found = true;
            }
            break;
        }
    }
    closedir(d);
    return found;
}

} // namespace

bool hostDvdResolvePath(const char* discPath, char* out, size_t outSize) {
    if (!discPath || !out || outSize == 0)
        return false;
    const char* root = hostGetOptions().dataDir;
    if (std::strlen(root) + 1 > outSize)
        return false;
    std::snprintf(out, outSize, "%s", root);

    const char* p = discPath;
    bool any = false;
    while (*p) {
        while (*p == '/' || *p == '\\')
            p++;
        const char* start = p;
        while (*p && *p != '/' && *p != '\\')
            p++;
        size_t n = static_cast<size_t>(p - start);
        if (n == 0)
            continue;
        if (n == 1 && start[0] == '.')
            continue;
        if (n == 2 && start[0] == '.' && start[1] == '.')
            return false; // would leave the disc
        if (!appendComponent(out, outSize, start, n))
            return false;
        any = true;
    }
    return any;
}

bool DVDInit() {
    return true;
}

bool DVDOpen(const char* discPath, DVDFileInfo* info) {
    if (!info)
        return false;
    info->fp = nullptr;
    info->length = 0;
    char path[4096];
    if (!hostDvdResolvePath(discPath, path, sizeof(path)))
        return false;
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX)
        return false;
    info->fp = std::fopen(path, "rb");
    if (!info->fp)
        return false;
    info->length = static_cast<uint32_t>(st.st_size);
    return true;
}

bool DVDClose(DVDFileInfo* info) {
    if (!info || !info->fp)
        return false;
    std::fclose(info->fp);
    info->fp = nullptr;
    return true;
}

int32_t DVDReadPrio(DVDFileInfo* info, void* buffer, int32_t length, int32_t offset, int32_t) {
    if (!info || !info->fp || length < 0 || offset < 0)
        return -1;
    if (std::fseek(info->fp, offset, SEEK_SET) != 0)
        return -1;
    size_t got = std::fread(buffer, 1, static_cast<size_t>(length), info->fp);
    if (got != static_cast<size_t>(length) && std::ferror(info->fp))
        return -1;
    return static_cast<int32_t>(got);
}
