// A save image through the serialiser's load path. The input is a list of stored blocks:
// a four-character id (first character first), a 16-bit length (high byte first) and that
// many bytes. Each block goes to the load callback the save engine would call for it, its
// bytes become the client's stored bits, and the client is read back with the widths the
// block's own bytes name, as game code of unknown version would read it.
#include "core/save/xSerial.h"
#include "core/util/xUtil.h"
#include "fuzz/fuzzHost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    qv27fuzz::powerOnOnce();
    const int level = xMemPushBase();
    static const st_SERIAL_PERCID_SIZE sizes[] = {{xFourCC('P', 'L', 'Y', 'R'), 328}, {0, 0}};
    xSerialStartup(128, sizes);
    size_t at = 0;
    int blocks = 0;
    while (at + 6 <= size && blocks++ < 256) {
        uint32_t id = (uint32_t(data[at]) << 24) | (uint32_t(data[at + 1]) << 16) |
                      (uint32_t(data[at + 2]) << 8) | data[at + 3];
        int len = (int(data[at + 4]) << 8) | data[at + 5];
        at += 6;
        if (static_cast<size_t>(len) > size - at)
            len = static_cast<int>(size - at);
        const uint8_t* block = data + at;
        at += static_cast<size_t>(len);

        if (id == xFourCC('S', 'V', 'I', 'D'))
            xSER_xsgclt_ldproc_ver(nullptr, nullptr, nullptr, id, len);
        else if (id == xFourCC('S', 'F', 'I', 'L'))
            xSER_xsgclt_ldproc_fill(nullptr, nullptr, nullptr, id, len);
        else
            xSER_xsgclt_ldproc_clt(nullptr, nullptr, nullptr, id, len);

        xSerial s;
        s.setClient(id);
        s.Write(reinterpret_cast<const char*>(block), 1, len);
        s.setClient(id);
        char sink[64];
        for (int i = 0; i < len; i++) {
            int n = block[i] & 63;
            switch (block[i] >> 6) {
            case 0: {
                unsigned int v = 0;
                s.Read_bn(&v, n);
                break;
            }
            case 1:
                s.Read(sink, 1, n);
                break;
            case 2:
                s.Read(sink, 4, n / 4);
                break;
            default:
                s.Read(sink, 4, -n);
                break;
            }
        }
    }
    xSerialTraverse([](uint32_t, xSerial* cursor) {
        float f;
        return cursor->Read(&f);
    });
    xSerialShutdown();
    xMemPopBase(level);
    return 0;
}
