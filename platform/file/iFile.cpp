#include "platform/file/iFile.h"

#include "host/dvd/hostDvd.h"
#include "host/gfx/hostRwEngine.h"

#include <cstdio>
#include <cstring>

namespace {
char sPath[128];
} // namespace

uint32_t* iFileLoad(const char* name, uint32_t* buffer, uint32_t* size) {
    DVDFileInfo info;
    if (!DVDOpen(name, &info))
        return nullptr;
    uint32_t n = (info.length + 31u) & ~31u;
    uint32_t* out = buffer;
    if (!out)
        out = static_cast<uint32_t*>(RwMalloc(n ? n : 32, 0));
    if (!out) {
        DVDClose(&info);
        return nullptr;
    }
    std::memset(out, 0, n);
    DVDReadPrio(&info, out, static_cast<int32_t>(info.length), 0, 2);
    if (size)
        *size = n;
    DVDClose(&info);
    return out;
}

void iFileSetPath(const char* path) {
    size_t len = std::strlen(path);
    if (len > 0 && (path[len - 1] == '/' || path[len - 1] == '\\'))
        std::snprintf(sPath, sizeof(sPath), "%s", path);
    else
        std::snprintf(sPath, sizeof(sPath), "%s/", path);
}

const char* iFileGetPath() {
    return sPath;
}

void iFileAsyncService() {}
